#include "xmlrpc/xmlrpc_publisher.h"

#include "net/url.h"
#include "platform/text.h"
#include "xmlrpc/category_list.h"
#include "xmlrpc/xmlrpc_edit.h"

#include <ctime>

#include "net/http_date.h"
#include "net/transfer_failure.h"
#include "net/xml_document.h"
#include "platform/category_cache.h"
#include "platform/error.h"
#include "platform/text_file.h"
#include "platform/time_text.h"
#include "platform/work_files.h"
#include "xmlrpc/media_upload.h"
#include "xmlrpc/xmlrpc_failure.h"

namespace velkarin {

namespace {

const char kStart[] = "<?xml version=\"1.0\"?><methodCall><methodName>";
const char kMaskedPassword[] = "********";

std::string StringParam(const std::string& value) {
    return "<param><value><string>" + EscapeMarkup(value) + "</string></value></param>";
}

std::string Now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

// The text of an XML-RPC <value>: its scalar child's text, or its own text when untyped.
std::string ValueText(const XmlNode& value) { return value.Text(); }

// mt.setPostCategories answers a boolean, mt.publishPost a boolean or (WordPress) the post's ID;
// false means nothing was done.
void RequireNotFalse(const XmlRpcAnswer& answer, const std::string& blogUrl, const std::string& method) {
    if (answer.scalar != "0" && answer.scalar != "false") return;
    throw XmlRpcError(Failure::Refused, HostOf(blogUrl), method + " が false を返しました: \"" + answer.scalar + "\"",
                      method);
}

}  // namespace

std::string XmlRpcDateMembers(std::int64_t time) {
    if (time <= 0) return {};
    // WordPress reads date_created_gmt first; blogs that know only dateCreated read that one. Both
    // carry the zone, so neither is taken for the blog's local time.
    const std::string value =
        "<value><dateTime.iso8601>" + UtcText(time, "%Y%m%dT%H:%M:%SZ") + "</dateTime.iso8601></value>";
    return "<member><name>dateCreated</name>" + value + "</member><member><name>date_created_gmt</name>" + value +
           "</member>";
}

std::string DecodeCategoryName(const std::string& text) { return DecodeHtmlEntities(text); }

std::string XmlRpcBodyValue(const std::string& postedBody) {
    return "<![CDATA[" + ReplaceAll(postedBody, "]]>", "]]]]><![CDATA[>") + "]]>";
}

std::string BuildNewPostRequest(const std::string& loginId, const std::string& password,
                                const std::string& articleTitle, const std::string& postedBody,
                                std::int64_t publishAt) {
    return std::string(kStart) + "metaWeblog.newPost</methodName>" +
           "<params><param><value><string></string></value></param>" + StringParam(loginId) + StringParam(password) +
           "<param><value><struct>" + "<member><name>title</name><value><string>" + EscapeMarkup(articleTitle) +
           "</string></value></member>" + "<member><name>description</name><value><string>" +
           XmlRpcBodyValue(postedBody) + "</string></value></member>" + XmlRpcDateMembers(publishAt) +
           "</struct></value></param>" + "<param><value><boolean>0</boolean></value></param>" +
           "</params></methodCall>";
}

std::string BuildGetCategoryListRequest(const std::string& loginId, const std::string& password) {
    return std::string(kStart) + "mt.getCategoryList</methodName>" +
           "<params><param><value><string></string></value></param>" + StringParam(loginId) + StringParam(password) +
           "</params></methodCall>";
}

std::string BuildSetPostCategoriesRequest(const std::string& postId, const std::string& loginId,
                                          const std::string& password, const std::string& categoryId) {
    return std::string(kStart) + "mt.setPostCategories</methodName>" + "<params>" + StringParam(postId) +
           StringParam(loginId) + StringParam(password) + "<param><value><array><data><value><struct>" +
           "<member><name>categoryId</name><value><string>" + EscapeMarkup(categoryId) + "</string></value></member>" +
           "<member><name>isPrimary</name><value><boolean>1</boolean></value></member>" +
           "</struct></value></data></array></value></param>" + "</params></methodCall>";
}

std::string BuildPublishPostRequest(const std::string& postId, const std::string& loginId,
                                    const std::string& password) {
    return std::string(kStart) + "mt.publishPost</methodName>" + "<params>" + StringParam(postId) +
           StringParam(loginId) + StringParam(password) + "</params></methodCall>";
}

std::string BuildGetPostRequest(const std::string& postId, const std::string& loginId, const std::string& password) {
    return std::string(kStart) + "metaWeblog.getPost</methodName>" + "<params>" + StringParam(postId) +
           StringParam(loginId) + StringParam(password) + "</params></methodCall>";
}

std::string XmlRpcAnswer::Member(const std::string& name) const {
    for (const auto& [n, v] : members)
        if (n == name) return v;
    return {};
}

XmlRpcAnswer ParseXmlRpcAnswer(const std::string& responseText, const std::string& host, const std::string& method) {
    XmlDocument doc;
    if (!doc.LoadXml(responseText, "text/xml; charset=utf-8") || !doc.SelectSingleNode("/methodResponse")) {
        throw XmlRpcError(Failure::NotAnEndpoint, host, method + " の応答が XML-RPC の形式ではありません", method);
    }
    XmlRpcAnswer answer;
    if (XmlNode fault = doc.SelectSingleNode("/methodResponse/fault/value")) {
        answer.fault = true;
        for (const XmlNode& member : fault.SelectNodes("struct/member")) {
            std::string name = member.SelectSingleNode("name").Text();
            std::string value = ValueText(member.SelectSingleNode("value"));
            if (name == "faultString") answer.faultString = value;
            if (name == "faultCode") answer.faultCode = value;
        }
        return answer;
    }
    XmlNode value = doc.SelectSingleNode("/methodResponse/params/param/value");
    if (!value) {
        throw VelkarinError(host + " の " + method + " の応答に値がありません。", method);
    }
    answer.scalar = ValueText(value);
    for (const XmlNode& member : value.SelectNodes("struct/member")) {
        answer.members.emplace_back(member.SelectSingleNode("name").Text(),
                                    ValueText(member.SelectSingleNode("value")));
    }
    for (const XmlNode& st : value.SelectNodes(".//struct")) {
        BlogCategory cat;
        bool hasName = false;
        for (const XmlNode& member : st.SelectNodes("member")) {
            std::string name = member.SelectSingleNode("name").Text();
            std::string v = ValueText(member.SelectSingleNode("value"));
            if (name == "categoryId") cat.id = v;
            if (name == "categoryName") {
                cat.name = DecodeCategoryName(v);
                hasName = true;
            }
        }
        if (hasName) answer.categories.push_back(cat);
    }
    return answer;
}

namespace {

void SendXmlRpc(HttpRequest& request, const std::string& blogUrl, const std::string& requestText) {
    request.Open("POST", blogUrl);
    request.SetRequestHeader("User-Agent", "");
    request.Send(requestText);
}

XmlRpcAnswer ReadXmlRpc(const HttpRequest& request, const std::string& blogUrl, const std::string& method,
                        std::string* responseText) {
    const std::string host = HostOf(blogUrl);
    std::string text = request.ResponseText();
    if (responseText) *responseText = text;
    if (request.Status() >= 400) {
        // A fault may come with an error status too; quote it when there is one.
        std::string fault;
        try {
            XmlRpcAnswer a = ParseXmlRpcAnswer(text, host, method);
            if (a.fault) fault = a.faultString;
        } catch (const VelkarinError&) {
        }
        throw XmlRpcError(
            FailureOfHttpStatus(request.Status()), host,
            "HTTP " + std::to_string(request.Status()) + "、" + method + (fault.empty() ? std::string() : ": " + fault),
            method);
    }
    XmlRpcAnswer answer = ParseXmlRpcAnswer(text, host, method);
    if (answer.fault) {
        const std::string code = answer.faultCode.empty() ? std::string() : " (" + answer.faultCode + ")";
        throw XmlRpcError(FailureOfXmlRpcFault(answer.faultCode, answer.faultString), host,
                          method + ": " + answer.faultString + code, method);
    }
    return answer;
}

// Whether an answer is the blog's word that it did nothing: an error status or a fault.
bool SaysRefused(const HttpRequest& request, const std::string& text, const std::string& host) {
    if (request.Status() >= 400) return true;
    try {
        return ParseXmlRpcAnswer(text, host, "").fault;
    } catch (const VelkarinError&) {
        return false;
    }
}

const char kMaybeCreated[] =
    "記事はおそらく作成されています。もう一度投稿する前に、ブログの管理画面で記事があるか確かめてください。";

// metaWeblog.newPost. Only a refusal says that nothing was created: a request that went out and
// then lost its answer, or a success that cannot be read as a post ID, throws OutcomeUnknown, so
// the history keeps the attempt as perhaps posted.
std::string CreatePost(const RunContext& ctx, HttpRequest& request, const PublisherArgs& args,
                       std::string& newPostResponse) {
    const std::string host = HostOf(args.blogUrl);
    const std::string method = "metaWeblog.newPost";
    ctx.cancel.ThrowIfCancelled();
    try {
        SendXmlRpc(request, args.blogUrl,
                   BuildNewPostRequest(args.loginId, args.password, args.articleTitle, args.body,
                                       args.mode == PostMode::Scheduled ? args.publishAt : 0));
    } catch (const Cancelled&) {
        throw CancelledWhileCreating();
    } catch (const VelkarinError& e) {
        if (request.RequestSent())
            throw OutcomeUnknown(e.failure(),
                                 host + " に記事を送りましたが、応答を受け取れませんでした（" + std::string(e.what()) +
                                     "）。" + kMaybeCreated,
                                 "publish");
        throw;
    }
    std::string postId;
    try {
        postId = ReadXmlRpc(request, args.blogUrl, method, &newPostResponse).scalar;
    } catch (const VelkarinError& e) {
        const long status = request.Status();
        // 429 and 503 turn the request away unread; any other server error may have come after the
        // post was made.
        if (status == 429 || status == 503)
            throw CreateRefusedBusy(e.failure(), e.what(), e.step(),
                                    RetryAfterSeconds(request.ResponseHeader("Retry-After"), ctx.clock.Now()));
        if (status >= 500)
            throw OutcomeUnknown(e.failure(),
                                 host + " に記事を送りましたが、サーバーがエラーを返しました（" +
                                     std::string(e.what()) + "）。" + kMaybeCreated,
                                 "publish");
        if (SaysRefused(request, newPostResponse, host)) throw;
        throw OutcomeUnknown(
            e.failure(),
            host + " に記事を送りましたが、応答が読めませんでした（" + std::string(e.what()) + "）。" + kMaybeCreated,
            "publish");
    }
    if (postId.empty()) {
        throw OutcomeUnknown(host + " の " + method + " の応答に記事 ID がありません。" + kMaybeCreated, "publish");
    }
    return postId;
}

// The post as the blog keeps it, read back after it was published: its address and whether a
// scheduled post was kept back or published at once. A blog that does not answer (an old one
// without getPost, a lost connection, a cancel) leaves `published` with the post ID alone: the
// post itself is done.
void ReadBack(const RunContext& ctx, HttpRequest& request, const PublisherArgs& args, Published& published) {
    ctx.Step("公開された記事を確かめています（metaWeblog.getPost）…");
    XmlRpcAnswer post;
    try {
        SendXmlRpc(request, args.blogUrl, BuildGetPostRequest(published.postId, args.loginId, args.password));
        post = ReadXmlRpc(request, args.blogUrl, "metaWeblog.getPost", nullptr);
    } catch (const VelkarinError&) {
        return;
    }
    for (const char* name : {"link", "permaLink"}) {
        const std::string link = post.Member(name);
        if (IsWebAddress(link)) {
            published.address = link;
            break;
        }
    }
    // WordPress calls a post it keeps back for its date "publish" here; any other state (held for
    // review, left a draft) is an article that did not go out as asked.
    const std::string state = post.Member("post_status");
    if (!state.empty() && state != "publish" && state != "future") {
        throw CreatedUnpublished(HostOf(args.blogUrl) + " は記事（ID " + published.postId + "）を" +
                                     (args.mode == PostMode::Scheduled ? "予約投稿せず" : "公開せず") + "、状態「" +
                                     state +
                                     "」にしました。記事はその状態のままブログに残っています。"
                                     "ブログの管理画面で確かめてください。",
                                 "metaWeblog.getPost", published);
    }
    if (args.mode == PostMode::Scheduled && state == "publish") {
        // WordPress calls a post it keeps back "publish" in this answer too; it keeps back exactly
        // the posts dated after its own clock, which the answer's Date header gives.
        std::tm tm{};
        const std::string date = post.Member("date_created_gmt");
        const char* end = strptime(date.c_str(), "%Y%m%dT%H:%M:%S", &tm);
        const std::int64_t serverNow = request.ResponseDate();
        if (end && serverNow > 0 && static_cast<std::int64_t>(timegm(&tm)) <= serverNow)
            published.publishedAtOnce = true;
    }
}

}  // namespace

XmlRpcAnswer XmlRpcCall(HttpRequest& request, const std::string& blogUrl, const std::string& method,
                        const std::string& requestText, std::string* responseText) {
    SendXmlRpc(request, blogUrl, requestText);
    return ReadXmlRpc(request, blogUrl, method, responseText);
}

Published PostByXmlRpc(const RunContext& ctx, const PublisherArgs& args) {
    HttpRequest request(ctx);

    // The category is looked up before the draft is made: a category the blog lacks then leaves
    // nothing behind on the blog. A run asks each blog for its list once; WordPress ignores an ID it
    // does not have here without a word, so no ID is kept past the run.
    const CategoryCache::Lookup lookup{[&] {
                                           ctx.Step("カテゴリ一覧を取得しています（mt.getCategoryList）…");
                                           CategoryIds ids;
                                           const XmlRpcAnswer list =
                                               XmlRpcCall(request, args.blogUrl, "mt.getCategoryList",
                                                          BuildGetCategoryListRequest(args.loginId, args.password));
                                           for (const BlogCategory& c : list.categories) ids.emplace(c.name, c.id);
                                           return ids;
                                       },
                                       true};
    std::optional<std::string> found;
    if (ctx.categories) {
        found = ctx.categories->Find({XmlRpcService().key, args.blogUrl, args.loginId}, args.category, lookup);
    } else {
        const CategoryIds ids = lookup.ask();
        if (const auto it = ids.find(args.category); it != ids.end()) found = it->second;
    }
    if (!found) {
        throw VelkarinError("カテゴリー「" + args.category + "」がブログにありません。記事は作成していません。",
                            "category");
    }
    const std::string categoryId = *found;

    ctx.Step("記事を作成しています（metaWeblog.newPost）…");
    std::string newPostResponse;
    const std::string postId = CreatePost(ctx, request, args, newPostResponse);

    // From here on the blog holds a draft: every failure names it, so the user can find it
    // instead of posting the article a second time.
    const std::string draftNote = "記事（ID " + postId + "）は下書きのままブログに残っています。";
    try {
        ctx.Step("カテゴリーを設定しています（mt.setPostCategories）…");
        RequireNotFalse(XmlRpcCall(request, args.blogUrl, "mt.setPostCategories",
                                   BuildSetPostCategoriesRequest(postId, args.loginId, args.password, categoryId)),
                        args.blogUrl, "mt.setPostCategories");

        // A draft stays as newPost left it: unpublished, in its category.
        if (args.mode != PostMode::Draft) {
            ctx.Step("記事を公開しています（mt.publishPost）…");
            RequireNotFalse(XmlRpcCall(request, args.blogUrl, "mt.publishPost",
                                       BuildPublishPostRequest(postId, args.loginId, args.password)),
                            args.blogUrl, "mt.publishPost");
        }
    } catch (const Cancelled&) {
        throw Cancelled(draftNote);
    } catch (const VelkarinError& e) {
        throw PostMadeError(e.failure(), std::string(e.what()) + draftNote, e.step(), postId);
    }

    Published published;
    published.postId = postId;
    if (args.mode != PostMode::Draft) ReadBack(ctx, request, args, published);

    // The article is published now: a log that cannot be kept must not turn that into a failure,
    // or the user would post it again.
    const std::string separator = "★★★★★★★★★★" + Now();
    try {
        WriteTextLines(
            ctx.folder.File(work_files::kPostLog),
            {newPostResponse, separator, BuildPublishPostRequest(postId, args.loginId, kMaskedPassword), separator,
             postId, separator, BuildSetPostCategoriesRequest(postId, args.loginId, kMaskedPassword, categoryId),
             separator, categoryId});
    } catch (const std::exception& e) {
        ctx.Warning("記事（ID " + postId + "）は" +
                    (args.mode == PostMode::Draft ? "下書きとして保存しました" : "公開しました") +
                    "が、投稿ログ xxx.txt を書けませんでした: " + e.what());
    }
    return published;
}

namespace {
bool TakesXmlRpcAddress(const std::string& blogUrl, const Settings&) {
    const std::string path = PathOf(blogUrl);
    return path.ends_with("xmlrpc.php") || path.ends_with("/rpc");
}
}  // namespace

const BlogService& XmlRpcService() {
    static const BlogService row{
        "xmlrpc",
        "WordPress (XML-RPC)",
        TakesXmlRpcAddress,
        PostByXmlRpc,
        {.drafts = true, .scheduling = true, .update = true, .remove = true, .mediaUpload = true},
        [](const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article) {
            return EditByXmlRpc(ctx, args, article.postId, !article.draft);
        },
        [](const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article) {
            DeleteByXmlRpc(ctx, args, article.postId);
        },
        UploadPictureByXmlRpc,
        GetCategoryList};
    return row;
}

}  // namespace velkarin
