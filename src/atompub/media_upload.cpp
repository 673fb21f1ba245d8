/*
 * Uploads one picture to livedoor Blog or Hatena Fotolife and returns the web address the service
 * gives it. Both uploads take the same path: build a POST from the publisher's arguments, accept
 * 200 or 201, parse the answer as an Atom entry and pull the picture's address out of it. They
 * differ in target, login scheme, body and the element that holds the address. Any other status
 * goes to one shared function that always throws, and a success without a usable address throws
 * too, so a caller never gets an empty string back.
 */
#include "atompub/media_upload.h"

#include <pugixml.hpp>

#include "atompub/atompub_publisher.h"
#include "net/http_request.h"
#include "net/url.h"
#include "net/wsse.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/text.h"

namespace velkarin {

namespace {

// The first element below `node` whose local name is `local` (any prefix).
pugi::xml_node FindLocal(pugi::xml_node node, const std::string& local) {
    // Looks at direct children only, in document order; an element nested deeper is not found. The
    // result is a null node when nothing matches, which pugixml lets callers query further without
    // a check.
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (AtomLocalName(child.name()) == local) return child;
    }
    return {};
}

// The returned node points into `doc`, so the caller must keep `doc` alive while using it.
// Unparsable XML and a root other than "entry" both give a null node, which the readers below turn
// into an empty address.
pugi::xml_node EntryOf(pugi::xml_document& doc, const std::string& xml) {
    if (!doc.load_buffer(xml.data(), xml.size())) return {};
    pugi::xml_node entry = doc.document_element();
    return AtomLocalName(entry.name()) == "entry" ? entry : pugi::xml_node();
}

// AtomPub's Slug header: printable ASCII stays, all else (UTF-8 bytes, blanks, "%" and the quote)
// is percent-encoded.
std::string SlugHeaderValue(const std::string& text) {
    // For example, "my pic.png" becomes "my%20pic.png". Encoding "%" itself keeps a name that
    // already contains "%20" distinguishable from one with a blank.
    return PercentEncoded(text, [](unsigned char c) { return c > 0x20 && c < 0x7F && c != '%' && c != '"'; });
}

// What an answer that is not "201 Created" means for a picture.
[[noreturn]] void UploadRefused(long status, const std::string& host, const std::string& serviceName,
                                const std::string& keyName, const std::string& fileName) {
    const std::string head = host + "（" + serviceName + "）";
    // AtomPubError adds the advice about the login ID and key itself, so only the detail is passed
    // here; the 403 branch below has to spell that advice out.
    if (status == 401) {
        throw AtomPubError(status, host, keyName,
                           serviceName + "、画像「" + fileName + "」の受け取り、HTTP " + std::to_string(status),
                           "media");
    }
    const Failure failure = FailureOfAtomPubStatus(status);
    if (status == 403) {
        throw VelkarinError(failure,
                            head + "が画像「" + fileName + "」の受け取りを拒否しました（HTTP " +
                                std::to_string(status) + "）。ログイン ID と" + keyName + "を確かめてください。",
                            "media");
    }
    // Also reached by statuses below 400 that the uploads don't accept, such as 204, whose failure
    // kind is then Other.
    throw VelkarinError(
        failure, head + "が画像「" + fileName + "」に HTTP " + std::to_string(status) + " を返しました。", "media");
}

}  // namespace

std::string LivedoorImageCollection(const std::string& blogAddress) {
    // AtomPubCollection brings both accepted forms of the address to the one ending in "/article",
    // so …/atompub/myblog gives …/atompub/myblog/article and finally …/atompub/myblog/image.
    std::string collection = AtomPubCollection(AtomPubBlogOf("livedoor"), blogAddress);
    static const std::string kArticle = "/article";
    // The length test comes first because the unsigned subtraction would wrap around for a shorter
    // address.
    if (collection.size() >= kArticle.size() &&
        collection.compare(collection.size() - kArticle.size(), kArticle.size(), kArticle) == 0) {
        collection.resize(collection.size() - kArticle.size());
    }
    return collection + "/image";
}

