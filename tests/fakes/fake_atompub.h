#pragma once
// A stand-in of the blog services that take new articles over AtomPub: Hatena Blog's collection
// /{hatena_id}/{blog_id}/atom/entry and livedoor Blog's /atompub/{blog}/article. It checks HTTP
// Basic authentication against one user and API key, parses each entry as XML and records what
// it carried, and answers with the created entry and its alternate link: 201 as Hatena Blog
// documents it, 200 on the livedoor collection, as its public clients see it.
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

class FakeAtomPub : public FakeServer {
public:
    struct Entry {
        std::string collection;   // the path posted to
        std::string contentType;  // of the request
        std::string title;
        std::string author;
        std::string content;
        std::string contentTypeAttr;  // the type attribute of <content>
        std::vector<std::string> categories;
        std::string draft;   // the text of app:control/app:draft
        bool cdata = false;  // some element held a CDATA section
        std::string raw;
    };

    FakeAtomPub(std::string user, std::string apiKey);

    // The address a user enters: the AtomPub root shown in the blog's settings.
    std::string HatenaRoot() const { return Base() + "/" + user_ + "/example.hatenablog.com/atom"; }
    std::string LivedoorRoot() const { return Base() + "/atompub/example_blog"; }

    std::vector<Entry> Entries() const;
    // How many requests were refused for their credentials.
    int Refused() const;

    // What the answer to a good entry looks like: its status (0: the service's own, 201 for Hatena
    // Blog and 200 for livedoor Blog), and the alternate link's href (empty: no alternate link).
    // "{n}" in the href becomes the entry's number.
    int answerStatus = 0;
    std::string alternateHref;

private:
    std::string user_;
    std::string apiKey_;
    mutable std::mutex entriesMutex_;
    std::vector<Entry> entries_;
    int refused_ = 0;
};

}  // namespace velkarin::test
