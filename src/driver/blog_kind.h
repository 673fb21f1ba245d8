#pragma once
// The registry of blog services: the rows every protocol layer exports (platform/blog_service.h),
// joined once in a fixed order. A blog kind is a row; nothing outside the rows switches on it.
#include <span>
#include <string>
#include <string_view>

#include "platform/blog_service.h"
#include "platform/settings.h"

namespace velkarin {

// Every row, in the order their address rules are tried: WordPress's REST API, the AtomPub blogs,
// WordPress's XML-RPC, then the browser blogs. Each address rule is its row's `takes`, written
// beside the row in its protocol layer (WordPressRestService, AtomPubBlogServices, XmlRpcService,
// BrowserServices); the order matters where two rules would take one address.
std::span<const BlogService> BlogServices();

// The row an address no rule takes goes to: WordPress (XML-RPC).
const BlogService& FallbackBlogService();

// The first row of `services` whose address rule takes `blogUrl`; the fallback row when none does.
const BlogService& GetBlogKind(const std::string& blogUrl, const Settings& settings,
                               std::span<const BlogService> services = BlogServices());

// The row of a kind as the history stores it: its key, or its display name as older versions
// wrote it. nullptr when no row has it.
const BlogService* FindBlogService(std::string_view keyOrName);
// The key of a stored kind; a text no row knows stays as it is.
std::string BlogKindKey(const std::string& stored);
// The display name of a stored kind; a text no row knows stays as it is.
std::string BlogKindDisplayName(const std::string& stored);

}  // namespace velkarin
