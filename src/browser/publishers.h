#pragma once
// The publishers that drive a real browser through a blog service's own pages. They learn neither
// the article's address nor its ID.
#include <vector>

#include "platform/blog_service.h"
#include "platform/context.h"
#include "platform/published.h"
#include "platform/publisher_args.h"

namespace velkarin {

Published PostToFc2(const RunContext& ctx, const PublisherArgs& args);
Published PostToJugem(const RunContext& ctx, const PublisherArgs& args);
Published PostToSeesaa(const RunContext& ctx, const PublisherArgs& args);
Published PostToDtiBlog(const RunContext& ctx, const PublisherArgs& args);

// The browser blogs' rows (FC2, DTI blog, Seesaa, JUGEM) with their address rules, in the order
// the rules are tried.
std::vector<BlogService> BrowserServices();

}  // namespace velkarin
