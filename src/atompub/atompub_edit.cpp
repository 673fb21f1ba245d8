/*
 * Replaces or deletes an entry that an AtomPub blog already holds, at the member address kept in
 * the history. Prepare checks the address and signs each request; a status that is not a success
 * goes to Refused, which throws. An update is a GET followed by a PUT: ReadAtomEntryState takes
 * from the first answer what has to survive, and BuildAtomEntry writes the full entry from that
 * and the arguments. A deletion is a single DELETE.
 */
#include "atompub/atompub_edit.h"

#include <pugixml.hpp>

#include "atompub/atompub_publisher.h"
#include "net/http_request.h"
#include "net/url.h"
#include "platform/error.h"

namespace velkarin {

namespace {

// Both checks stand before Open, so no request carrying the login is set up for a rejected
// address. An update calls this twice, once for each request.
void Prepare(HttpRequest& request, const std::string& method, const std::string& address, const PublisherArgs& args) {
    // EditAddressOf gives an empty address when the blog named no usable one at posting; such an
    // article is turned away here.
    if (!IsWebAddress(address)) {
        throw VelkarinError("この記事の編集用アドレスが履歴にありません（投稿したときにブログが知らせませんでした）。",
                            "edit-address");
    }
    // Checked here, not only when the address was stored: the history is a file anyone may edit, and
    // the API key must go to the blog's own server and nowhere else.
    if (!SameOrigin(address, args.blogUrl)) {
        throw VelkarinError("履歴の編集用アドレス（" + address + "）はブログ（" + HostOf(args.blogUrl) +
                                "）のものではないため、API キーを送りませんでした。",
                            "edit-address");
    }
    request.Open(method, address);
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
    request.SetRequestHeader("Accept", "application/atom+xml");
}

// A failed exchange with the entry's member, in the words of the AtomPub publisher's messages.
[[noreturn]] void Refused(long status, const std::string& serviceName, const std::string& address,
                          const std::string& what, const std::string& step) {
    const std::string host = HostOf(address);
    const std::string head = host + "（" + serviceName + "）";
    // Every path from here throws, as [[noreturn]] promises, so callers go on only with a good
    // status. 401 and 403 concern the login, 404 and 410 the article; the rest, say a 302 or a
    // 500, get the general message at the end.
    if (status == 401 || status == 403) {
        throw AtomPubError(status, host, "API キー",
                           serviceName + "、記事の" + what + "、HTTP " + std::to_string(status), step);
    }
    const Failure failure = FailureOfAtomPubStatus(status);
    if (status == 404 || status == 410) {
        throw VelkarinError(Failure::ArticleGone,
                            head + "にこの記事（" + address + "）がありません（HTTP " + std::to_string(status) +
                                "）。ブログの管理画面で削除されたかもしれません。",
                            step);
    }
    throw VelkarinError(failure, head + "が記事の" + what + "に HTTP " + std::to_string(status) + " を返しました。",
                        step);
}

}  // namespace

AtomEntryState ReadAtomEntryState(const std::string& entryXml) {
    AtomEntryState state;
    pugi::xml_document doc;
    if (!doc.load_buffer(entryXml.data(), entryXml.size())) return state;
    pugi::xml_node entry = doc.document_element();
    if (AtomLocalName(entry.name()) != "entry") return state;
    for (pugi::xml_node child : entry.children()) {
        const std::string name = AtomLocalName(child.name());
        // pugixml gives an empty string for a missing attribute, so the first character tells
        // whether there is a term to keep.
        if (name == "category" && *child.attribute("term").value()) {
            state.categories.push_back(child.attribute("term").value());
        } else if (name == "updated") {
            state.updated = child.text().get();
        } else if (name == "control") {
            for (pugi::xml_node c : child.children()) {
                const std::string control = AtomLocalName(c.name());
                const std::string value = c.text().get();
                if (control == "draft") state.draft = value == "yes";
                if (control == "scheduled") state.scheduled = value == "yes";
            }
        }
    }
    state.alternate = AlternateLink(entryXml);
    return state;
}

Published UpdateAtomPubEntry(const RunContext& ctx, const std::string& serviceName, const std::string& editAddress,
                             const PublisherArgs& args) {
    HttpRequest request(ctx);
    // The entry is replaced whole: what the user does not change is read first, so that a draft
    // stays a draft and its categories stay.
    ctx.Step(serviceName + "の記事を読んでいます（AtomPub）…");
    Prepare(request, "GET", editAddress, args);
    request.Send();
    // A 204 is no use here, unlike after the PUT: it brings no entry to carry anything over from.
    if (request.Status() != 200) Refused(request.Status(), serviceName, editAddress, "読み込み", "update");
    const AtomEntryState now = ReadAtomEntryState(request.ResponseText());

    AtomEntryFields fields;
    fields.author = args.loginId;
    fields.title = args.articleTitle;
    fields.body = args.body;
    fields.categories = now.categories;
    // A given category replaces the whole list: an entry in A and B updated with C ends up in C
    // alone, and with none given it keeps A and B.
    if (!args.category.empty()) fields.categories = {args.category};
    fields.draft = now.draft;
    fields.scheduled = now.scheduled;
    // For a scheduled entry this element holds the time of publication, as PostByAtomPub sets it.
    // For others it stays empty and BuildAtomEntry leaves it out.
    if (now.scheduled) fields.updated = now.updated;

    ctx.Step(serviceName + "の記事を更新しています（AtomPub）…");
    Prepare(request, "PUT", editAddress, args);
    request.SetRequestHeader("Content-Type", "application/atom+xml;type=entry;charset=utf-8");
    request.Send(BuildAtomEntry(fields));
    const long status = request.Status();
    if (status != 200 && status != 204) Refused(status, serviceName, editAddress, "更新", "update");
    Published published;
    published.editAddress = editAddress;
    // A 204 has no body to read a link from, and a 200 may lack one; either way the address read
    // before the PUT is used.
    published.address = status == 200 ? AlternateLink(request.ResponseText()) : std::string();
    if (published.address.empty()) published.address = now.alternate;
    return published;
}

void DeleteAtomPubEntry(const RunContext& ctx, const std::string& serviceName, const std::string& editAddress,
                        const PublisherArgs& args) {
    HttpRequest request(ctx);
    ctx.Step(serviceName + "の記事を削除しています（AtomPub）…");
    Prepare(request, "DELETE", editAddress, args);
    request.Send();
    const long status = request.Status();
    // An article that is already gone is an error, not a success: 404 and 410 make Refused throw
    // ArticleGone.
    if (status != 200 && status != 204) Refused(status, serviceName, editAddress, "削除", "delete");
}

}  // namespace velkarin
