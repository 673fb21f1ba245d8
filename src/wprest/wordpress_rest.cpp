#include "wprest/wordpress_rest.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "net/http_request.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "wprest/media_upload.h"

namespace velkarin {

namespace {

using nlohmann::json;

// A bogus X-WP-TotalPages must not keep the lookup going for ever: 100 pages of 100 categories.
constexpr long kMaxCategoryPages = 100;
// Enough of an answer's own message to recognise it, not a whole page.
constexpr std::size_t kMaxQuotedMessage = 300;

const char kNotRestRoot[] =
    "REST API のルートではありません（this is not a REST root — check the address）。"
    "ブログのアドレスに …/wp-json/ か …/index.php?rest_route=/ を入力してください。";

// WordPress stores a term's name with "&", "<" and ">" escaped and searches the stored text, so
// the search goes in that form; the exact comparison afterwards is on the decoded name.
std::string StoredTermForm(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}

std::string Quoted(const std::string& message) {
    std::string s = SanitizeUtf8(message);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    if (Utf8Length(s) <= kMaxQuotedMessage) return s;
    std::u32string u = Utf8ToUtf32(s);
    u.resize(kMaxQuotedMessage);
    return Utf32ToUtf8(u) + "…";
}

json ParseJson(const std::string& text) { return json::parse(text, nullptr, false); }

void Prepare(HttpRequest& request, const std::string& method, const std::string& url, const PublisherArgs& args) {
    request.Open(method, url);
    request.SetRequestHeader("Accept", "application/json");
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
}

}  // namespace

RestRoot FindRestRoot(const std::string& address) {
    RestRoot root;
    if (auto at = address.find("rest_route="); at != std::string::npos) {
        root.prefix = address.substr(0, at + 11) + "/";
        root.inQuery = true;
        return root;
    }
    if (auto at = address.find("/wp-json"); at != std::string::npos) {
        root.prefix = address.substr(0, at + 8) + "/";
        return root;
    }
    throw VelkarinError(std::string(kNotRestRoot), "rest");
}

std::string RestUrl(const RestRoot& root, const std::string& route, const std::string& query) {
    std::string url = root.prefix + route;
    if (!query.empty()) url += (root.inQuery ? "&" : "?") + query;
    return url;
}

std::string RestErrorMessage(long status, const std::string& answerText, const std::string& host,
                             const std::string& what) {
    const json answer = ParseJson(answerText);
    std::string code, message;
    if (answer.is_object()) {
        if (answer.contains("code") && answer["code"].is_string()) code = answer["code"].get<std::string>();
        if (answer.contains("message") && answer["message"].is_string()) message = answer["message"].get<std::string>();
    }
    const std::string head = host + " の" + what + "に失敗しました: ";
    const std::string quoted = message.empty() ? std::string() : "「" + Quoted(message) + "」";
    const std::string tail = quoted + (code.empty() ? "" : "（" + Quoted(code) + "）");
    if (code == "rest_no_route" || (code.empty() && (status == 404 || status < 400))) {
        return head + kNotRestRoot;
    }
    if (code == "incorrect_password" || code == "invalid_username" || code == "invalid_email") {
        return head + "ユーザー名かアプリケーションパスワードが違います。" + tail;
    }
    if (code == "application_passwords_disabled" || code == "application_passwords_disabled_for_user") {
        return head + "このブログではアプリケーションパスワードが使えません。" + tail;
    }
    if (status == 401) {
        // WordPress answers a wrong application password on a create with "not allowed as this
        // user", and ignores any over plain HTTP outside a local environment: the request then
        // arrives as nobody's.
        return head +
               "ログインできませんでした。ユーザー名とアプリケーションパスワードを確かめてください"
               "（アプリケーションパスワードは HTTPS のアドレスでのみ使えます）。" +
               tail;
    }
    if (status == 403) {
        return head + "このユーザーにはその操作が許されていません。" + tail;
    }
    return head + "HTTP " + std::to_string(status) + (tail.empty() ? "" : " " + tail);
}

Published PostByWordPressRest(const RunContext& ctx, const PublisherArgs& args) {
    const RestRoot root = FindRestRoot(args.blogUrl);
    const std::string host = HostOf(args.blogUrl);
    HttpRequest request(ctx);

    // The category first: a missing one must leave nothing behind on the blog.
    ctx.Step("カテゴリーを探しています（REST API）…");
    long categoryId = -1;
    long totalPages = 1;
    for (long page = 1; page <= totalPages && page <= kMaxCategoryPages && categoryId < 0; ++page) {
        Prepare(request, "GET",
                RestUrl(root, "wp/v2/categories",
                        "search=" + EncodeQueryValue(StoredTermForm(args.category)) +
                            "&per_page=100&page=" + std::to_string(page)),
                args);
        request.Send();
        const std::string text = request.ResponseText();
        const json list = ParseJson(text);
        if (request.Status() != 200 || !list.is_array()) {
            throw VelkarinError(RestErrorMessage(request.Status(), text, host, "カテゴリーの検索"), "category");
        }
        for (const json& term : list) {
            if (!term.is_object() || !term.contains("id") || !term["id"].is_number_integer() ||
                !term.contains("name") || !term["name"].is_string()) {
                continue;
            }
            if (DecodeHtmlEntities(term["name"].get<std::string>()) == args.category) {
                categoryId = term["id"].get<long>();
                break;
            }
        }
        const std::string pages = request.ResponseHeader("X-WP-TotalPages");
        if (!pages.empty()) totalPages = std::strtol(pages.c_str(), nullptr, 10);
    }
    if (categoryId < 0) {
        throw VelkarinError(
            "カテゴリー「" + args.category + "」がブログ（" + host + "）にありません。記事は作成していません。",
            "category");
    }

    ctx.Step("記事を公開しています（REST API）…");
    const json post = {{"title", args.articleTitle},
                       {"content", args.body},
                       {"status", "publish"},
                       {"categories", json::array({categoryId})}};
    Prepare(request, "POST", RestUrl(root, "wp/v2/posts"), args);
    request.SetRequestHeader("Content-Type", "application/json; charset=utf-8");
    request.Send(post.dump(-1, ' ', false, json::error_handler_t::replace));
    const std::string text = request.ResponseText();
    const json created = ParseJson(text);
    const long status = request.Status();
    if ((status != 200 && status != 201) || !created.is_object() || !created.contains("id") ||
        !created["id"].is_number_integer()) {
        throw VelkarinError(RestErrorMessage(status, text, host, "記事の作成"), "publish");
    }
    Published published;
    published.postId = std::to_string(created["id"].get<long>());
    const std::string state =
        created.contains("status") && created["status"].is_string() ? created["status"].get<std::string>() : "";
    if (state != "publish") {
        throw VelkarinError(
            host + " は記事（ID " + published.postId +
                "）を作成しましたが、公開されていません（状態: " + Quoted(state.empty() ? "不明" : state) + "）。",
            "publish");
    }
    if (created.contains("link") && created["link"].is_string()) {
        const std::string link = created["link"].get<std::string>();
        if (IsWebAddress(link)) published.address = link;
    }
    return published;
}

namespace {
bool TakesRestAddress(const std::string& blogUrl, const Settings&) {
    return blogUrl.find("/wp-json") != std::string::npos || blogUrl.find("rest_route=") != std::string::npos;
}
}  // namespace

const BlogService& WordPressRestService() {
    static const BlogService row{"wordpress-rest",
                                 "WordPress (REST API)",
                                 TakesRestAddress,
                                 PostByWordPressRest,
                                 {.learnsArticle = true,
                                  .categoriesByName = true,
                                  .fetchesCategories = false,
                                  .drafts = true,
                                  .scheduling = true,
                                  .update = true,
                                  .remove = true,
                                  .mediaUpload = true},
                                 false,
                                 UploadPictureByWordPressRest};
    return row;
}

}  // namespace velkarin
