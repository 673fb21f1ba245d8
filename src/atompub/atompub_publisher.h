#pragma once
// Publishing through a blog's AtomPub collection (Hatena Blog, livedoor Blog): one POST of an
// Atom entry with HTTP Basic authentication; the answer's alternate link is the article.
#include <string>
#include <string_view>
#include <vector>

#include "platform/blog_service.h"
#include "platform/context.h"
#include "platform/published.h"
#include "platform/publisher_args.h"

namespace velkarin {

// One blog that speaks AtomPub: its row of the registry and what differs from the other AtomPub
// blogs; everything else is the same protocol. A new AtomPub blog is one more entry of the table
// in atompub_publisher.cpp.
struct AtomPubBlog {
    BlogService service;           // key, display name, address rule, publisher, capabilities
    const char* name;              // for messages
    const char* keyName;           // what the password field carries, for messages
    const char* collectionEnd;     // how the path of the collection itself ends
    const char* rootToCollection;  // what the root address (shown in the blog's settings) lacks
    bool created200 = false;       // a 200 carrying the entry's alternate link also means created
};

// The AtomPub blogs' rows, in the order their address rules are tried:
//   hatena    path ends with "/atom" or "/atom/entry"
//   livedoor  path holds "/atompub/"
std::vector<BlogService> AtomPubBlogServices();

// The AtomPub blog of a registry key ("hatena", "livedoor"); throws std::out_of_range for another.
const AtomPubBlog& AtomPubBlogOf(std::string_view key);

// The collection new entries are posted to, from the address the user entered:
//   Hatena Blog    …/atom → …/atom/entry; …/atom/entry as it is;
//   livedoor Blog  …/atompub/{blog} → …/atompub/{blog}/article; …/article as it is.
std::string AtomPubCollection(const AtomPubBlog& blog, const std::string& address);

// The Atom entry: title, author, the body as escaped text/html, the category as a term (none when
// empty), and app:draft "no".
std::string BuildAtomEntry(const std::string& author, const std::string& title, const std::string& body,
                           const std::string& category);

// The href of the first <link rel="alternate"> of an Atom entry; empty when there is none or it
// is no http(s) address.
std::string AlternateLink(const std::string& entryXml);

// The whole publisher.
Published PostByAtomPub(const RunContext& ctx, const AtomPubBlog& blog, const PublisherArgs& args);

}  // namespace velkarin
