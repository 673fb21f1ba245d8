// The table from a failure to what the user reads: every case the person at the desk meets, each
// with its Japanese sentence, what to do, and the technical detail after it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "net/plain_errors.h"

namespace velkarin {
namespace {

struct Case {
    const char* name;
    Failure failure;
    const char* says;    // what failed
    const char* advice;  // what to do
};

const Case kCases[] = {
    {"WrongLogin", Failure::WrongLogin, "ログインできませんでした", "ID とパスワードを確かめてください"},
    {"ConnectionRefused", Failure::ConnectionRefused, "接続を拒否されました", "サーバーが動いているか"},
    {"HostNotFound", Failure::HostNotFound, "見つかりませんでした", "アドレスの綴り"},
    {"TimedOut", Failure::TimedOut, "時間内に応答がありませんでした", "もう一度試してください"},
    {"TlsCertificate", Failure::TlsCertificate, "安全な通信（TLS）ができない", "証明書が有効か"},
    {"NotAnEndpoint", Failure::NotAnEndpoint, "エンドポイント）ではありません", "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ に"},
    {"BadAddress", Failure::BadAddress, "正しい URL ではありません", "https:// で始まるアドレスを入力"},
    {"EmptyField", Failure::EmptyField, "が空です", "入力してから"},
    {"AccessDenied", Failure::AccessDenied, "要求を拒否しました", "XML-RPC が有効"},
    {"ServerError", Failure::ServerError, "エラーが起きました", "しばらく待って"},
    {"NotAllowed", Failure::NotAllowed, "権限がありません", "権限のあるユーザー"},
    {"PageChanged", Failure::PageChanged, "見つかりませんでした", "画面が変わっていないか"},
    {"HttpError", Failure::HttpError, "エラーを返しました", "アドレスが正しいか"},
    {"Refused", Failure::Refused, "受け付けませんでした", "ブログの設定を確かめて"},
    {"ConnectionFailed", Failure::ConnectionFailed, "通信できませんでした", "インターネットにつながっているか"},
    {"BrowserClosed", Failure::BrowserClosed, "ブラウザが途中で閉じられました", "ブラウザを閉じずに"},
    {"BrowserFailed", Failure::BrowserFailed, "ブラウザの操作に失敗しました", "版が合っているか"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PlainSentenceTest : public testing::TestWithParam<Case> {};

TEST_P(PlainSentenceTest, SaysWhatFailedAndWhatToDoWithTheDetailAfterIt) {
    const Case& c = GetParam();
    const std::string message = PlainMessage(c.failure, "blog.example.jp", "Connection refused");
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find(c.advice), std::string::npos) << message;
    if (c.failure != Failure::BrowserClosed) {
        EXPECT_NE(message.find("blog.example.jp"), std::string::npos) << message;
    }
    // The library's words come last, in parentheses.
    const std::string tail = "（Connection refused）";
    ASSERT_GE(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
}

TEST_P(PlainSentenceTest, ReadsWithoutAnEmptySubjectInFront) {
    const Case& c = GetParam();
    const std::string message = PlainMessage(c.failure, "", "");
    EXPECT_TRUE(HasJapanese(message.substr(0, 3))) << message;  // starts with Japanese, not a blank
    EXPECT_EQ(message.find("  "), std::string::npos) << message;
    EXPECT_EQ(message.find("「」"), std::string::npos) << message;
    EXPECT_EQ(message.substr(message.size() - 3), "。") << "no detail, no parentheses after it: " << message;
}

INSTANTIATE_TEST_SUITE_P(Failures, PlainSentenceTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PlainSentenceTest, EmptyFieldNamesTheField) {
    EXPECT_EQ(PlainSentence(Failure::EmptyField, "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ"),
              "「RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ」が空です。入力してからもう一度実行してください。");
}

TEST(FailureMappingTest, LibcurlCodes) {
    const std::pair<CURLcode, Failure> rows[] = {
        {CURLE_COULDNT_RESOLVE_HOST, Failure::HostNotFound}, {CURLE_COULDNT_CONNECT, Failure::ConnectionRefused},
        {CURLE_OPERATION_TIMEDOUT, Failure::TimedOut},       {CURLE_PEER_FAILED_VERIFICATION, Failure::TlsCertificate},
        {CURLE_SSL_CONNECT_ERROR, Failure::TlsCertificate},  {CURLE_URL_MALFORMAT, Failure::BadAddress},
        {CURLE_UNSUPPORTED_PROTOCOL, Failure::BadAddress},   {CURLE_GOT_NOTHING, Failure::ConnectionFailed},
        {CURLE_RECV_ERROR, Failure::ConnectionFailed},
    };
    for (const auto& [code, failure] : rows) EXPECT_EQ(FailureOfCurlCode(code), failure) << curl_easy_strerror(code);
}

TEST(FailureMappingTest, HttpStatuses) {
    const std::pair<long, Failure> rows[] = {
        {401, Failure::WrongLogin},    {403, Failure::AccessDenied}, {404, Failure::NotAnEndpoint},
        {405, Failure::NotAnEndpoint}, {408, Failure::TimedOut},     {504, Failure::TimedOut},
        {500, Failure::ServerError},   {503, Failure::ServerError},  {400, Failure::HttpError},
    };
    for (const auto& [status, failure] : rows) EXPECT_EQ(FailureOfHttpStatus(status), failure) << status;
}

TEST(FailureMappingTest, XmlRpcFaults) {
    struct Row {
        const char* code;
        const char* text;
        Failure failure;
    };
    const Row rows[] = {
        {"403", "Incorrect username or password.", Failure::WrongLogin},  // WordPress
        {"0", "Invalid login", Failure::WrongLogin},
        {"4", "パスワードが違います", Failure::WrongLogin},
        {"401", "Sorry, you are not allowed to publish posts on this site.", Failure::NotAllowed},
        {"405", "XML-RPC services are disabled on this site.", Failure::AccessDenied},
        {"-32601", "server error. requested method metaWeblog.newPost does not exist.", Failure::NotAnEndpoint},
        {"-32700", "parse error. not well formed", Failure::NotAnEndpoint},
        {"500", "Could not write file", Failure::Refused},
    };
    for (const Row& r : rows) EXPECT_EQ(FailureOfXmlRpcFault(r.code, r.text), r.failure) << r.text;
}

TEST(FailureMappingTest, WebDriverErrors) {
    struct Row {
        const char* error;
        const char* message;
        Failure failure;
    };
    const Row rows[] = {
        {"unknown error", "unknown error: net::ERR_NAME_NOT_RESOLVED", Failure::HostNotFound},
        {"unknown error", "unknown error: net::ERR_CONNECTION_REFUSED", Failure::ConnectionRefused},
        {"unknown error", "unknown error: net::ERR_CONNECTION_TIMED_OUT", Failure::TimedOut},
        {"unknown error", "unknown error: net::ERR_CERT_AUTHORITY_INVALID", Failure::TlsCertificate},
        {"unknown error", "unknown error: net::ERR_EMPTY_RESPONSE", Failure::ConnectionFailed},
        {"no such element", "no such element: Unable to locate element", Failure::PageChanged},
        {"stale element reference", "stale element reference: element is not attached", Failure::PageChanged},
        {"timeout", "timeout: Timed out receiving message from renderer", Failure::TimedOut},
        {"no such window", "no such window: target window already closed", Failure::BrowserClosed},
        {"invalid session id", "invalid session id", Failure::BrowserClosed},
        {"javascript error", "javascript error: x is not defined", Failure::BrowserFailed},
    };
    for (const Row& r : rows) EXPECT_EQ(FailureOfWebDriverError(r.error, r.message), r.failure) << r.message;
}

TEST(InPlainJapaneseTest, EnglishOnlyWordsGetAJapaneseSentenceInFront) {
    EXPECT_EQ(InPlainJapanese("std::bad_alloc"),
              "予期しないエラーで処理が止まりました。もう一度実行してください。（std::bad_alloc）");
    EXPECT_TRUE(HasJapanese(InPlainJapanese("")));
    const std::string japanese = PlainMessage(Failure::TimedOut, "a.example", "Operation timed out");
    EXPECT_EQ(InPlainJapanese(japanese), japanese);
    EXPECT_TRUE(HasJapanese("ｴﾝﾄﾘｰ"));
    EXPECT_FALSE(HasJapanese("Connection refused (errno 111) — “quoted”"));
}

}  // namespace
}  // namespace velkarin
