#include "wprest/wordpress_rest.h"

#include "net/url.h"
#include "platform/text.h"
#include "wprest/wordpress_rest_edit.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "net/http_date.h"
#include "net/http_request.h"
#include "net/json_text.h"
#include "net/transfer_failure.h"
#include "platform/category_cache.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/time_text.h"
#include "wprest/media_upload.h"

namespace velkarin {

namespace {

using nlohmann::json;

// A bogus X-WP-TotalPages must not keep the lookup going for ever: 100 pages of 100 categories.
constexpr long kMaxCategoryPages = 100;

const char kNotRestRoot[] =
    "REST API のルートではありません（this is not a REST root — check the address）。"
    "ブログのアドレスに …/wp-json/ か …/index.php?rest_route=/ を入力してください。";

std::string Quoted(const std::string& message) { return QuotedServerText(message); }

// A created post as WordPress gives it: an object whose "id" is a whole number.
bool IsCreatedPost(const json& doc) { return doc.is_object() && doc.contains("id") && doc["id"].is_number_integer(); }

// The message when the blog may hold the post and the program cannot tell.
std::string MaybeCreated(const std::string& host, const std::string& what) {
    return host + " に記事の作成を送りましたが、" + what +
           "。記事はおそらく作成されています。もう一度投稿する前に、ブログの管理画面で記事があるか確かめてください。";
}

void Prepare(HttpRequest& request, const std::string& method, const std::string& url, const PublisherArgs& args) {
    request.Open(method, url);
    request.SetRequestHeader("Accept", "application/json");
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
}

}  // namespace

std::string RestStatusOf(PostMode mode) {
    switch (mode) {
        case PostMode::Draft: return "draft";
        case PostMode::Scheduled: return "future";
        case PostMode::Publish: break;
    }
    return "publish";
}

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
    throw VelkarinError(Failure::NotAnEndpoint, PlainMessage(Failure::NotAnEndpoint, HostOf(address), "", kNotRestRoot),
                        "rest");
}

std::string RestUrl(const RestRoot& root, const std::string& route, const std::string& query) {
    std::string url = root.prefix + route;
    if (!query.empty()) url += (root.inQuery ? "&" : "?") + query;
    return url;
}

Failure FailureOfRestError(long status, const std::string& code) {
    // Deleted for good, or already in the trash: either way no longer an article of the blog.
    if (code == "rest_post_invalid_id" || code == "rest_already_trashed") return Failure::ArticleGone;
    if (code == "rest_no_route" || (code.empty() && (status == 404 || status < 400))) return Failure::NotAnEndpoint;
    // WordPress answers a wrong application password on a create with "not allowed as this user",
    // and ignores any over plain HTTP outside a local environment: the request then arrives as
    // nobody's. Either way the login did not hold.
    if (code == "incorrect_password" || code == "invalid_username" || code == "invalid_email" ||
        code == "application_passwords_disabled" || code == "application_passwords_disabled_for_user" ||
        status == 401) {
        return Failure::WrongLogin;
    }
    if (status == 403) return Failure::NotAllowed;
    // 501, but the blog is working: it just keeps no trash for posts.
    if (code == "rest_trash_not_supported") return Failure::Refused;
    if (status >= 500 || code.empty()) return FailureOfHttpStatus(status);
    return Failure::Refused;
}

VelkarinError RestError(long status, const std::string& answerText, const std::string& host, const std::string& what,
                        std::string step) {
    return RestError(status, ParseJsonAnswer(answerText), host, what, std::move(step));
}

