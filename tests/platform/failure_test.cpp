// The sentences from a failure to what the user reads: every kind the person at the desk meets,
// each with what failed, what to do, and the technical detail after it; a protocol's own advice
// in place of the general one, never in place of what failed.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/failure.h"

namespace velkarin {
namespace {

// Both parameterised tests read these rows. The two texts are fragments searched for inside the
// message, so the wording around them may change without touching the table.
struct Case {
    const char* name;
    Failure failure;
    const char* says;    // what failed
    const char* advice;  // what to do
};

// A kind without a row here goes through neither parameterised test; Failure::Other has none. The
// name column becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
const Case kCases[] = {
    {"WrongLogin", Failure::WrongLogin, "ログインできませんでした", "ID とパスワードを確かめてください"},
    {"ConnectionRefused", Failure::ConnectionRefused, "接続を拒否されました", "サーバーが動いているか"},
    {"HostNotFound", Failure::HostNotFound, "見つかりませんでした", "アドレスの綴り"},
    {"TimedOut", Failure::TimedOut, "時間内に応答がありませんでした", "もう一度試してください"},
    {"TlsCertificate", Failure::TlsCertificate, "安全な通信（TLS）ができない", "証明書が有効か"},
    {"NotAnEndpoint", Failure::NotAnEndpoint, "エンドポイント）ではありません", "投稿先のアドレスを入力"},
    {"BadAddress", Failure::BadAddress, "正しい URL ではありません", "https:// で始まるアドレスを入力"},
    {"EmptyField", Failure::EmptyField, "が空です", "入力してから"},
    {"AccessDenied", Failure::AccessDenied, "要求を拒否しました", "アクセス制限がないか"},
    {"ServerError", Failure::ServerError, "エラーが起きました", "しばらく待って"},
    {"NotAllowed", Failure::NotAllowed, "権限がありません", "権限のあるユーザー"},
    {"PageChanged", Failure::PageChanged, "見つかりませんでした", "画面が変わっていないか"},
    {"HttpError", Failure::HttpError, "エラーを返しました", "アドレスが正しいか"},
    {"Refused", Failure::Refused, "受け付けませんでした", "ブログの設定を確かめて"},
    {"ConnectionFailed", Failure::ConnectionFailed, "通信できませんでした", "インターネットにつながっているか"},
    {"BrowserClosed", Failure::BrowserClosed, "ブラウザが途中で閉じられました", "ブラウザを閉じずに"},
    {"BrowserNotStarted", Failure::BrowserNotStarted, "ブラウザを起動できませんでした", "ブラウザの設定"},
    {"BrowserFailed", Failure::BrowserFailed, "ブラウザの操作に失敗しました", "もう一度実行してください"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The parameterised tests are registered as Failures/PlainSentenceTest, so the plain TESTs further
// down under the same name form a separate suite and get no parameter.
class PlainSentenceTest : public testing::TestWithParam<Case> {};

TEST_P(PlainSentenceTest, SaysWhatFailedAndWhatToDoWithTheDetailAfterIt) {
    const Case& c = GetParam();
    const std::string message = PlainMessage(c.failure, "blog.example.jp", "Connection refused");
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find(c.advice), std::string::npos) << message;
    // These two kinds may leave out the blog's name. BrowserFailed is not exempt and must still
    // name it.
    if (c.failure != Failure::BrowserClosed && c.failure != Failure::BrowserNotStarted) {
        EXPECT_NE(message.find("blog.example.jp"), std::string::npos) << message;
    }
    // The library's words come last, in parentheses.
    const std::string tail = "（Connection refused）";
    // This has to stop the test: with a shorter message the unsigned subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
}

// With subject and detail both empty, the sentence must close up around the gap: no leading blank,
// no doubled blank, no empty brackets.
TEST_P(PlainSentenceTest, ReadsWithoutAnEmptySubjectInFront) {
    const Case& c = GetParam();
    const std::string message = PlainMessage(c.failure, "", "");
    // A kana or kanji takes three bytes in UTF-8, so the first three bytes are exactly the first
    // character.
    EXPECT_TRUE(HasJapanese(message.substr(0, 3))) << message;  // starts with Japanese, not a blank
    EXPECT_EQ(message.find("  "), std::string::npos) << message;
    EXPECT_EQ(message.find("「」"), std::string::npos) << message;
    // The full stop is three bytes long as well. Ending on it proves that no empty parentheses
    // follow.
    EXPECT_EQ(message.substr(message.size() - 3), "。") << "no detail, no parentheses after it: " << message;
}

INSTANTIATE_TEST_SUITE_P(Failures, PlainSentenceTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The field's name goes inside the brackets unchanged, half-width kana included.
TEST(PlainSentenceTest, EmptyFieldNamesTheField) {
    EXPECT_EQ(PlainSentence(Failure::EmptyField, "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ"),
              "「RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ」が空です。入力してからもう一度実行してください。");
}

// The fourth argument replaces only the second sentence. The first, which says what failed, and
// the detail in parentheses stay as they are.
TEST(PlainSentenceTest, AProtocolsAdviceStandsAfterTheCommonSentenceInPlaceOfTheGeneralOne) {
    const std::string message =
        PlainMessage(Failure::WrongLogin, "blog.example.jp", "HTTP 401", "API キーを確かめてください。");
    EXPECT_EQ(message, "ブログ blog.example.jp にログインできませんでした。API キーを確かめてください。（HTTP 401）");
    // Without the fourth argument the general advice comes back.
    EXPECT_EQ(PlainMessage(Failure::WrongLogin, "blog.example.jp", ""),
              "ブログ blog.example.jp にログインできませんでした。ID とパスワードを確かめてください。");
}

// The kind is an optional first argument, and OutcomeUnknown hands it on just as VelkarinError
// does.
TEST(PlainSentenceTest, AnErrorCarriesItsKindAndAnErrorWithoutOneIsOther) {
    EXPECT_EQ(VelkarinError(Failure::WrongLogin, "m", "publish").failure(), Failure::WrongLogin);
    EXPECT_EQ(VelkarinError("m", "publish").failure(), Failure::Other);
    EXPECT_EQ(OutcomeUnknown(Failure::TimedOut, "m", "publish").failure(), Failure::TimedOut);
}

TEST(InPlainJapaneseTest, EnglishOnlyWordsGetAJapaneseSentenceInFront) {
    EXPECT_EQ(InPlainJapanese("std::bad_alloc"),
              "予期しないエラーで処理が止まりました。もう一度実行してください。（std::bad_alloc）");
    EXPECT_TRUE(HasJapanese(InPlainJapanese("")));
    const std::string japanese = PlainMessage(Failure::TimedOut, "a.example", "Operation timed out");
    // Text that already holds Japanese comes back unchanged, so applying the function to a
    // finished message adds no second sentence.
    EXPECT_EQ(InPlainJapanese(japanese), japanese);
    EXPECT_TRUE(HasJapanese("ｴﾝﾄﾘｰ"));
    // The dash and the curly quotes are multi-byte characters but not Japanese, so a mere check
    // for bytes above ASCII would fail here.
    EXPECT_FALSE(HasJapanese("Connection refused (errno 111) — “quoted”"));
}

}  // namespace
}  // namespace velkarin
