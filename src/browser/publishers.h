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

// The browser blogs' rows, in the order their address rules are tried: the first of FC2's domain
// ([driver] fc2_domain), DTI blog's domain ([driver] dtiblog_domain), "seesaa" and "jugem" that
// the address contains (letter case counts; an empty domain takes nothing).
std::vector<BlogService> BrowserServices();

}  // namespace velkarin
