/*
 * Sends one picture to a blog and returns the address the blog gave it. The picture is packed into
 * a single XML request, the request goes out through the shared XML-RPC call, and the raw answer
 * is then parsed a second time here to pick out the address. An upload counts as done only when
 * that address is a web address.
 */
#include "xmlrpc/media_upload.h"

#include "net/http_request.h"
#include "net/url.h"
#include "net/wsse.h"
#include "net/xml_document.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/text.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {

namespace {

// `typedValue` goes in as it is, since it carries its own type tag; callers escape the text inside
// it. StringParam escapes for itself.
std::string Member(const std::string& name, const std::string& typedValue) {
    return "<member><name>" + name + "</name><value>" + typedValue + "</value></member>";
}

std::string StringParam(const std::string& value) {
    return "<param><value><string>" + EscapeMarkup(value) + "</string></value></param>";
}

}  // namespace

std::string BuildNewMediaObjectRequest(const std::string& loginId, const std::string& password,
                                       const PictureUpload& picture) {
    return "<?xml version=\"1.0\"?><methodCall><methodName>metaWeblog.newMediaObject</methodName><params>" +
           StringParam("") + StringParam(loginId) + StringParam(password) + "<param><value><struct>" +
           Member("name", "<string>" + EscapeMarkup(picture.fileName) + "</string>") +
           Member("type", "<string>" + EscapeMarkup(picture.mediaType) + "</string>") +
           Member("bits", "<base64>" + Base64(picture.bytes) + "</base64>") +
           "</struct></value></param></params></methodCall>";
}

// An answer that is not XML and one without a url both give an empty string. Only members of the
// answer's outermost struct are looked at.
std::string NewMediaObjectUrl(const std::string& responseText) {
    XmlDocument doc;
    if (!doc.LoadXml(responseText, "text/xml; charset=utf-8")) return {};
    for (const XmlNode& member : doc.SelectNodes("/methodResponse/params/param/value/struct/member")) {
        if (member.SelectSingleNode("name").Text() == "url") return member.SelectSingleNode("value").Text();
    }
    return {};
}

std::string UploadPictureByXmlRpc(const RunContext& ctx, const PublisherArgs& args, const PictureUpload& picture) {
    HttpRequest request(ctx);
    ctx.Step("画像「" + picture.fileName + "」をアップロードしています（metaWeblog.newMediaObject）…");
    std::string responseText;
    // An error status, a fault or an unreadable answer throws here, so the text below belongs to a
    // successful call.
    XmlRpcCall(request, args.blogUrl, "metaWeblog.newMediaObject",
               BuildNewMediaObjectRequest(args.loginId, args.password, picture), &responseText);
    std::string url = NewMediaObjectUrl(responseText);
    if (!IsWebAddress(url)) {
        throw VelkarinError(HostOf(args.blogUrl) + " は画像「" + picture.fileName +
                                "」を受け取りましたが、そのアドレス（url）を返しませんでした。",
                            "metaWeblog.newMediaObject");
    }
    return url;
}

}  // namespace velkarin
