/*
 * Changes or deletes an article that is already on a blog, addressed by its post ID. An edit runs
 * up to three calls in a fixed order over one request object: find the category's ID, replace
 * title and body, then set the category. The order decides what a failure leaves behind: before
 * the second call the article is untouched, after it the new text stays. A deletion is a single
 * call.
 */
#include "xmlrpc/xmlrpc_edit.h"

#include "net/http_request.h"
#include "net/url.h"
#include "platform/error.h"
#include "platform/text.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {

namespace {

const char kStart[] = "<?xml version=\"1.0\"?><methodCall><methodName>";

std::string StringParam(const std::string& value) {
    return "<param><value><string>" + EscapeMarkup(value) + "</string></value></param>";
}

std::string BooleanParam(bool value) {
    return std::string("<param><value><boolean>") + (value ? "1" : "0") + "</boolean></value></param>";
}

// Faults have already thrown inside XmlRpcCall; this catches a normal answer whose value is a
// refusal. Only "0" and "false" count as one, so `<boolean>0</boolean>` throws, while "1", a post
// ID or an empty value passes.
void RequireTrue(const XmlRpcAnswer& answer, const std::string& blogUrl, const std::string& method) {
    if (answer.scalar != "0" && answer.scalar != "false") return;
    throw VelkarinError(HostOf(blogUrl) + " の " + method + " が false を返しました。", method);
}

}  // namespace

// The title is escaped, but the body travels as CDATA, split wherever it holds the end mark:
// `a]]>b` becomes `<![CDATA[a]]]]><![CDATA[>b]]>`. No date members are sent, unlike in the newPost
// request.
std::string BuildEditPostRequest(const std::string& postId, const std::string& loginId, const std::string& password,
                                 const std::string& articleTitle, const std::string& postedBody, bool publish) {
    return std::string(kStart) + "metaWeblog.editPost</methodName><params>" + StringParam(postId) +
           StringParam(loginId) + StringParam(password) + "<param><value><struct>" +
           "<member><name>title</name><value><string>" + EscapeMarkup(articleTitle) + "</string></value></member>" +
           "<member><name>description</name><value><string>" + XmlRpcBodyValue(postedBody) +
           "</string></value></member></struct></value></param>" + BooleanParam(publish) + "</params></methodCall>";
}

// The post ID is the second parameter here, after an empty first one, whereas editPost takes it
// first.
std::string BuildDeletePostRequest(const std::string& postId, const std::string& loginId, const std::string& password) {
    return std::string(kStart) + "blogger.deletePost</methodName><params>" + StringParam("") + StringParam(postId) +
           StringParam(loginId) + StringParam(password) + BooleanParam(true) + "</params></methodCall>";
}

Published EditByXmlRpc(const RunContext& ctx, const PublisherArgs& args, const std::string& postId, bool publish) {
    HttpRequest request(ctx);
    std::string categoryId;
    if (!args.category.empty()) {
        // Looked up before the edit: a category the blog lacks must leave the article as it was.
        ctx.Step("カテゴリ一覧を取得しています（mt.getCategoryList）…");
        XmlRpcAnswer list = XmlRpcCall(request, args.blogUrl, "mt.getCategoryList",
                                       BuildGetCategoryListRequest(args.loginId, args.password));
        bool found = false;
        // The match is exact and the first hit wins. Names were entity-decoded when the answer was
        // parsed, so a blog's `A&amp;B` is found as `A&B`.
        for (const BlogCategory& c : list.categories) {
            if (c.name == args.category) {
                categoryId = c.id;
                found = true;
                break;
            }
        }
        if (!found) {
            throw VelkarinError(
                "カテゴリー「" + args.category + "」がブログにありません。記事（ID " + postId + "）は変えていません。",
                "category");
        }
    }
    ctx.Step("記事を更新しています（metaWeblog.editPost）…");
    RequireTrue(
        XmlRpcCall(request, args.blogUrl, "metaWeblog.editPost",
                   BuildEditPostRequest(postId, args.loginId, args.password, args.articleTitle, args.body, publish)),
        args.blogUrl, "metaWeblog.editPost");
    // Without a category in `args` the ID is still empty, and no category call is made.
    if (!categoryId.empty()) {
        ctx.Step("カテゴリーを設定しています（mt.setPostCategories）…");
        try {
            RequireTrue(XmlRpcCall(request, args.blogUrl, "mt.setPostCategories",
                                   BuildSetPostCategoriesRequest(postId, args.loginId, args.password, categoryId)),
                        args.blogUrl, "mt.setPostCategories");
        } catch (const Cancelled&) {
            // Handled ahead of VelkarinError so that a cancel reaches the caller as a cancel, not
            // as an ordinary failure.
            throw;
        } catch (const VelkarinError& e) {
            // The edit has already gone through, so the message adds that the body was updated;
            // failure kind and step stay those of the category call.
            throw VelkarinError(e.failure(), std::string(e.what()) + "記事（ID " + postId + "）の本文は更新済みです。",
                                e.step());
        }
    }
    // Only the post ID is filled in, as the article is not read back after an edit.
    Published published;
    published.postId = postId;
    return published;
}

void DeleteByXmlRpc(const RunContext& ctx, const PublisherArgs& args, const std::string& postId) {
    HttpRequest request(ctx);
    ctx.Step("記事を削除しています（blogger.deletePost）…");
    RequireTrue(XmlRpcCall(request, args.blogUrl, "blogger.deletePost",
                           BuildDeletePostRequest(postId, args.loginId, args.password)),
                args.blogUrl, "blogger.deletePost");
}

}  // namespace velkarin
