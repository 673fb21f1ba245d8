#pragma once
// A stand-in of WordPress's REST API under /wp-json/: the category search
// (GET wp/v2/categories?search=…), the post create (POST wp/v2/posts; a scheduled one dated less
// than a minute ahead is published at once, as WordPress does), its update and trash
// (POST and DELETE wp/v2/posts/{id}) and the media upload (POST wp/v2/media), checking HTTP Basic
// against one user and application password. The answers can be replaced, so a test can play the
// hostile or broken servers a real blog may be behind.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

class FakeWordPressRest : public FakeServer {
public:
    FakeWordPressRest(std::string user, std::string appPassword);

    // The address a user enters.
    std::string Root() const { return Base() + "/wp-json/"; }
    void AddCategory(long id, const std::string& name) { categories_.push_back({id, name}); }

    // Titles of the posts created, in order.
    std::vector<std::string> Created() const;

    // When set, the create answers this way after recording the post: the status and body given
    // (`cutAt` >= 0: the body promised whole, the connection closed after that many bytes), or
    // after `delayMs`.
    struct Answer {
        int status = 201;
        std::string body;
        long cutAt = -1;
        int delayMs = 0;
    };
    std::function<Answer(long id)> createAnswer;
    // The same for the update and the trash ("POST" or "DELETE", and the post's id), and for the
    // media upload.
    std::function<Answer(const std::string& method, long id)> editAnswer;
    std::function<Answer()> mediaAnswer;
    // Printed before every JSON answer, as PHP prints a notice on a site with debugging left on.
    std::string notice;
    // When set, every request with credentials is refused with this error status and the body
    // this gives (the value of the request's Authorization header passed in).
    std::function<std::string(const std::string& authorization)> refuseWith;

private:
    static void Send(httplib::Response& res, const Answer& answer);

    std::string user_, appPassword_;
    std::vector<std::pair<long, std::string>> categories_;
    mutable std::mutex mutex_;
    std::vector<std::string> created_;
};

}  // namespace velkarin::test