VelkarinError RestError(long status, const nlohmann::json& answer, const std::string& host, const std::string& what,
                        std::string step) {
    std::string code, message;
    if (answer.is_object()) {
        if (answer.contains("code") && answer["code"].is_string()) code = answer["code"].get<std::string>();
        if (answer.contains("message") && answer["message"].is_string()) message = answer["message"].get<std::string>();
    }
    const Failure failure = FailureOfRestError(status, code);
    std::string_view advice;
    if (failure == Failure::NotAnEndpoint) {
        advice = kNotRestRoot;
    } else if (code == "application_passwords_disabled" || code == "application_passwords_disabled_for_user") {
        advice = "このブログではアプリケーションパスワードが使えません。";
    } else if (code == "incorrect_password" || code == "invalid_username" || code == "invalid_email") {
        advice = "ユーザー名とアプリケーションパスワードを確かめてください。";
    } else if (code == "rest_trash_not_supported") {
        advice =
            "このブログはゴミ箱を使わない設定のため、記事をゴミ箱に移せません。"
            "記事を消すには、ブログの管理画面で完全に削除してください。";
    } else if (failure == Failure::WrongLogin) {
        advice =
            "ユーザー名とアプリケーションパスワードを確かめてください"
            "（アプリケーションパスワードは HTTPS のアドレスでのみ使えます）。";
    }
    // The request that failed, then the server's own words.
    std::string detail = what + "、HTTP " + std::to_string(status);
    if (!message.empty()) detail += " 「" + Quoted(message) + "」";
    if (!code.empty()) detail += "（" + Quoted(code) + "）";
    return VelkarinError(failure, PlainMessage(failure, host, detail, advice), std::move(step));
}

long CategoryOnPage(long status, const std::string& answerText, const std::string& category, const std::string& host) {
    json list = ParseJsonAnswer(answerText);
    // PHP prints a notice or a warning before the JSON on many a site with debugging left on.
    if (status == 200 && !list.is_array()) {
        json found = FirstJsonArray(answerText);
        if (found.is_array()) list = std::move(found);
    }
    if (status != 200 || !list.is_array()) {
        throw RestError(status, list, host, "カテゴリーの検索", "category");
    }
    for (const json& term : list) {
        if (!term.is_object() || !term.contains("id") || !term["id"].is_number_integer() || !term.contains("name") ||
            !term["name"].is_string()) {
            continue;
        }
        if (DecodeHtmlEntities(term["name"].get<std::string>()) == category) return term["id"].get<long>();
    }
    return -1;
}

Published ReadCreateAnswer(long status, const std::string& answerText, const std::string& host,
                           const std::string& wanted) {
    json created = ParseJsonAnswer(answerText);
    if (status >= 200 && status < 300 && !IsCreatedPost(created)) {
        created = FirstJsonObject(answerText);
        if (!IsCreatedPost(created)) {
            throw OutcomeUnknown(
                MaybeCreated(host, "HTTP " + std::to_string(status) + " の応答が記事の JSON として読めませんでした"),
                "publish");
        }
    }
    if (status < 200 || status >= 300) {
        throw RestError(status, created, host, "記事の作成", "publish");
    }
    Published published;
    published.postId = std::to_string(created["id"].get<long>());
    const std::string state =
        created.contains("status") && created["status"].is_string() ? created["status"].get<std::string>() : "";
    // WordPress publishes at once a post whose time has nearly come: it is public now, with its ID.
    if (wanted == "future" && state == "publish") published.publishedAtOnce = true;
    if (created.contains("link") && created["link"].is_string()) {
        const std::string link = created["link"].get<std::string>();
        if (IsWebAddress(link)) published.address = link;
    }
    if (state != wanted && !published.publishedAtOnce) {
        const std::string shown = Quoted(state.empty() ? "不明" : state);
        throw CreatedUnpublished(
            (wanted == "publish" ? host + " は記事（ID " + published.postId +
                                       "）を作成しましたが、公開されていません（状態: " + shown + "）。"
                                 : host + " は記事（ID " + published.postId + "）を作成しましたが、求めた状態（" +
                                       wanted + "）になっていません（状態: " + shown + "）。") +
                "記事はその状態のままブログに残っています。ブログの管理画面で確かめてください。",
            "publish", published);
    }
    return published;
}

