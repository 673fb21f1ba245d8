#pragma once
// Publishing to WordPress through its REST API with an application password: the category is
// looked up by its exact name before anything is created, then one request creates the post
// published and in that category.
#include <nlohmann/json.hpp>

#include <string>

#include "net/http_request.h"
#include "platform/blog_service.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/published.h"
#include "platform/publisher_args.h"

namespace velkarin {

// Where the routes of a blog's REST API hang. Two forms exist: the path form "…/wp-json/" (the
// route follows the root) and the query form "…/index.php?rest_route=/" (the route goes inside
// rest_route, other parameters follow with "&").
struct RestRoot {
    std::string prefix;  // "http://host/wp-json/" or "http://host/index.php?rest_route=/"
    bool inQuery = false;
};

// The root of an address holding "/wp-json" or "rest_route="; throws VelkarinError otherwise.
RestRoot FindRestRoot(const std::string& address);

// The address of `route` ("wp/v2/posts") under the root, with `query` ("a=1&b=2", may be empty).
std::string RestUrl(const RestRoot& root, const std::string& route, const std::string& query = {});

// The failure behind a REST answer that is not what was asked for: its HTTP status and the "code"
// of WordPress's error JSON (empty when the answer has none).
Failure FailureOfRestError(long status, const std::string& code);

// The error for such an answer: WordPress's error JSON ({"code","message","data":{"status"}}) or
// anything else. The common sentence of its failure, the REST API's own advice (an application
// password, the REST root), then `what` (the request, "カテゴリーの検索"), the status and the server's words.
VelkarinError RestError(long status, const std::string& answerText, const std::string& host, const std::string& what,
                        std::string step);
// The same for an answer already read (ParseJsonAnswer), so it is parsed once.
VelkarinError RestError(long status, const nlohmann::json& answer, const std::string& host, const std::string& what,
                        std::string step);

// One page of the category search: the ID of the category named exactly `category`, -1 when the
// page does not hold it. Throws VelkarinError when the answer is no list of categories.
long CategoryOnPage(long status, const std::string& answerText, const std::string& category, const std::string& host);

// The post the create's answer describes (its ID and address). Throws VelkarinError for an error
// answer or a post not published, and OutcomeUnknown for a success status whose answer cannot be
// read as the post: the blog has probably created it. A "future" post the blog published at once
// comes back published (publishedAtOnce), with its ID.
Published ReadCreateAnswer(long status, const std::string& answerText, const std::string& host,
                           const std::string& wanted = "publish");

// The post status WordPress is asked for: "publish", "draft" or "future".
std::string RestStatusOf(PostMode mode);

// The ID of the category named `args.category` (compared decoded, exactly), through every page of the
// search; throws VelkarinError (step "category") when the blog has none, its message ending in
// `nothingDone` (what was left undone on the blog).
long FindRestCategoryId(const RunContext& ctx, HttpRequest& request, const RestRoot& root, const PublisherArgs& args,
                        const std::string& nothingDone);

// The whole publisher. The body is posted as it is (HTML with <br>, no CDATA section). A draft is
// created as "draft", a scheduled post as "future" with its date in UTC.
Published PostByWordPressRest(const RunContext& ctx, const PublisherArgs& args);

// The registry's row of WordPress through its REST API ("wordpress-rest"), with its address rule.
const BlogService& WordPressRestService();

}  // namespace velkarin
