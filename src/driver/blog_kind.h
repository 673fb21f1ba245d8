#pragma once
#include <string>

#include "platform/settings.h"

namespace velkarin {

enum class BlogKind { Fc2, DtiBlog, Seesaa, Jugem, WordPress };

// The blog kind of a blog address: the first of FC2's domain, DTI blog's domain, "seesaa" and
// "jugem" that the address contains (letter case counts); WordPress (XML-RPC) otherwise.
BlogKind GetBlogKind(const std::string& blogUrl, const Settings& settings);

const char* BlogKindName(BlogKind kind);

}  // namespace velkarin