namespace {

// The ID of the category named exactly `category`, through every page of the search; -1 when the
// blog has none.
long SearchRestCategory(const RunContext& ctx, HttpRequest& request, const RestRoot& root, const PublisherArgs& args) {
    const std::string host = HostOf(args.blogUrl);
    ctx.Step("カテゴリーを探しています（REST API）…");
    long categoryId = -1;
    long totalPages = 1;
    for (long page = 1; page <= totalPages && page <= kMaxCategoryPages && categoryId < 0; ++page) {
        Prepare(request, "GET",
                RestUrl(root, "wp/v2/categories",
                        "search=" + EncodeQueryValue(EscapeElementText(args.category)) +
                            "&per_page=100&page=" + std::to_string(page)),
                args);
        request.Send();
        categoryId = CategoryOnPage(request.Status(), request.ResponseText(), args.category, host);
        const std::string pages = request.ResponseHeader("X-WP-TotalPages");
        if (!pages.empty()) totalPages = std::strtol(pages.c_str(), nullptr, 10);
    }
    return categoryId;
}

std::string MissingCategory(const PublisherArgs& args, const std::string& nothingDone) {
    return "カテゴリー「" + args.category + "」がブログ（" + HostOf(args.blogUrl) + "）にありません。" + nothingDone;
}

// Whether the create's answer shows the post in category `id`. WordPress makes the post without a
// category ID it has no term for, and says so only by leaving it out of "categories"; an answer
// without that member tells nothing and is taken at its word.
bool AnswerHasCategory(const std::string& answerText, long id) {
    json created = ParseJsonAnswer(answerText);
    if (!IsCreatedPost(created)) created = FirstJsonObject(answerText);
    if (!created.is_object() || !created.contains("categories") || !created["categories"].is_array()) return true;
    for (const json& c : created["categories"])
        if (c.is_number_integer() && c.get<long>() == id) return true;
    return false;
}

// Puts the post just made into category `id`, by its ID; a failure names the post, which stays on
// the blog without its category.
void SetRestCategory(const RunContext& ctx, HttpRequest& request, const RestRoot& root, const PublisherArgs& args,
                     const std::string& postId, long id) {
    const std::string host = HostOf(args.blogUrl);
    const std::string left = "記事（ID " + postId + "）はカテゴリーなしでブログに残っています。";
    ctx.Step("カテゴリーを設定しています（REST API）…");
    Prepare(request, "POST", RestUrl(root, "wp/v2/posts/" + postId), args);
    request.SetRequestHeader("Content-Type", "application/json; charset=utf-8");
    try {
        request.Send(json{{"categories", json::array({id})}}.dump());
    } catch (const VelkarinError& e) {
        throw VelkarinError(std::string(e.what()) + left, "category");
    }
    const json answer = ParseJsonAnswer(request.ResponseText());
    if (request.Status() < 200 || request.Status() >= 300) {
        const VelkarinError error = RestError(request.Status(), answer, host, "カテゴリーの設定", "category");
        throw VelkarinError(error.failure(), std::string(error.what()) + left, "category");
    }
    if (!AnswerHasCategory(request.ResponseText(), id)) {
        throw VelkarinError(MissingCategory(args, left), "category");
    }
}

}  // namespace

long FindRestCategoryId(const RunContext& ctx, HttpRequest& request, const RestRoot& root, const PublisherArgs& args,
                        const std::string& nothingDone) {
    const long categoryId = SearchRestCategory(ctx, request, root, args);
    if (categoryId < 0) throw VelkarinError(MissingCategory(args, nothingDone), "category");
    return categoryId;
}

