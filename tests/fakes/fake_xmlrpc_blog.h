#pragma once
// A stand-in blog with an XML-RPC endpoint at /xmlrpc.php that answers the four methods the way
// WordPress does: newPost gives <string>ID</string>, getCategoryList structs with categoryId as
// <int> and names escaped twice, a wrong password the fault 403. metaWeblog.editPost replaces a
// post's title and description; blogger.deletePost moves it to the trash. metaWeblog.getPost gives
// the post's post_status, date_created_gmt and link, and like WordPress calls a post it keeps back
// "publish" there (every answer carries a Date header). A post dated at or before the machine's
// clock is published at once, as WordPress does when its clock is ahead of the poster's.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

class FakeXmlRpcBlog : public FakeServer {
public:
    struct Post {
        std::string title;
        std::string description;
        std::string categoryId;
        bool published = false;
        int edits = 0;          // metaWeblog.editPost calls that changed it
        bool trashed = false;   // blogger.deletePost moved it to the trash
        std::int64_t date = 0;  // the date newPost gave it (seconds since 1970 UTC), 0 for none
        bool future = false;    // published but kept back until its date ("future")
    };

    FakeXmlRpcBlog(std::string login, std::string password);

    std::string Endpoint() const { return Base() + "/xmlrpc.php"; }
    void AddCategory(const std::string& id, const std::string& name) { categories_.push_back({id, name}); }
    void ClearCategories() { categories_.clear(); }
    std::vector<Post> Posts() const;

    // Methods listed here answer with this fault instead (to test each step's failure).
    std::map<std::string, std::string> faultFor;
    // When set, newPost records the post and then loses its answer: the connection closes after the
    // headers, as when a slow blog's answer never arrives.
    std::atomic<bool> loseNewPostAnswer{false};

private:
    std::string Handle(const std::string& body, bool& loseAnswer);

    std::string login_;
    std::string password_;
    std::vector<std::pair<std::string, std::string>> categories_;
    mutable std::mutex postsMutex_;
    std::vector<Post> posts_;
};

}  // namespace velkarin::test
