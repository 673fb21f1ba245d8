#pragma once
// What the driver hands to every publisher: shared by the publishers and the driver that calls them.
#include <string>

namespace velkarin {

// The seven texts every publisher takes, in their order. A publisher may change its copies.
struct PublisherArgs {
    std::string loginId;
    std::string password;
    std::string blogTitle;
    std::string blogUrl;
    std::string category;
    std::string articleTitle;
    std::string body;
};

}  // namespace velkarin
