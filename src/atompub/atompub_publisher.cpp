/*
 * Posts articles to the AtomPub blogs of the kBlogs table and reads the Atom entries they answer
 * with. A row ties a blog's key to its address test, its functions and its collection path, so
 * PostByAtomPub can serve them all from the row's data. It works out the collection, builds and
 * sends the entry, then sorts the answer by status. A repeated POST could make a second article,
 * so errors that may have followed creation are kept apart from plain refusals. Updates use the
 * same entry helpers.
 */
#include "atompub/atompub_publisher.h"

#include "atompub/atompub_edit.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "atompub/media_upload.h"
#include "net/http_date.h"
#include "net/http_request.h"
#include "net/transfer_failure.h"
#include "net/url.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/time_text.h"

namespace velkarin {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

pugi::xml_node FindAlternate(pugi::xml_node node) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (AtomLocalName(child.name()) == "link" && std::string(child.attribute("rel").value()) == "alternate") {
            return child;
        }
    }
    return {};
}

// Whether an answer is an Atom entry with a <link rel="alternate" href>.
bool CarriesAlternate(const std::string& answer) {
    pugi::xml_document doc;
    if (!doc.load_buffer(answer.data(), answer.size())) return false;
    pugi::xml_node entry = doc.document_element();
    // A missing link or href needs no check of its own: pugixml answers for an empty node with an
    // empty string.
    return AtomLocalName(entry.name()) == "entry" && *FindAlternate(entry).attribute("href").value() != '\0';
}

}  // namespace

