#pragma once
// A stand-in of the blog services that take new articles over AtomPub: Hatena Blog's collection
// /{hatena_id}/{blog_id}/atom/entry and livedoor Blog's /atompub/{blog}/article. It checks HTTP
// Basic authentication against one user and API key, parses each entry as XML and records what
// it carried, and answers with the created entry and its alternate link: 201 as Hatena Blog
// documents it, 200 on the livedoor collection, as its public clients see it.
// Each entry is then a member at the collection's path + "/{n}" (the answer's Location and its link
// rel="edit") that takes GET (the entry as stored), PUT (the whole entry replaced, 200) and DELETE
// (200; afterwards 404, or whatever `goneStatus` says).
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
        std::string draft;      // the text of app:control/app:draft
        std::string scheduled;  // the text of app:control/hatenablog:scheduled
        std::string updated;    // the text of <updated>
        bool cdata = false;     // some element held a CDATA section
        std::string raw;
        int puts = 0;  // how many times a PUT replaced it
        bool deleted = false;
    };

    FakeAtomPub(std::string user, std::string apiKey);

    // The address a user enters: the AtomPub root shown in the blog's settings.
    std::string HatenaRoot() const { return Base() + "/" + user_ + "/example.hatenablog.com/atom"; }
    std::string LivedoorRoot() const { return Base() + "/atompub/example_blog"; }

    // Every entry posted, in order (the member of entry i is "/{i + 1}"), as it stands now.
    std::vector<Entry> Entries() const;
    // How many requests were refused for their credentials.
    int Refused() const;

    // What the answer to a good entry looks like: its status (0: the service's own, 201 for Hatena
    // Blog and 200 for livedoor Blog), and the alternate link's href (empty: no alternate link).
    // "{n}" in the href becomes the entry's number.
    int answerStatus = 0;
    std::string alternateHref;
    // When not empty, the body of the answer to a good entry instead of the created entry.
    std::string answerBody;
    // When false, the 201 carries neither a Location nor a link rel="edit".
    bool tellEditAddress = true;
    // What a member that is not there answers: 404, or 410 as a service that remembers removals.
    int goneStatus = 404;

private:
    void AnswerEntry(httplib::Response& res, const Entry& e, std::size_t n, const std::string& member);

    std::string user_;
    std::string apiKey_;
    mutable std::mutex entriesMutex_;
    std::vector<Entry> entries_;
    int refused_ = 0;
};

}  // namespace velkarin::test
