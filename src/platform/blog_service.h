#pragma once
// One row of the registry of blog services: what a blog kind is called, which addresses it takes,
// the function that publishes to it and what it can do. Each protocol layer exports its rows
// (xmlrpc/, wprest/, atompub/, browser/); the driver joins them once, in a fixed order, and picks
// the first row whose address rule takes a blog's address (driver/blog_kind.h).
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/picture_upload.h"
#include "platform/published.h"
#include "platform/publisher_args.h"
#include "platform/settings.h"

namespace velkarin {

// What a blog kind can do, so that a feature asks the row instead of switching on the kind.
struct BlogCapabilities {
    bool drafts = false;       // an article can be saved as a draft
    bool scheduling = false;   // an article can be published at a later time
    bool update = false;       // a published article can be replaced
    bool remove = false;       // a published article can be deleted
    bool mediaUpload = false;  // pictures can be uploaded to the blog's own media
    // Posts by driving a browser through the service's pages: a failure cannot tell whether the
    // article went out, so a loop never sends it again.
    bool throughBrowser = false;
};

// Every publisher has this form; it never changes the arguments it is given.
using PublishFunction = Published (*)(const RunContext& ctx, const PublisherArgs& args);
// How a blog knows an article it holds: the post ID it gave, or the entry's edit address.
struct ArticleRef {
    std::string postId;
    std::string editAddress;
    bool draft = false;  // made as a draft, and so to stay one
};
// Replaces the article's title, body and (when `args.category` is given) category; removes it.
using UpdateFunction = Published (*)(const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article);
using RemoveFunction = void (*)(const RunContext& ctx, const PublisherArgs& args, const ArticleRef& article);

// Puts one picture into the blog's own media; returns the address the blog gives it.
using UploadMediaFunction = std::string (*)(const RunContext& ctx, const PublisherArgs& args,
                                            const PictureUpload& picture);
// Asks the blog for its category names and writes them to catelist.txt; returns the names.
using FetchCategoriesFunction = std::vector<std::string> (*)(const RunContext& ctx, const std::string& loginId,
                                                             const std::string& password, const std::string& blogUrl);
// True when the row's kind takes `blogUrl` (the address as written).
using AddressRule = bool (*)(const std::string& blogUrl, const Settings& settings);

struct BlogService {
    const char* key;          // stable, stored in the history: "xmlrpc", "hatena", …
    const char* displayName;  // what the user reads: "WordPress (XML-RPC)", …
    AddressRule takes;
    PublishFunction publish;
    BlogCapabilities can;
    UpdateFunction update = nullptr;            // set where can.update holds
    RemoveFunction remove = nullptr;            // set where can.remove holds
    UploadMediaFunction uploadMedia = nullptr;  // set where can.mediaUpload is
    // Set where the blog's category names can be fetched (カテゴリ取得).
    FetchCategoriesFunction fetchCategories = nullptr;
};

}  // namespace velkarin