// pugixml keeps prefixes in names and resolves no namespaces, so app:control and control must both
// give control. The name may be empty but not null; pugixml gives an empty name for a missing
// node, which then matches no element looked for.
std::string AtomLocalName(const char* name) {
    std::string n = name;
    auto colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

namespace {

// Hatena Blog documents its collection and API key; livedoor Blog's entry format beyond the Atom
// basics is not documented, so it gets the same entry. Hatena Blog can schedule an entry,
// livedoor Blog documents no such thing.
const AtomPubBlog kBlogs[] = {
    {{"hatena",
      "Hatena Blog (AtomPub)",
      [](const std::string& blogUrl, const Settings&) {
          // Only the end of the path counts: /me/blog/atom and /me/blog/atom/entry match,
          // /me/blog/atom/entry/12 does not.
          const std::string path = PathOf(blogUrl);
          return path.ends_with("/atom") || path.ends_with("/atom/entry");
      },
      [](const RunContext& ctx, const PublisherArgs& args) {
          // The row looks itself up again, so this key must equal the one the row starts with; an
          // unknown key would throw out_of_range at the moment of posting.
          return PostByAtomPub(ctx, AtomPubBlogOf("hatena"), args);
      },
      {.drafts = true, .scheduling = true, .update = true, .remove = true, .mediaUpload = true},
      [](const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article) {
          return UpdateAtomPubEntry(ctx, "はてなブログ", article.editAddress, args);
      },
      [](const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article) {
          DeleteAtomPubEntry(ctx, "はてなブログ", article.editAddress, args);
      },
      UploadPictureToHatenaFotolife},
     "はてなブログ",
     "API キー",
     "/atom/entry",
     "/entry"},
    {{"livedoor",
      "livedoor Blog (AtomPub)",
      [](const std::string& blogUrl, const Settings&) {
          // The text may stand anywhere in the path, so the blog's root and its collection both
          // match.
          return PathOf(blogUrl).find("/atompub/") != std::string::npos;
      },
      [](const RunContext& ctx, const PublisherArgs& args) {
          return PostByAtomPub(ctx, AtomPubBlogOf("livedoor"), args);
      },
      {.drafts = true, .scheduling = false, .update = true, .remove = true, .mediaUpload = true},
      [](const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article) {
          return UpdateAtomPubEntry(ctx, "ライブドアブログ", article.editAddress, args);
      },
      [](const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article) {
          DeleteAtomPubEntry(ctx, "ライブドアブログ", article.editAddress, args);
      },
      UploadPictureToLivedoor},
     "ライブドアブログ",
     "API キー",
     "/article",
     "/article",
     true},
};

}  // namespace

std::vector<BlogService> AtomPubBlogServices() {
    std::vector<BlogService> rows;
    for (const AtomPubBlog& blog : kBlogs) rows.push_back(blog.service);
    return rows;
}

// Gives a reference into the static table, so it stays valid after the call. An unknown key throws
// instead of falling back to some row.
const AtomPubBlog& AtomPubBlogOf(std::string_view key) {
    for (const AtomPubBlog& blog : kBlogs) {
        if (key == blog.service.key) return blog;
    }
    throw std::out_of_range("no AtomPub blog " + std::string(key));
}

std::string AtomPubCollection(const AtomPubBlog& info, const std::string& address) {
    std::string base = WithoutQuery(address);
    while (EndsWith(base, "/")) base.pop_back();
    // Takes the root or the collection itself. For livedoor, where both strings are /article,
    // /atompub/me becomes /atompub/me/article, and an address that already ends so stays as it is.
    // Trailing slashes have to be gone by now, or /article/ would fail the test and get a second
    // /article.
    return EndsWith(PathOf(base), info.collectionEnd) ? base : base + info.rootToCollection;
}

// The text of each field goes through EscapeMarkup, the body included: its HTML travels as escaped
// text inside the content element, not as child elements.
std::string BuildAtomEntry(const AtomEntryFields& f) {
    std::string entry =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:app=\"http://www.w3.org/2007/app\"";
    // The prefix has to be declared whenever the scheduled element below uses it, so both hang on
    // the same flag.
    if (f.scheduled) entry += " xmlns:hatenablog=\"http://www.hatena.ne.jp/info/xmlns#hatenablog\"";
    entry += ">\n  <title>" + EscapeMarkup(f.title) + "</title>\n  <author><name>" + EscapeMarkup(f.author) +
             "</name></author>\n";
    if (!f.updated.empty()) entry += "  <updated>" + EscapeMarkup(f.updated) + "</updated>\n";
    entry += "  <content type=\"text/html\">" + EscapeMarkup(f.body) + "</content>\n";
    for (const std::string& category : f.categories) {
        entry += "  <category term=\"" + EscapeMarkup(category) + "\" />\n";
    }
    entry += "  <app:control>\n";
    // A scheduled entry is written as a draft too: draft false with scheduled true gives yes in
    // both elements.
    entry += f.draft || f.scheduled ? "    <app:draft>yes</app:draft>\n" : "    <app:draft>no</app:draft>\n";
    if (f.scheduled) entry += "    <hatenablog:scheduled>yes</hatenablog:scheduled>\n";
    entry +=
        "  </app:control>\n"
        "</entry>\n";
    return entry;
}

std::string BuildAtomEntry(const std::string& author, const std::string& title, const std::string& body,
                           const std::string& category) {
    AtomEntryFields fields;
    fields.author = author;
    fields.title = title;
    fields.body = body;
    if (!category.empty()) fields.categories.push_back(category);
    return BuildAtomEntry(fields);
}

std::string EditAddressOf(const std::string& location, const std::string& entryXml, const std::string& collection) {
    // The Location header comes first. Only when it is missing or not a full web address is the
    // entry searched, and there the first edit link counts.
    std::string address = location;
    if (!IsWebAddress(address)) {
        address.clear();
        pugi::xml_document doc;
        if (doc.load_buffer(entryXml.data(), entryXml.size()) &&
            AtomLocalName(doc.document_element().name()) == "entry") {
            for (pugi::xml_node child : doc.document_element().children()) {
                if (AtomLocalName(child.name()) == "link" && std::string(child.attribute("rel").value()) == "edit") {
                    address = child.attribute("href").value();
                    break;
                }
            }
        }
    }
    // An empty result does not undo the post: the article counts as published, and only a later
    // update or deletion is refused, by Prepare.
    if (!IsWebAddress(address)) return {};
    // Scheme, host and port as the collection has them: the key goes nowhere else.
    const std::string origin = collection.substr(0, collection.size() - PathOf(collection).size());
    // The character after the origin matters. With blog.example as the host, blog.example:8080
    // begins with the same text, but a colon follows and not a slash, so the address is dropped.
    return address.compare(0, origin.size(), origin) == 0 &&
                   (address.size() == origin.size() || address[origin.size()] == '/')
               ? address
               : std::string();
}

AtomEntryAnswer ReadAtomEntryAnswer(const std::string& entryXml) {
    AtomEntryAnswer answer;
    pugi::xml_document doc;
    if (!doc.load_buffer(entryXml.data(), entryXml.size())) return answer;
    pugi::xml_node entry = doc.document_element();
    if (AtomLocalName(entry.name()) != "entry") return answer;
    // Kept apart from alternate so that PostByAtomPub can tell an unreadable answer, whose outcome
    // is unknown, from an entry without a usable link, which is a success with an empty address.
    answer.isEntry = true;
    const std::string href = FindAlternate(entry).attribute("href").value();
    if (IsWebAddress(href)) answer.alternate = href;
    return answer;
}

std::string AlternateLink(const std::string& entryXml) { return ReadAtomEntryAnswer(entryXml).alternate; }

// Codes below 400 arrive here too, such as a 302 by way of Refused, and are no HTTP error to
// classify. 403 is fixed to NotAllowed, which PostByAtomPub counts as a sure refusal.
Failure FailureOfAtomPubStatus(long status) {
    if (status < 400) return Failure::Other;
    if (status == 403) return Failure::NotAllowed;
    return FailureOfHttpStatus(status);
}

VelkarinError AtomPubError(long status, const std::string& host, const std::string& keyName, const std::string& detail,
                           std::string step, std::string_view advice) {
    const Failure failure = FailureOfAtomPubStatus(status);
    const std::string loginAdvice = "ログイン ID と" + keyName + "を確かめてください。";
    // advice is only a view, so loginAdvice has to be a named string that lives until PlainMessage
    // has used it. Advice given by the caller is kept.
    if (advice.empty() && failure == Failure::WrongLogin) advice = loginAdvice;
    return VelkarinError(failure, PlainMessage(failure, host, detail, advice), std::move(step));
}

Published PostByAtomPub(const RunContext& ctx, const AtomPubBlog& info, const PublisherArgs& args) {
    const std::string collection = AtomPubCollection(info, args.blogUrl);
    const std::string host = HostOf(collection);
    HttpRequest request(ctx);

    // Checked before anything is sent, so this refusal leaves nothing on the blog.
    if (args.mode == PostMode::Scheduled && !info.service.can.scheduling) {
        throw VelkarinError(
            std::string(info.name) + "は予約投稿を受け付けません（AtomPub で予約の方法が公開されていません）。",
            "schedule");
    }
    AtomEntryFields fields;
    fields.author = args.loginId;
    fields.title = args.articleTitle;
    fields.body = args.body;
    if (!args.category.empty()) fields.categories.push_back(args.category);
    fields.draft = args.mode == PostMode::Draft;
    if (args.mode == PostMode::Scheduled) {
        fields.scheduled = true;
        // The Z states UTC, so the time has to be converted: 18:30 in Tokyo is sent as 09:30.
        fields.updated = UtcText(args.publishAt, "%Y-%m-%dT%H:%M:%SZ");
    }
    ctx.Step(std::string(info.name) + "に記事を投稿しています（AtomPub）…");
    request.Open("POST", collection);
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
    request.SetRequestHeader("Content-Type", "application/atom+xml;type=entry;charset=utf-8");
    request.SetRequestHeader("Accept", "application/atom+xml");
    const std::string head = host + "（" + info.name + "）";
    const std::string checkTheBlog =
        "記事はおそらく作成されています。もう一度投稿する前に、ブログの管理画面で記事があるか確かめてください。";
    // Stands before the try, so a cancel that came earlier stays a plain Cancelled: nothing was
    // sent. One raised inside Send becomes CancelledWhileCreating, since the entry may be out
    // already.
    ctx.cancel.ThrowIfCancelled();
    try {
        request.Send(BuildAtomEntry(fields));
    } catch (const Cancelled&) {
        throw CancelledWhileCreating();
    } catch (const VelkarinError& e) {
        // Once the entry is out, the blog may have created it while its answer was lost.
        if (request.RequestSent()) {
            throw OutcomeUnknown(head + "に記事を送りましたが、応答を受け取れませんでした（" + std::string(e.what()) +
                                     "）。" + checkTheBlog,
                                 "publish");
        }
        // The entry was not sent, so the original error goes on unchanged, without the warning
        // that an article may exist.
        throw;
    }
    const long status = request.Status();
    const std::string account = std::string(info.name) + "、HTTP " + std::to_string(status);
    if (status == 404 || status == 405 || status == 410) {
        // The advice names the collection as worked out, since the user may have given only the
        // root.
        throw AtomPubError(status, host, info.keyName, account + "、AtomPub の投稿先がありません", "publish",
                           "ブログのアドレスに AtomPub のルート（" + collection + "）を確かめてください。");
    }
    // 429 and 503 turn the entry away unread; any other server error may have come after it was made.
    if (status == 429 || status == 503) {
        const VelkarinError e = AtomPubError(status, host, info.keyName, account, "publish", {});
        // A type of its own lets a caller tell this from other failures and wait. Retry-After may
        // hold seconds or a date, and a date needs the current time to become a wait.
        throw CreateRefusedBusy(e.failure(), e.what(), e.step(),
                                RetryAfterSeconds(request.ResponseHeader("Retry-After"), ctx.clock.Now()));
    }
    // Has to follow the branch for 429 and 503, or a 503 would be reported as an unknown outcome.
    // Codes such as 500, 502 and 504 remain.
    if (status >= 500) {
        const VelkarinError e = AtomPubError(status, host, info.keyName, account, "publish", {});
        throw OutcomeUnknown(e.failure(),
                             head + "に記事を送りましたが、サーバーがエラーを返しました（" + std::string(e.what()) +
                                 "）。" + checkTheBlog,
                             "publish");
    }
    if (status >= 400) {
        // Only a refused login or user says for sure that nothing was created.
        const Failure failure = FailureOfAtomPubStatus(status);
        const bool refused = failure == Failure::WrongLogin || failure == Failure::NotAllowed;
        // For a refusal the advice stays empty, which lets AtomPubError add its login advice when
        // the failure is WrongLogin.
        throw AtomPubError(
            status, host, info.keyName, account, "publish",
            refused ? std::string_view() : "記事が作成されたかどうか、ブログの管理画面で確かめてください。");
    }
    // livedoor Blog does not document its success status; its clients take a 200 that carries
    // the created entry's alternate link as created too.
    if (status == 200 && info.created200 && CarriesAlternate(request.ResponseText())) {
        Published published;
        published.address = AlternateLink(request.ResponseText());
        published.editAddress = EditAddressOf(request.ResponseHeader("Location"), request.ResponseText(), collection);
        return published;
    }
    // Reached by a 200 that did not pass the test above, by other codes such as 202, and by
    // redirects.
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
    published.editAddress = EditAddressOf(request.ResponseHeader("Location"), request.ResponseText(), collection);
    return published;
}

}  // namespace velkarin
