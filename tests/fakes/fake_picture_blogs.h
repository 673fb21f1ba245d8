#pragma once
// Stand-ins of the AtomPub blogs with their picture services on one loopback server:
//   livedoor Blog   POST /atompub/{blog}/article (entries) and POST /atompub/{blog}/image (raw
//                   bytes, Basic authentication) → an entry whose <content src> is the picture;
//   Hatena Blog     POST /{hatena_id}/{blog_id}/atom/entry (entries, Basic authentication);
//   Hatena Fotolife POST /atom/post: an Atom 0.3 entry with base64 content, WSSE only (the
//                   digest is checked against the API key, a nonce is taken once) → 201 with
//                   hatena:imageurl.
// Pictures are served back at the addresses given (GET /pictures/{n}).
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

class FakePictureBlogs : public FakeServer {
public:
    struct Picture {
        std::string service;      // "livedoor" or "fotolife"
        std::string contentType;  // livedoor: of the request; Fotolife: content/@type
        std::string name;         // livedoor: the Slug header; Fotolife: the entry's title
        std::string bytes;
        std::string address;  // the address answered
    };
    struct Article {
        std::string collection;  // the path posted to
        std::string content;     // the entry's content, unescaped
    };

    FakePictureBlogs(std::string user, std::string apiKey);

    std::string LivedoorRoot() const { return Base() + "/atompub/example_blog"; }
    std::string HatenaRoot() const { return Base() + "/" + user_ + "/example.hatenablog.com/atom"; }
    std::string FotolifeAddress() const { return Base() + "/atom/post"; }

    // When set (before the run), livedoor refuses the picture of this name with this status and keeps
    // nothing of it.
    std::string refusedPicture;
    int refusedStatus = 415;

    std::vector<Picture> Pictures() const;
    std::vector<Article> Articles() const;
    // Requests refused for their credentials (a wrong key, Basic at Fotolife, a nonce used twice).
    int Refused() const;

private:
    std::string user_;
    std::string apiKey_;
    mutable std::mutex mutex_;
    std::vector<Picture> pictures_;
    std::vector<Article> articles_;
    std::vector<std::string> nonces_;
    int refused_ = 0;
};

}  // namespace velkarin::test
