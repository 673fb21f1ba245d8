/*
 * Sorts errors from libcurl, HTTP statuses, XML-RPC faults and WebDriver into one Failure value,
 * and turns that value into a Japanese sentence for the user. The FailureOf functions only
 * classify; PlainMessage takes the sentence from PlainSentence, which looks it up in a constant
 * table, and appends the technical detail. InPlainJapanese serves error texts that were never
 * classified. Nothing here keeps state between calls, but inside the classifiers the order of the
 * tests decides the result.
 */
#include "net/plain_errors.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/text.h"

namespace velkarin {

namespace {

// "{}" stands where the subject goes, with a blank on each side so a host or an address never
// runs into the Japanese around it.
struct Row {
    Failure failure;
    const char* sentence;
};

// Rows are found by their failure value, so their order is free. Only the first "{}" of a sentence
// is filled in, so a row can hold one at most.
constexpr Row kSentences[] = {
    {Failure::WrongLogin, "ブログ{}にログインできませんでした。ID とパスワードを確かめてください。"},
    {Failure::NotAllowed,
     "ブログ{}でこの操作をする権限がありません。投稿できる権限のあるユーザーの ID でログインしてください。"},
    {Failure::ConnectionRefused,
     "サーバー{}に接続できませんでした（接続を拒否されました）。アドレスとポート番号が正しいか、サーバーが動いているかを確かめてください。"},
    {Failure::HostNotFound,
     "サーバー{}が見つかりませんでした。アドレスの綴りと、インターネットにつながっているかを確かめてください。"},
    {Failure::TimedOut, "サーバー{}から時間内に応答がありませんでした。しばらく待ってからもう一度試してください。"},
    {Failure::TlsCertificate,
     "サーバー{}と安全な通信（TLS）ができないため、通信をやめました。アドレスの https と http が正しいか、サーバーの証明書が有効か（期限切れや名前の違い）を確かめてください。"},
    {Failure::BadAddress,
     "アドレス{}は正しい URL ではありません。http:// または https:// で始まるアドレスを入力してください。"},
    {Failure::NotAnEndpoint,
     "アドレス{}はブログの XML-RPC の窓口（エンドポイント）ではありません。RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ に xmlrpc.php などの XML-RPC のアドレスを入力してください。"},
    {Failure::AccessDenied,
     "サーバー{}が要求を拒否しました。ブログの設定で XML-RPC が有効になっているか、アクセス制限がないかを確かめてください。"},
    {Failure::ServerError, "サーバー{}の内部でエラーが起きました。しばらく待ってからもう一度試してください。"},
    {Failure::HttpError, "サーバー{}がエラーを返しました。アドレスが正しいかを確かめてください。"},
    {Failure::Refused, "ブログ{}が要求を受け付けませんでした。入力した内容とブログの設定を確かめてください。"},
    {Failure::ConnectionFailed,
     "サーバー{}と通信できませんでした。インターネットにつながっているかとアドレスを確かめてください。"},
    {Failure::PageChanged,
     "ページ{}に必要な入力欄やボタンが見つかりませんでした。ログインできているか、サービスの画面が変わっていないかを確かめてください。"},
    {Failure::BrowserClosed, "ブラウザが途中で閉じられました。ブラウザを閉じずに、もう一度実行してください。"},
    {Failure::BrowserFailed,
     "ブラウザの操作に失敗しました{}。もう一度実行してください。続くときは Chromium と chromedriver の版が合っているかを確かめてください。"},
    {Failure::EmptyField, "「{}」が空です。入力してからもう一度実行してください。"},
};

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// UTF-8 bytes would be where char is signed.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string PlainSentence(Failure failure, const std::string& subject) {
    const auto row = std::find_if(std::begin(kSentences), std::end(kSentences),
                                  [failure](const Row& r) { return r.failure == failure; });
    // A Failure with no row still gets a general sentence.
    std::string sentence = row != std::end(kSentences) ? row->sentence : "処理に失敗しました{}。";
    const std::size_t at = sentence.find("{}");
    if (at == std::string::npos) return sentence;  // the sentence names nothing
    // This sentence already sets its subject in 「」, so no blanks are added, and an empty subject
    // needs a sentence of its own or the brackets would stand empty.
    if (failure == Failure::EmptyField) {
        if (subject.empty()) return "入力欄が空です。入力してからもう一度実行してください。";
        return sentence.replace(at, 2, subject);
    }
    // "example.com" gives "サーバー example.com が…"; an empty subject closes the gap to "サーバーが…".
    return sentence.replace(at, 2, subject.empty() ? std::string() : " " + subject + " ");
}

std::string PlainMessage(Failure failure, const std::string& subject, const std::string& detail) {
    std::string message = PlainSentence(failure, subject);
    if (!detail.empty()) message += "（" + QuotedServerText(detail) + "）";
    return message;
}

// Call it only for a failed transfer: CURLE_OK, like other codes not listed, comes out as
// ConnectionFailed. An answer over the size cap carries CURLE_OK in its TransferFailure, so
// HttpRequest::Send handles that case before asking here.
Failure FailureOfCurlCode(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return Failure::HostNotFound;
        case CURLE_COULDNT_CONNECT: return Failure::ConnectionRefused;
        case CURLE_OPERATION_TIMEDOUT: return Failure::TimedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return Failure::TlsCertificate;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return Failure::BadAddress;
        default: return Failure::ConnectionFailed;
    }
}

