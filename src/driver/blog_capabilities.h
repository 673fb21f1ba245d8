#pragma once
// What a blog kind can do with an article beyond publishing it, asked before anything is sent.
#include <string>

#include "driver/blog_kind.h"
#include "platform/publisher_args.h"

namespace velkarin {

enum class Capability { Draft, Schedule, Update, Delete };

bool CanDo(BlogKind kind, Capability capability);

// The capability in the user's words: 下書き, 予約投稿, 更新, 削除.
const char* CapabilityName(Capability capability);

// Why the blog at `blogUrl` cannot do it, naming the blog and the capability.
std::string CannotDoMessage(BlogKind kind, const std::string& blogUrl, Capability capability);

// The capability a post in `mode` needs; false for a plain post, which every kind takes.
bool NeededFor(PostMode mode, Capability& capability);

}  // namespace velkarin
