#pragma once
// Publishing to WordPress through its REST API with an application password: the category is
// looked up by its exact name before anything is created, then one request creates the post
// published and in that category.
#include <string>

#include "platform/blog_service.h"
#include "platform/context.h"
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

// The message for a REST answer that is not what was asked for: WordPress's error JSON
// ({"code","message","data":{"status"}}) or anything else. `what` names the request ("カテゴリーの検索").
std::string RestErrorMessage(long status, const std::string& answerText, const std::string& host,
                             const std::string& what);

// The whole publisher. The body is posted as it is (HTML with <br>, no CDATA section).
Published PostByWordPressRest(const RunContext& ctx, const PublisherArgs& args);

// The registry's row of WordPress through its REST API ("wordpress-rest"): it takes an address
// holding "/wp-json" or "rest_route=" (letter case counts).
const BlogService& WordPressRestService();

}  // namespace velkarin