Failure FailureOfHttpStatus(long status) {
    switch (status) {
        case 401: return Failure::WrongLogin;
        case 403: return Failure::AccessDenied;
        // No such page, or a page that takes no POST: the address is not the endpoint.
        case 404:
        case 405:
        case 410: return Failure::NotAnEndpoint;
        case 408:
        case 504: return Failure::TimedOut;
        // 503 becomes ServerError and 429 HttpError. A status below 400 would also become
        // HttpError, so the caller decides first whether the status is an error.
        default: return status >= 500 ? Failure::ServerError : Failure::HttpError;
    }
}

// The wording is tested before the code: a 403 fault is recognised as a wrong login by its text
// alone, as no test below names 403. Codes are compared as text and must match exactly.
Failure FailureOfXmlRpcFault(const std::string& faultCode, const std::string& faultString) {
    const std::string text = Lower(faultString);
    // WordPress answers a wrong login with 403 "Incorrect username or password."; other blog
    // software names the login or the password in its own words.
    if (Contains(text, "password") || Contains(text, "username") || Contains(text, "login") ||
        Contains(text, "パスワード") || Contains(text, "ユーザー名") || Contains(text, "認証")) {
        return Failure::WrongLogin;
    }
    // WordPress: 401 for a user without the right, 405 when XML-RPC is turned off.
    if (faultCode == "401") return Failure::NotAllowed;
    if (faultCode == "405" || Contains(text, "disabled")) return Failure::AccessDenied;
    // The XML-RPC "no such method" and "not an XML-RPC call" faults: some other XML-RPC service.
    if (faultCode == "-32601" || faultCode == "-32600" || faultCode == "-32700") return Failure::NotAnEndpoint;
    return Failure::Refused;
}

// The message is searched before the error name, because a failed page load has only the
// unspecific name "unknown error" and its cause stands in the message.
Failure FailureOfWebDriverError(const std::string& error, const std::string& message) {
    // A page the browser could not load comes as "unknown error: net::ERR_…" from Chromium.
    if (Contains(message, "ERR_NAME_NOT_RESOLVED")) return Failure::HostNotFound;
    if (Contains(message, "ERR_CONNECTION_REFUSED")) return Failure::ConnectionRefused;
    if (Contains(message, "ERR_CONNECTION_TIMED_OUT") || Contains(message, "ERR_TIMED_OUT")) return Failure::TimedOut;
    // Prefixes, so that a whole family matches, such as ERR_CERT_DATE_INVALID and
    // ERR_CERT_AUTHORITY_INVALID.
    if (Contains(message, "ERR_CERT_") || Contains(message, "ERR_SSL_")) return Failure::TlsCertificate;
    // Has to stay below the specific tests: "net::ERR_NAME_NOT_RESOLVED" contains this prefix too
    // and would lose its own sentence.
    if (Contains(message, "net::ERR_")) return Failure::ConnectionFailed;
    if (error == "no such element" || error == "stale element reference" || error == "element not interactable" ||
        error == "no such frame") {
        return Failure::PageChanged;
    }
    if (error == "timeout" || error == "script timeout") return Failure::TimedOut;
    if (error == "no such window" || error == "invalid session id" || Contains(message, "not reachable") ||
        Contains(message, "window already closed")) {
        return Failure::BrowserClosed;
    }
    return Failure::BrowserFailed;
}

bool HasJapanese(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Every character wanted here is three bytes long in UTF-8.
        if ((lead & 0xF0) == 0xE0 && i + 2 < text.size()) {
            // Joins the 4 + 6 + 6 payload bits: "あ" is E3 81 82, which gives 0x3000 | 0x40 | 0x02
            // = 0x3042.
            const char32_t cp = (static_cast<char32_t>(lead & 0x0F) << 12) |
                                (static_cast<char32_t>(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                                (static_cast<char32_t>(static_cast<unsigned char>(text[i + 2]) & 0x3F));
            // The ranges take in Japanese punctuation and kana, kanji, and full-width forms with
            // half-width katakana. The ideographic space U+3000 lies just outside, so it does not
            // count by itself.
            if ((cp >= 0x3001 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xFF01 && cp <= 0xFF9F)) {
                return true;
            }
            i += 3;
        } else {
            // Steps over ASCII and characters of other lengths byte by byte; continuation bytes
            // never look like a three-byte lead. A character cut off at the end of the text also
            // lands here, so nothing is read past the end.
            ++i;
        }
    }
    return false;
}

// One Japanese character is enough for a text to pass unchanged, which keeps sentences built by
// PlainMessage from being wrapped again. Text without any, such as "std::bad_alloc", goes in
// brackets after a general sentence.
std::string InPlainJapanese(const std::string& what) {
    if (HasJapanese(what)) return what;
    const std::string sentence = "予期しないエラーで処理が止まりました。もう一度実行してください。";
    return what.empty() ? sentence : sentence + "（" + what + "）";
}

}  // namespace velkarin
