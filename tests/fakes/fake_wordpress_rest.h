#pragma once
// A stand-in of WordPress's REST API under /wp-json/: the category search
// (GET wp/v2/categories?search=…), the post create (POST wp/v2/posts), its update and trash
// (POST and DELETE wp/v2/posts/{id}) and the media upload (POST wp/v2/media), checking HTTP Basic
// against one user and application password.
// It keeps every post as it was asked for and answers as WordPress does: a "future" post dated less
// than a minute ahead is published at once and a "publish" dated further ahead becomes "future";
// the answer's id, status, link, date and date_gmt are the post's; a member of the wrong type, a
// status or a date WordPress does not take is refused with rest_invalid_param, while a category ID
// the blog does not have (AddCategory) is dropped without a word, as WordPress drops it (the post is
// made without it: a test reads Posts() to see it); an update or trash of a post it does not
// have is rest_post_invalid_id, a second trash rest_already_trashed. The answers can be replaced, so
// a test can play the hostile or broken servers a real blog may be behind.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

class FakeWordPressRest : public FakeServer {
public:
    FakeWordPressRest(std::string user, std::string appPassword);
    // Stopped before its members go: a request still being answered reads them.
    ~FakeWordPressRest() override { Stop(); }

    // The address a user enters.
    std::string Root() const { return Base() + "/wp-json/"; }
    void AddCategory(long id, const std::string& name) { categories_.push_back({id, name}); }
    // Deletes the category: the blog no longer knows its ID.
    void RemoveCategory(long id) {
        categories_.erase(
            std::remove_if(categories_.begin(), categories_.end(), [id](const auto& c) { return c.first == id; }),
            categories_.end());
    }

    // A post as the blog keeps it: the members the create (and later updates) sent, as sent, and
    // the status WordPress gave it. A member not sent is empty (0 for featured_media).
    struct Post {
        long id = 0;
        std::string title;
        std::string content;
        std::string excerpt;
        std::string slug;
        std::string askedStatus;  // the "status" member as sent ("" when none)
        std::string status;       // what the blog made of it: publish, future, draft, pending, private, trash
        std::string date;         // the "date" member as sent (the blog's local time)
        std::string dateGmt;      // the "date_gmt" member as sent
        std::vector<long> categories;
        std::vector<long> tags;
        long featuredMedia = 0;
        std::string raw;  // the JSON of the create as received
        int updates = 0;  // updates that reached it
    };
    // Every post created, in order (post i has the ID 101 + i), as it stands now.
    std::vector<Post> Posts() const;
    // Titles of the posts created, in order.
    std::vector<std::string> Created() const;
    // A post that was made on the blog by other means, for an update or trash to find.
    void AddPost(long id, const std::string& title);

    // One picture received by the media upload.
    struct Media {
        long id = 0;
        std::string fileName;  // the quoted filename of Content-Disposition
        std::string type;      // the request's Content-Type
        std::size_t bytes = 0;
        std::string sourceUrl;  // the address answered
    };
    std::vector<Media> Uploads() const;

    // When not empty, every create is kept in this status whatever it asked for, and answered so (as
    // a blog whose plugin holds new posts back for review does).
    std::string keepAs;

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
    // When set and giving an answer, the create is turned away with it before anything is made.
    std::function<std::optional<RefusalAnswer>()> refuseCreate;
    // The same for the update and the trash ("POST" or "DELETE", and the post's id), and for the
    // media upload (nothing is recorded then).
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
    std::vector<Post> posts_;    // created here, in order
    std::vector<Post> outside_;  // added with AddPost
    std::vector<Media> uploads_;
};

}  // namespace velkarin::test
