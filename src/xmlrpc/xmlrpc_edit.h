#pragma once
// Changing and removing an article the XML-RPC publisher posted, by the post ID the blog gave it.
#include <string>

#include "platform/context.h"
#include "platform/published.h"
#include "platform/publisher_args.h"

namespace velkarin {

std::string BuildEditPostRequest(const std::string& postId, const std::string& loginId, const std::string& password,
                                 const std::string& articleTitle, const std::string& postedBody, bool publish);
std::string BuildDeletePostRequest(const std::string& postId, const std::string& loginId, const std::string& password);

// Replaces the title and body of post `postId` (metaWeblog.editPost); with a category in `args`, the
// category is looked up first (nothing is changed when the blog lacks it) and set afterwards. A
// draft stays a draft (`publish` false); a published or scheduled post keeps its date.
Published EditByXmlRpc(const RunContext& ctx, const PublisherArgs& args, const std::string& postId, bool publish);

// Removes post `postId` (blogger.deletePost); WordPress moves it to the trash.
void DeleteByXmlRpc(const RunContext& ctx, const PublisherArgs& args, const std::string& postId);

}  // namespace velkarin