std::string ContentSource(const std::string& entryXml) {
    pugi::xml_document doc;
    // The value is copied into a string because the attribute's text belongs to `doc`.
    const std::string src = FindLocal(EntryOf(doc, entryXml), "content").attribute("src").value();
    return IsWebAddress(src) ? src : std::string();
}

std::string UploadPictureToLivedoor(const RunContext& ctx, const PublisherArgs& args, const PictureUpload& picture) {
    const std::string collection = LivedoorImageCollection(args.blogUrl);
    HttpRequest request(ctx);
    ctx.Step("画像「" + picture.fileName + "」をライブドアブログにアップロードしています…");
    request.Open("POST", collection);
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
    request.SetRequestHeader("Content-Type", picture.mediaType);
    request.SetRequestHeader("Accept", "application/atom+xml");
    // RFC 5023: the name the client suggests, percent-encoded UTF-8.
    request.SetRequestHeader("Slug", SlugHeaderValue(picture.fileName));
    request.Send(picture.bytes);
    const long status = request.Status();
    // Public clients see 200 as well as 201 for a created image.
    if (status != 200 && status != 201) {
        // Does not return, so the answer is read as an entry only after a 200 or 201.
        UploadRefused(status, HostOf(collection), "ライブドアブログ", "API キー", picture.fileName);
    }
    const std::string src = ContentSource(request.ResponseText());
    if (src.empty()) {
        throw VelkarinError(HostOf(collection) + "（ライブドアブログ）は画像「" + picture.fileName +
                                "」を受け取りましたが、そのアドレスを返しませんでした。",
                            "media");
    }
    return src;
}

std::string BuildFotolifeEntry(const PictureUpload& picture) {
    // The file name and media type are escaped since either could hold markup characters such as
    // "&"; the base64 alphabet has none, so the picture data goes in as it is.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<entry xmlns=\"http://purl.org/atom/ns#\">\n"
           "  <title>" +
           EscapeMarkup(picture.fileName) +
           "</title>\n"
           "  <content mode=\"base64\" type=\"" +
           EscapeMarkup(picture.mediaType) + "\">" + Base64(picture.bytes) +
           "</content>\n"
           "</entry>\n";
}

std::string FotolifeImageUrl(const std::string& entryXml) {
    pugi::xml_document doc;
    // Matching on the local name finds the element whatever prefix the answer binds to its
    // namespace.
    const std::string url = FindLocal(EntryOf(doc, entryXml), "imageurl").text().get();
    return IsWebAddress(url) ? url : std::string();
}

std::string UploadPictureToHatenaFotolife(const RunContext& ctx, const PublisherArgs& args,
                                          const PictureUpload& picture) {
    // The target comes from the settings and not from `args.blogUrl`, which plays no part in this
    // upload; `args` supplies only the login ID and key.
    const std::string address = ctx.settings.images.hatena_fotolife_address;
    HttpRequest request(ctx);
    ctx.Step("画像「" + picture.fileName + "」をはてなフォトライフにアップロードしています…");
    request.Open("POST", address);
    // A redirect elsewhere is refused: the fix is this setting, not the blog's address.
    request.SetAddressSetting("[images] hatena_fotolife_address");
    // Hatena Fotolife takes WSSE (or OAuth), never Basic: the API key itself is not sent.
    request.SetRequestHeader("X-WSSE", WsseToken(args.loginId, args.password));
    request.SetRequestHeader("Authorization", kWsseAuthorization);
    request.SetRequestHeader("Content-Type", "application/atom+xml; charset=utf-8");
    request.SetRequestHeader("Accept", "application/atom+xml");
    request.Send(BuildFotolifeEntry(picture));
    const long status = request.Status();
    const std::string head = HostOf(address) + "（はてなフォトライフ）";
    if (status != 201 && status != 200) {
        UploadRefused(status, HostOf(address), "はてなフォトライフ", "API キー", picture.fileName);
    }
    const std::string url = FotolifeImageUrl(request.ResponseText());
    if (url.empty()) {
        throw VelkarinError(head + "は画像「" + picture.fileName +
                                "」を受け取りましたが、そのアドレス（hatena:imageurl）を返しませんでした。",
                            "media");
    }
    return url;
}

}  // namespace velkarin
