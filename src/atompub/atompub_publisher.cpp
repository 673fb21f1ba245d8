#include "atompub/atompub_publisher.h"

#include <pugixml.hpp>

#include "net/http_request.h"
#include "platform/encoding.h"
#include "platform/error.h"

namespace velkarin {

namespace {

// Hatena Blog documents its collection and API key; livedoor Blog's entry format beyond the Atom
// basics is not documented, so it gets the same entry.
const AtomPubServiceInfo kServices[] = {
    {AtomPubService::HatenaBlog, "はてなブログ", "API キー", "/atom/entry", "/entry"},
    {AtomPubService::LivedoorBlog, "ライブドアブログ", "API キー", "/article", "/article"},
};

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The address without its query and fragment, which a collection address does not carry.
std::string WithoutQuery(const std::string& address) {
    auto scheme = address.find("://");
    auto end = address.find_first_of("?#", scheme == std::string::npos ? 0 : scheme + 3);
    return address.substr(0, end);
}

std::string LocalName(const char* name) {
    std::string n = name;
    auto colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

pugi::xml_node FindAlternate(pugi::xml_node node) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (LocalName(child.name()) == "link" && std::string(child.attribute("rel").value()) == "alternate") {
            return child;
        }
    }
    return {};
}

}  // namespace

const AtomPubServiceInfo& AtomPubInfo(AtomPubService service) {
    for (const AtomPubServiceInfo& info : kServices) {
        if (info.service == service) return info;
    }
    return kServices[0];
}

std::string AtomPubCollection(AtomPubService service, const std::string& address) {
    std::string base = WithoutQuery(address);
    while (EndsWith(base, "/")) base.pop_back();
    const AtomPubServiceInfo& info = AtomPubInfo(service);
    return EndsWith(PathOf(base), info.collectionEnd) ? base : base + info.rootToCollection;
}

std::string BuildAtomEntry(const std::string& author, const std::string& title, const std::string& body,
                           const std::string& category) {
    std::string entry =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:app=\"http://www.w3.org/2007/app\">\n"
        "  <title>" +
        EscapeMarkup(title) +
        "</title>\n"
        "  <author><name>" +
        EscapeMarkup(author) +
        "</name></author>\n"
        "  <content type=\"text/html\">" +
        EscapeMarkup(body) + "</content>\n";
    if (!category.empty()) entry += "  <category term=\"" + EscapeMarkup(category) + "\" />\n";
    entry +=
        "  <app:control>\n"
        "    <app:draft>no</app:draft>\n"
        "  </app:control>\n"
        "</entry>\n";
    return entry;
}

AtomEntryAnswer ReadAtomEntryAnswer(const std::string& entryXml) {
    AtomEntryAnswer answer;
    pugi::xml_document doc;
    if (!doc.load_buffer(entryXml.data(), entryXml.size())) return answer;
    pugi::xml_node entry = doc.document_element();
    if (LocalName(entry.name()) != "entry") return answer;
    answer.isEntry = true;
    const std::string href = FindAlternate(entry).attribute("href").value();
    if (IsWebAddress(href)) answer.alternate = href;
    return answer;
}

std::string AlternateLink(const std::string& entryXml) { return ReadAtomEntryAnswer(entryXml).alternate; }

Published PostByAtomPub(const RunContext& ctx, AtomPubService service, const PublisherArgs& args) {
    const AtomPubServiceInfo& info = AtomPubInfo(service);
    const std::string collection = AtomPubCollection(service, args.blogUrl);
    const std::string host = HostOf(collection);
    HttpRequest request(ctx);

    ctx.Step(std::string(info.name) + "に記事を投稿しています（AtomPub）…");
    request.Open("POST", collection);
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
    request.SetRequestHeader("Content-Type", "application/atom+xml;type=entry;charset=utf-8");
    request.SetRequestHeader("Accept", "application/atom+xml");
    const std::string head = host + "（" + info.name + "）";
    const std::string checkTheBlog =
        "記事はおそらく作成されています。もう一度投稿する前に、ブログの管理画面で記事があるか確かめてください。";
    try {
        request.Send(BuildAtomEntry(args.loginId, args.articleTitle, args.body, args.category));
    } catch (const Cancelled&) {
        throw;
    } catch (const VelkarinError& e) {
        // Once the entry is out, the blog may have created it while its answer was lost.
        if (request.RequestSent()) {
            throw OutcomeUnknown(head + "に記事を送りましたが、応答を受け取れませんでした（" + std::string(e.what()) +
                                     "）。" + checkTheBlog,
                                 "publish");
        }
        throw;
    }
    const long status = request.Status();
    if (status == 401) {
        throw VelkarinError(head + "がログインを拒否しました。ログイン ID と" + info.keyName + "を確かめてください。",
                            "publish");
    }
    if (status == 403) {
        throw VelkarinError(head + "がこの投稿を許しませんでした（HTTP 403）。", "publish");
    }
    if (status == 404 || status == 405) {
        throw VelkarinError(head + "に AtomPub の投稿先がありません（HTTP " + std::to_string(status) +
                                "）。ブログのアドレスに AtomPub のルート（" + collection + "）を確かめてください。",
                            "publish");
    }
    if (status != 201) {
        // Only "201 Created" says the entry exists; anything else may have left nothing.
        throw VelkarinError(head + "が HTTP " + std::to_string(status) +
                                " を返しました。記事が作成されたかどうか、ブログの管理画面で確かめてください。",
                            "publish");
    }
    const AtomEntryAnswer answer = ReadAtomEntryAnswer(request.ResponseText());
    if (!answer.isEntry) {
        throw OutcomeUnknown(
            head + "が HTTP 201 を返しましたが、応答が Atom のエントリーとして読めませんでした。" + checkTheBlog,
            "publish");
    }
    Published published;
    published.address = answer.alternate;
    return published;
}

}  // namespace velkarin