Published PostByWordPressRest(const RunContext& ctx, const PublisherArgs& args) {
    const RestRoot root = FindRestRoot(args.blogUrl);
    const std::string host = HostOf(args.blogUrl);
    HttpRequest request(ctx);

    // The category first: a missing one must leave nothing behind on the blog. Its ID is kept for
    // the run and for later runs, so a later post to the blog is one request.
    const CategoryBlog blog{WordPressRestService().key, root.prefix, args.loginId};
    const CategoryCache::Lookup lookup{
        [&] {
            const long id = SearchRestCategory(ctx, request, root, args);
            return id < 0 ? CategoryIds{} : CategoryIds{{args.category, std::to_string(id)}};
        },
        false};
    long categoryId = -1;
    if (ctx.categories) {
        if (const auto id = ctx.categories->Find(blog, args.category, lookup, true))
            categoryId = std::strtol(id->c_str(), nullptr, 10);
    } else {
        categoryId = SearchRestCategory(ctx, request, root, args);
    }
    if (categoryId < 0) throw VelkarinError(MissingCategory(args, "記事は作成していません。"), "category");

    const std::string wanted = RestStatusOf(args.mode);
    ctx.Step(args.mode == PostMode::Draft       ? "下書きを保存しています（REST API）…"
             : args.mode == PostMode::Scheduled ? "予約投稿しています（REST API）…"
                                                : "記事を公開しています（REST API）…");
    json post = {{"title", args.articleTitle},
                 {"content", args.body},
                 {"status", wanted},
                 {"categories", json::array({categoryId})}};
    // date_gmt is the one date WordPress takes as UTC whatever the blog's time zone.
    if (args.mode == PostMode::Scheduled) post["date_gmt"] = UtcText(args.publishAt, "%Y-%m-%dT%H:%M:%S");
    Prepare(request, "POST", RestUrl(root, "wp/v2/posts"), args);
    request.SetRequestHeader("Content-Type", "application/json; charset=utf-8");
    ctx.cancel.ThrowIfCancelled();
    try {
        request.Send(post.dump(-1, ' ', false, json::error_handler_t::replace));
    } catch (const Cancelled&) {
        throw CancelledWhileCreating();
    } catch (const VelkarinError& e) {
        // Once the request is out, the blog may have created the post while its answer was lost.
        if (request.RequestSent())
            throw OutcomeUnknown(MaybeCreated(host, std::string("応答を受け取れませんでした（") + e.what() + "）"),
                                 "publish");
        throw;
    }
    const long status = request.Status();
    // 429 and 503 turn the request away unread; any other server error may have come after the
    // post was made.
    if (status == 429 || status == 503) {
        const VelkarinError e = RestError(status, request.ResponseText(), host, "記事の作成", "publish");
        throw CreateRefusedBusy(e.failure(), e.what(), e.step(),
                                RetryAfterSeconds(request.ResponseHeader("Retry-After"), ctx.clock.Now()));
    }
    if (status >= 500) {
        const VelkarinError e = RestError(status, request.ResponseText(), host, "記事の作成", "publish");
        // A login the blog refuses (501 application_passwords_disabled) made nothing.
        if (e.failure() == Failure::WrongLogin || e.failure() == Failure::NotAllowed) throw e;
        throw OutcomeUnknown(e.failure(),
                             MaybeCreated(host, "サーバーがエラーを返しました（" + std::string(e.what()) + "）"),
                             "publish");
    }
    const std::string answerText = request.ResponseText();
    Published published = ReadCreateAnswer(status, answerText, host, wanted);
    if (AnswerHasCategory(answerText, categoryId)) return published;

    // The post is made, without the category: the ID was out of date (the category deleted, or
    // deleted and made again). The category is looked up once more and set on this post; a second
    // post is never made.
    // Whatever fails from here fails with the post made: it is never sent again.
    try {
        std::optional<std::string> fresh;
        const std::string left = "記事（ID " + published.postId + "）はカテゴリーなしでブログに残っています。";
        try {
            fresh = ctx.categories ? ctx.categories->LookUpAgain(blog, args.category, lookup, true)
                                   : std::optional<std::string>();
            if (!ctx.categories) {
                const long id = SearchRestCategory(ctx, request, root, args);
                if (id >= 0) fresh = std::to_string(id);
            }
        } catch (const Cancelled&) {
            throw;
        } catch (const VelkarinError& e) {
            throw VelkarinError(e.failure(), std::string(e.what()) + left, "category");
        }
        if (!fresh) throw VelkarinError(MissingCategory(args, left), "category");
        SetRestCategory(ctx, request, root, args, published.postId, std::strtol(fresh->c_str(), nullptr, 10));
    } catch (const Cancelled&) {
        throw;
    } catch (const VelkarinError& e) {
        throw PostMadeError(e.failure(), e.what(), "category", published.postId);
    }
    return published;
}

namespace {
bool TakesRestAddress(const std::string& blogUrl, const Settings&) {
    return blogUrl.find("/wp-json") != std::string::npos || blogUrl.find("rest_route=") != std::string::npos;
}
}  // namespace

const BlogService& WordPressRestService() {
    static const BlogService row{
        "wordpress-rest",
        "WordPress (REST API)",
        TakesRestAddress,
        PostByWordPressRest,
        {.drafts = true, .scheduling = true, .update = true, .remove = true, .mediaUpload = true},
        [](const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article) {
            return UpdateByWordPressRest(ctx, args, article.postId);
        },
        [](const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article) {
            DeleteByWordPressRest(ctx, args, article.postId);
        },
        UploadPictureByWordPressRest};
    return row;
}

}  // namespace velkarin
