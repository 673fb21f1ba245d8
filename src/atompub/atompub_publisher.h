#pragma once
// Publishing through a blog's AtomPub collection (Hatena Blog, livedoor Blog): one POST of an
// Atom entry with HTTP Basic authentication; the answer's alternate link is the article.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/blog_service.h"
#include "platform/context.h"
#include "platform/error.h"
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

// An element's name without its namespace prefix ("app:draft" -> "draft").
std::string AtomLocalName(const char* name);

// The AtomPub blogs' rows (hatena, livedoor) with their address rules, in the order the rules are
// tried.
std::vector<BlogService> AtomPubBlogServices();

// The AtomPub blog of a registry key ("hatena", "livedoor"); throws std::out_of_range for another.
const AtomPubBlog& AtomPubBlogOf(std::string_view key);

// The failure behind an AtomPub answer of `status` (400 or more; Other below): a refused login
// (401), a refused user (403), no collection or entry at the address (404, 405, 410), or the
// general HTTP failures.
Failure FailureOfAtomPubStatus(long status);

// The error for an AtomPub answer of 400 or more from `host`: the common sentence, AtomPub's own
// advice (the login ID and `keyName`) or `advice` when given, then `detail`.
VelkarinError AtomPubError(long status, const std::string& host, const std::string& keyName, const std::string& detail,
                           std::string step, std::string_view advice = {});

// The collection new entries are posted to, from the address the user entered:
//   Hatena Blog    …/atom → …/atom/entry; …/atom/entry as it is;
//   livedoor Blog  …/atompub/{blog} → …/atompub/{blog}/article; …/article as it is.
std::string AtomPubCollection(const AtomPubBlog& blog, const std::string& address);

// What an Atom entry we send carries.
struct AtomEntryFields {
    std::string author;
    std::string title;
    std::string body;                     // sent as escaped text/html
    std::vector<std::string> categories;  // one term each
    bool draft = false;                   // app:draft yes / no
    // Hatena Blog's scheduled post: a draft marked hatenablog:scheduled, going public at its
    // <updated> time (RFC 3339).
    bool scheduled = false;
    std::string updated;  // <updated>, left out when empty
};

std::string BuildAtomEntry(const AtomEntryFields& fields);

// The Atom entry: title, author, the body as escaped text/html, the category as a term (none when
// empty), and app:draft "no".
std::string BuildAtomEntry(const std::string& author, const std::string& title, const std::string& body,
                           const std::string& category);

// What the answer to a created entry tells: whether it is an Atom entry at all, and the href of
// its first <link rel="alternate"> (empty when there is none or it is no http(s) address).
struct AtomEntryAnswer {
    bool isEntry = false;
    std::string alternate;
};
AtomEntryAnswer ReadAtomEntryAnswer(const std::string& entryXml);

// Where the blog takes the entry it just created: the answer's Location, else the entry's
// <link rel="edit">; empty when neither is an http(s) address on the collection's own server (the
// address later gets the login and key).
std::string EditAddressOf(const std::string& location, const std::string& entryXml, const std::string& collection);

// The alternate link of the answer above.
std::string AlternateLink(const std::string& entryXml);

// The whole publisher. A draft goes with app:draft yes; a scheduled post (Hatena Blog only: livedoor
// Blog documents none) as a scheduled draft with its time as <updated>.
Published PostByAtomPub(const RunContext& ctx, const AtomPubBlog& blog, const PublisherArgs& args);

}  // namespace velkarin
