#pragma once
// What the driver hands to every publisher: shared by the publishers and the driver that calls them.
#include <cstdint>
#include <string>

namespace velkarin {

// What the blog is asked to do with a new article. A publisher that cannot do one of these is never
// given it: the run refuses before anything is gathered.
enum class PostMode { Publish, Draft, Scheduled };

// The seven texts every publisher takes, in their order, then how the article is to go out. A
// publisher may change its copies.
struct PublisherArgs {
    std::string loginId;
    std::string password;
    std::string blogTitle;
    std::string blogUrl;
    std::string category;
    std::string articleTitle;
    std::string body;
    PostMode mode = PostMode::Publish;
    std::int64_t publishAt = 0;  // with PostMode::Scheduled: when it goes public, seconds since 1970 UTC
};

}  // namespace velkarin
