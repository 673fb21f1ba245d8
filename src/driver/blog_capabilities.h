#pragma once
// What a blog kind can do with an article beyond publishing it, asked of its row before anything
// is sent.
#include <string>

#include "platform/blog_service.h"
#include "platform/publisher_args.h"

namespace velkarin {

enum class Capability { Draft, Schedule, Update, Delete };

bool CanDo(const BlogService& kind, Capability capability);

// The capability in the user's words: 下書き, 予約投稿, 更新, 削除.
const char* CapabilityName(Capability capability);

// Why the blog at `blogUrl` cannot do it, naming the blog and the capability.
std::string CannotDoMessage(const BlogService& kind, const std::string& blogUrl, Capability capability);

// The capability a post in `mode` needs; false for a plain post, which every kind takes.
bool NeededFor(PostMode mode, Capability& capability);

}  // namespace velkarin
