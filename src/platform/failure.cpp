/*
 * Builds the messages shown to the user from one table that pairs each kind of failure with a
 * sentence and a piece of advice. FailureSentence puts the subject into the sentence;
 * PlainSentence and PlainMessage add advice to its result, and PlainMessage also the technical
 * detail. InPlainJapanese works apart from the table, on error text that has no kind, and uses
 * HasJapanese to decide whether the text can stand alone.
 */
#include "platform/failure.h"

#include <algorithm>
#include <iterator>

#include "platform/text.h"

namespace velkarin {

namespace {

// "{}" stands where the subject goes, with a blank on each side so a host or an address never
// runs into the Japanese around it.
struct Row {
    Failure failure;
    const char* what;
    const char* advice;
};

// Rows are found by their kind, so their order is free except for the last: RowOf falls back to
// it, so Failure::Other must stay at the end. A kind added to the enum without a row here gets
// that general sentence.
constexpr Row kSentences[] = {
    {Failure::WrongLogin, "ブログ{}にログインできませんでした。", "ID とパスワードを確かめてください。"},
    {Failure::NotAllowed, "ブログ{}でこの操作をする権限がありません。",
     "投稿できる権限のあるユーザーの ID でログインしてください。"},
    {Failure::ConnectionRefused, "サーバー{}に接続できませんでした（接続を拒否されました）。",
     "アドレスとポート番号が正しいか、サーバーが動いているかを確かめてください。"},
    {Failure::HostNotFound, "サーバー{}が見つかりませんでした。",
     "アドレスの綴りと、インターネットにつながっているかを確かめてください。"},
    {Failure::TimedOut, "サーバー{}から時間内に応答がありませんでした。", "しばらく待ってからもう一度試してください。"},
    {Failure::TlsCertificate, "サーバー{}と安全な通信（TLS）ができないため、通信をやめました。",
     "アドレスの https と http が正しいか、サーバーの証明書が有効か（期限切れや名前の違い）を確かめてください。"},
    {Failure::BadAddress, "アドレス{}は正しい URL ではありません。",
     "http:// または https:// で始まるアドレスを入力してください。"},
    {Failure::NotAnEndpoint, "アドレス{}はブログの投稿の窓口（エンドポイント）ではありません。",
     "ブログの種類に合った投稿先のアドレスを入力してください。"},
    {Failure::AccessDenied, "サーバー{}が要求を拒否しました。",
     "ブログの設定で外部からの投稿が有効になっているか、アクセス制限がないかを確かめてください。"},
    {Failure::ServerError, "サーバー{}の内部でエラーが起きました。", "しばらく待ってからもう一度試してください。"},
    {Failure::HttpError, "サーバー{}がエラーを返しました。", "アドレスが正しいかを確かめてください。"},
    {Failure::Refused, "ブログ{}が要求を受け付けませんでした。", "入力した内容とブログの設定を確かめてください。"},
    {Failure::ConnectionFailed, "サーバー{}と通信できませんでした。",
     "インターネットにつながっているかとアドレスを確かめてください。"},
    {Failure::PageChanged, "ページ{}に必要な入力欄やボタンが見つかりませんでした。",
     "ログインできているか、サービスの画面が変わっていないかを確かめてください。"},
    {Failure::BrowserClosed, "ブラウザが途中で閉じられました。", "ブラウザを閉じずに、もう一度実行してください。"},
    {Failure::BrowserNotStarted, "ブラウザを起動できませんでした{}。", "ブラウザの設定を確かめてください。"},
    {Failure::BrowserFailed, "ブラウザの操作に失敗しました{}。", "もう一度実行してください。"},
    {Failure::EmptyField, "「{}」が空です。", "入力してからもう一度実行してください。"},
    {Failure::ArticleGone, "ブログ{}にこの記事がありません。", "ブログの管理画面で削除されたかもしれません。"},
    {Failure::Other, "処理に失敗しました{}。", ""},
};

const Row& RowOf(Failure failure) {
    const auto row = std::find_if(std::begin(kSentences), std::end(kSentences),
                                  [failure](const Row& r) { return r.failure == failure; });
    return row != std::end(kSentences) ? *row : kSentences[std::size(kSentences) - 1];
}

}  // namespace

// With HostNotFound and "localhost" this gives "サーバー localhost が見つかりませんでした。"; with an empty
// subject the placeholder just disappears and the sentence still reads.
std::string FailureSentence(Failure failure, const std::string& subject) {
    std::string sentence = RowOf(failure).what;
    const std::size_t at = sentence.find("{}");
    if (at == std::string::npos) return sentence;  // the sentence names nothing
    // The caption stands inside 「」, so it gets no blanks around it, and an empty one would leave
    // bare brackets, hence a sentence of its own.
    if (failure == Failure::EmptyField) {
        if (subject.empty()) return "入力欄が空です。";
        return sentence.replace(at, 2, subject);
    }
    return sentence.replace(at, 2, subject.empty() ? std::string() : " " + subject + " ");
}

std::string PlainSentence(Failure failure, const std::string& subject) {
    return FailureSentence(failure, subject) + RowOf(failure).advice;
}

std::string PlainMessage(Failure failure, const std::string& subject, const std::string& detail,
                         std::string_view advice) {
    std::string message = FailureSentence(failure, subject);
    // The caller's advice replaces the table's and is not added to it. For Failure::Other the
    // table has none, so the message may be the sentence alone.
    message += advice.empty() ? std::string_view(RowOf(failure).advice) : advice;
    if (!detail.empty()) message += "（" + QuotedServerText(detail) + "）";
    return message;
}

bool HasJapanese(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Every character wanted here is three bytes long in UTF-8.
        if ((lead & 0xF0) == 0xE0 && i + 2 < text.size()) {
            // Joins the payload bits of the three bytes: E3 81 82 gives 0x3000 | 0x40 | 0x02 =
            // U+3042, "あ".
            const char32_t cp = (static_cast<char32_t>(lead & 0x0F) << 12) |
                                (static_cast<char32_t>(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                                (static_cast<char32_t>(static_cast<unsigned char>(text[i + 2]) & 0x3F));
            // The ranges are Japanese punctuation with both kana, then kanji, then full-width
            // forms with half-width katakana. The ideographic space U+3000 lies just outside and
            // does not count.
            if ((cp >= 0x3001 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xFF01 && cp <= 0xFF9F)) {
                return true;
            }
            i += 3;
        } else {
            // Stepping one byte through a character of another length is harmless, since a UTF-8
            // continuation byte (0x80 to 0xBF) never looks like a three-byte lead.
            ++i;
        }
    }
    return false;
}

std::string InPlainJapanese(const std::string& what) {
    // One Japanese character anywhere is enough, so a message from PlainMessage passes through
    // unchanged even when it quotes English detail.
    if (HasJapanese(what)) return what;
    const std::string sentence = "予期しないエラーで処理が止まりました。もう一度実行してください。";
    // An empty text gets the sentence alone, without an empty pair of parentheses.
    return what.empty() ? sentence : sentence + "（" + what + "）";
}

}  // namespace velkarin
