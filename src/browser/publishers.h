#pragma once
// The publishers that drive a real browser through a blog service's own pages.
#include "platform/context.h"
#include "platform/publisher_args.h"

namespace velkarin {

void PostToFc2(const RunContext& ctx, PublisherArgs& args);
void PostToJugem(const RunContext& ctx, PublisherArgs& args);
void PostToSeesaa(const RunContext& ctx, PublisherArgs& args);
void PostToDtiBlog(const RunContext& ctx, PublisherArgs& args);

}  // namespace velkarin
