#include "xmlrpc/xmlrpc_publisher.h"

#include "net/url.h"
#include "platform/text.h"
#include "xmlrpc/category_list.h"
#include "xmlrpc/xmlrpc_edit.h"

#include <ctime>

#include "net/transfer_failure.h"
#include "net/xml_document.h"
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

XmlRpcAnswer XmlRpcCall(HttpRequest& request, const std::string& blogUrl, const std::string& method,
                        const std::string& requestText, std::string* responseText) {
    request.Open("POST", blogUrl);
    request.SetRequestHeader("User-Agent", "");
    request.Send(requestText);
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

Published PostByXmlRpc(const RunContext& ctx, const PublisherArgs& args) {
    HttpRequest request(ctx);

    // The category is looked up before the draft is made: a category the blog lacks then leaves
    // nothing behind on the blog.
    ctx.Step("カテゴリ一覧を取得しています（mt.getCategoryList）…");
    const XmlRpcAnswer list = XmlRpcCall(request, args.blogUrl, "mt.getCategoryList",
                                         BuildGetCategoryListRequest(args.loginId, args.password));
    std::string categoryId;
    bool found = false;
    for (const BlogCategory& c : list.categories) {
        if (c.name == args.category) {
            categoryId = c.id;
            found = true;
            break;
        }
    }
    if (!found) {
        throw VelkarinError("カテゴリー「" + args.category + "」がブログにありません。記事は作成していません。",
                            "category");
    }

    ctx.Step("記事を作成しています（metaWeblog.newPost）…");
    std::string newPostResponse;
    XmlRpcAnswer created;
    ctx.cancel.ThrowIfCancelled();
    try {
        created = XmlRpcCall(request, args.blogUrl, "metaWeblog.newPost",
                             BuildNewPostRequest(args.loginId, args.password, args.articleTitle, args.body,
                                                 args.mode == PostMode::Scheduled ? args.publishAt : 0),
                             &newPostResponse);
    } catch (const Cancelled&) {
        throw CancelledWhileCreating();
    }
    const std::string postId = created.scalar;
    if (postId.empty()) {
        throw VelkarinError(HostOf(args.blogUrl) + " の metaWeblog.newPost の応答に記事 ID がありません。",
                            "metaWeblog.newPost");
    }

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
        throw VelkarinError(e.failure(), std::string(e.what()) + draftNote, e.step());
    }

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
    Published published;
    published.postId = postId;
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
