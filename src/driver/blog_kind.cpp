/*
 * Joins the protocol layers' rows into one list and answers lookups by linear scans of it. A
 * lookup by address ends in the fallback row when nothing matches, one by stored name in nullptr
 * or the unchanged text.
 */
#include "driver/blog_kind.h"

#include <vector>

#include "atompub/atompub_publisher.h"
#include "browser/publishers.h"
#include "wprest/wordpress_rest.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {

namespace {

std::vector<BlogService> JoinedServices() {
    std::vector<BlogService> rows{WordPressRestService()};
    for (const BlogService& row : AtomPubBlogServices()) rows.push_back(row);
    rows.push_back(XmlRpcService());
    for (const BlogService& row : BrowserServices()) rows.push_back(row);
    return rows;
}

}  // namespace

std::span<const BlogService> BlogServices() {
    // Built on the first call and not changed afterwards, so row pointers kept by callers, such as
    // ArticleTarget::kind, stay valid.
    static const std::vector<BlogService> rows = JoinedServices();
    return rows;
}

const BlogService& FallbackBlogService() {
    for (const BlogService& row : BlogServices()) {
        // The list holds copies, so the row is recognised by its key's text, not its address.
        if (std::string_view(row.key) == XmlRpcService().key) return row;
    }
    return XmlRpcService();
}

const BlogService& GetBlogKind(const std::string& blogUrl, const Settings& settings,
                               std::span<const BlogService> services) {
    for (const BlogService& row : services) {
        if (row.takes(blogUrl, settings)) return row;
    }
    // Comes from the joined list even when the caller passed other `services`.
    return FallbackBlogService();
}

const BlogService* FindBlogService(std::string_view keyOrName) {
    for (const BlogService& row : BlogServices()) {
        // The match is exact, case included.
        if (keyOrName == row.key || keyOrName == row.displayName) return &row;
    }
    return nullptr;
}

std::string BlogKindKey(const std::string& stored) {
    const BlogService* row = FindBlogService(stored);
    return row ? row->key : stored;
}

std::string BlogKindDisplayName(const std::string& stored) {
    const BlogService* row = FindBlogService(stored);
    return row ? row->displayName : stored;
}

}  // namespace velkarin
