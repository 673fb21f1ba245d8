#pragma once
#include <string>

#include "platform/settings.h"

namespace velkarin {

// WordPress is the classic XML-RPC kind (metaWeblog / Movable Type API).
enum class BlogKind { Fc2, DtiBlog, Seesaa, Jugem, WordPress, WordPressRest, HatenaBlog, LivedoorBlog };

// The blog kind of a blog address. Today's kinds are tested first, on the address as written:
//   holds "/wp-json" or "rest_route="        WordPressRest
//   path ends with "/atom" or "/atom/entry"  HatenaBlog (AtomPub)
//   path holds "/atompub/"                   LivedoorBlog (AtomPub)
//   path ends with "xmlrpc.php" or "/rpc"    WordPress (XML-RPC), whatever the host
// then the classic ones: the first of FC2's domain, DTI blog's domain, "seesaa" and "jugem" that
// the address contains (letter case counts); WordPress (XML-RPC) otherwise.
BlogKind GetBlogKind(const std::string& blogUrl, const Settings& settings);

const char* BlogKindName(BlogKind kind);

}  // namespace velkarin
