#include "xmlrpc/xmlrpc_failure.h"

#include "platform/text.h"

namespace velkarin {

namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

Failure FailureOfXmlRpcFault(const std::string& faultCode, const std::string& faultString) {
    const std::string text = AsciiLower(faultString);
    // WordPress answers a wrong login with 403 "Incorrect username or password."; other blog
    // software names the login or the password in its own words.
    if (Contains(text, "password") || Contains(text, "username") || Contains(text, "login") ||
        Contains(text, "パスワード") || Contains(text, "ユーザー名") || Contains(text, "認証")) {
        return Failure::WrongLogin;
    }
    // WordPress: 401 for a user without the right, 405 when XML-RPC is turned off.
    if (faultCode == "401") return Failure::NotAllowed;
    if (faultCode == "405" || Contains(text, "disabled")) return Failure::AccessDenied;
    // WordPress's "Invalid post ID.": the post was deleted (or trashed) on the blog itself.
    if (faultCode == "404") return Failure::ArticleGone;
    // The XML-RPC "no such method" and "not an XML-RPC call" faults: some other XML-RPC service.
    if (faultCode == "-32601" || faultCode == "-32600" || faultCode == "-32700") return Failure::NotAnEndpoint;
    return Failure::Refused;
}

std::string_view XmlRpcAdvice(Failure failure) {
    switch (failure) {
        case Failure::NotAnEndpoint: return "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ に xmlrpc.php などの XML-RPC のアドレスを入力してください。";
        case Failure::AccessDenied:
            return "ブログの設定で XML-RPC が有効になっているか、アクセス制限がないかを確かめてください。";
        default: return {};
    }
}

VelkarinError XmlRpcError(Failure failure, const std::string& host, const std::string& detail, std::string step) {
    return VelkarinError(failure, PlainMessage(failure, host, detail, XmlRpcAdvice(failure)), std::move(step));
}

}  // namespace velkarin
