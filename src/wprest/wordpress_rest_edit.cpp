/*
 * Edits an existing WordPress post or moves it to the trash, each with one request to the post's
 * own REST route. Both entry points derive that route from the blog address and a checked post ID,
 * send the request with the login attached, and pass status and body to a matching reader. The
 * readers do no network work: they accept only HTTP 200 with JSON carrying the requested ID, and
 * throw for anything else. An update with a category first runs the category search through the
 * same request object.
 */
#include "wprest/wordpress_rest_edit.h"

#include <nlohmann/json.hpp>

#include "net/http_request.h"
#include "net/json_text.h"
#include "net/url.h"
#include "platform/error.h"
#include "platform/text.h"
#include "wprest/wordpress_rest.h"

namespace velkarin {

namespace {

using nlohmann::json;

// Runs before every Send, since an update may already have used this request object for category
// pages; method, address and headers are set anew each time.
void Prepare(HttpRequest& request, const std::string& method, const std::string& url, const PublisherArgs& args) {
    request.Open(method, url);
    request.SetRequestHeader("Accept", "application/json");
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
}

// The post route of `postId`, which must be a number: it becomes part of the address.
std::string PostRoute(const std::string& postId) {
    // Digits only, so an ID such as "12?force=true" cannot add a parameter to the address.
    if (postId.empty() || postId.find_first_not_of("0123456789") != std::string::npos) {
        throw VelkarinError("記事 ID「" + postId + "」は WordPress の記事 ID ではありません。", "post-id");
    }
    return "wp/v2/posts/" + postId;
}

// A missing, null or non-string member gives "". The contains test must come first: operator[] on
// a const json with an absent key is undefined behaviour.
std::string StringField(const json& object, const char* name) {
    return object.is_object() && object.contains(name) && object[name].is_string() ? object[name].get<std::string>()
                                                                                   : std::string();
}

// Why a 200 answer to the edit of `postId` is not that post; empty when it is.
std::string NotThePost(const json& answer, const std::string& postId) {
    if (!answer.is_object() || answer.empty()) return "応答が空か、記事の JSON ではありません";
    if (!answer.contains("id") || !answer["id"].is_number_integer()) return "応答に記事 ID がありません";
    const std::string id = std::to_string(answer["id"].get<long>());
    // Compared as text, so postId must be in the plain form std::to_string gives: "7" matches an
    // id of 7, "007" does not.
    if (id != postId) return "応答は別の記事（ID " + id + "）のものです";
    return {};
}

// A 200 that does not describe the edited post: the edit may or may not have happened.
VelkarinError NotThePostError(const std::string& host, const std::string& what, const std::string& postId,
                              const std::string& why, std::string step) {
    return VelkarinError(host + " は記事（ID " + postId + "）の" + what + "に HTTP 200 で応えましたが、" + why +
                             "。記事がどうなったか、ブログの管理画面で確かめてください。",
                         std::move(step));
}

}  // namespace

Published ReadUpdateAnswer(long status, const std::string& answerText, const std::string& host,
                           const std::string& postId) {
    const json answer = ParseJsonAnswer(answerText);
    if (status != 200) throw RestError(status, answer, host, "記事（ID " + postId + "）の更新", "update");
    if (const std::string why = NotThePost(answer, postId); !why.empty()) {
        throw NotThePostError(host, "更新", postId, why, "update");
    }
    Published published;
    published.postId = postId;
    const std::string link = StringField(answer, "link");
    // A link that is no web address leaves the address unset; the update still counts as done.
    if (IsWebAddress(link)) published.address = link;
    return published;
}

void ReadDeleteAnswer(long status, const std::string& answerText, const std::string& host, const std::string& postId) {
    const json answer = ParseJsonAnswer(answerText);
    if (status != 200) throw RestError(status, answer, host, "記事（ID " + postId + "）の削除", "delete");
    if (const std::string why = NotThePost(answer, postId); !why.empty()) {
        throw NotThePostError(host, "削除", postId, why, "delete");
    }
    const std::string state = StringField(answer, "status");
    // A matching ID is not enough: {"id":12,"status":"draft"} for post 12 still throws, quoting
    // "draft".
    if (state != "trash") {
        throw NotThePostError(
            host, "削除", postId,
            "記事はゴミ箱に移っていません（状態: " + QuotedServerText(state.empty() ? "不明" : state) + "）", "delete");
    }
}

Published UpdateByWordPressRest(const RunContext& ctx, const PublisherArgs& args, const std::string& postId) {
    const RestRoot root = FindRestRoot(args.blogUrl);
    const std::string host = HostOf(args.blogUrl);
    // Built before any request, so a malformed ID throws with nothing sent, not even the category
    // search.
    const std::string route = PostRoute(postId);
    HttpRequest request(ctx);
    json change = {{"title", args.articleTitle}, {"content", args.body}};
    // With no category the key is left out, and the request says nothing about the post's
    // categories.
    if (!args.category.empty()) {
        change["categories"] =
            json::array({FindRestCategoryId(ctx, request, root, args, "記事（ID " + postId + "）は変えていません。")});
    }
    ctx.Step("記事を更新しています（REST API）…");
    Prepare(request, "POST", RestUrl(root, route), args);
    request.SetRequestHeader("Content-Type", "application/json; charset=utf-8");
    // The replace handler turns invalid UTF-8 in the title or body into U+FFFD; the default
    // handler would throw a json exception instead.
    request.Send(change.dump(-1, ' ', false, json::error_handler_t::replace));
    return ReadUpdateAnswer(request.Status(), request.ResponseText(), host, postId);
}

void DeleteByWordPressRest(const RunContext& ctx, const PublisherArgs& args, const std::string& postId) {
    const RestRoot root = FindRestRoot(args.blogUrl);
    const std::string route = PostRoute(postId);
    HttpRequest request(ctx);
    ctx.Step("記事をゴミ箱に移しています（REST API）…");
    Prepare(request, "DELETE", RestUrl(root, route), args);
    request.Send();
    ReadDeleteAnswer(request.Status(), request.ResponseText(), HostOf(args.blogUrl), postId);
}

}  // namespace velkarin
