#include "wprest/wordpress_rest_edit.h"

#include <nlohmann/json.hpp>

#include "net/http_request.h"
#include "net/json_text.h"
#include "net/url.h"
#include "platform/error.h"
#include "wprest/wordpress_rest.h"

namespace velkarin {

namespace {

using nlohmann::json;

void Prepare(HttpRequest& request, const std::string& method, const std::string& url, const PublisherArgs& args) {
    request.Open(method, url);
    request.SetRequestHeader("Accept", "application/json");
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
}

// The post route of `postId`, which must be a number: it becomes part of the address.
std::string PostRoute(const std::string& postId) {
    if (postId.empty() || postId.find_first_not_of("0123456789") != std::string::npos) {
        throw VelkarinError("記事 ID「" + postId + "」は WordPress の記事 ID ではありません。", "post-id");
    }
    return "wp/v2/posts/" + postId;
}

std::string StringField(const json& object, const char* name) {
    return object.is_object() && object.contains(name) && object[name].is_string() ? object[name].get<std::string>()
                                                                                   : std::string();
}

}  // namespace

Published UpdateByWordPressRest(const RunContext& ctx, const PublisherArgs& args, const std::string& postId) {
    const RestRoot root = FindRestRoot(args.blogUrl);
    const std::string host = HostOf(args.blogUrl);
    const std::string route = PostRoute(postId);
    HttpRequest request(ctx);
    json change = {{"title", args.articleTitle}, {"content", args.body}};
    if (!args.category.empty()) {
        change["categories"] =
            json::array({FindRestCategoryId(ctx, request, root, args, "記事（ID " + postId + "）は変えていません。")});
    }
    ctx.Step("記事を更新しています（REST API）…");
    Prepare(request, "POST", RestUrl(root, route), args);
    request.SetRequestHeader("Content-Type", "application/json; charset=utf-8");
    request.Send(change.dump(-1, ' ', false, json::error_handler_t::replace));
    const std::string text = request.ResponseText();
    const json answer = ParseJsonAnswer(text);
    if (request.Status() != 200 || !answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer() ||
        std::to_string(answer["id"].get<long>()) != postId) {
        throw RestError(request.Status(), text, host, "記事（ID " + postId + "）の更新", "update");
    }
    Published published;
    published.postId = postId;
    const std::string link = StringField(answer, "link");
    if (IsWebAddress(link)) published.address = link;
    return published;
}

void DeleteByWordPressRest(const RunContext& ctx, const PublisherArgs& args, const std::string& postId) {
    const RestRoot root = FindRestRoot(args.blogUrl);
    const std::string route = PostRoute(postId);
    HttpRequest request(ctx);
    ctx.Step("記事をゴミ箱に移しています（REST API）…");
    Prepare(request, "DELETE", RestUrl(root, route), args);
    request.Send();
    const std::string text = request.ResponseText();
    const json answer = ParseJsonAnswer(text);
    if (request.Status() != 200 || StringField(answer, "status") != "trash") {
        throw RestError(request.Status(), text, HostOf(args.blogUrl), "記事（ID " + postId + "）の削除", "delete");
    }
}

}  // namespace velkarin
