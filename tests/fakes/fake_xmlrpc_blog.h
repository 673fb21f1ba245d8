#pragma once
// A stand-in blog with an XML-RPC endpoint at /xmlrpc.php that answers the way WordPress does:
// metaWeblog.newPost gives <string>ID</string>, mt.getCategoryList structs with categoryId as <int>
// and names escaped twice, a wrong password the fault 403. It reads every member of a post's struct
// (title, description, dateCreated, date_created_gmt, categories, mt_* and wp_*) and the publish flag,
// and keeps them. mt.setPostCategories and mt.publishPost act on a post, metaWeblog.editPost
// replaces what its struct names and publishes or unpublishes by its flag, blogger.deletePost moves
// a post to the trash and deletes one already there for good, metaWeblog.newMediaObject keeps the
// file. metaWeblog.getPost gives the post's post_status, date_created_gmt and link, and like
// WordPress calls a post it keeps back "publish" there (every answer carries a Date header). A post
// dated at or before the machine's clock is published at once, as WordPress does when its clock is
// ahead of the poster's. A post ID the blog does not have is the fault 404 "Invalid post ID."
// ("Sorry, no such post." for blogger.deletePost).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

class FakeXmlRpcBlog : public FakeServer {
public:
    struct Post {
        std::string title;
        std::string description;
        std::string categoryId;  // set by mt.setPostCategories
        bool published = false;
        int edits = 0;          // metaWeblog.editPost calls that changed it
        bool trashed = false;   // blogger.deletePost moved it to the trash
        bool gone = false;      // deleted for good (from the trash)
        std::int64_t date = 0;  // the date newPost gave it (seconds since 1970 UTC), 0 for none
        bool future = false;    // published but kept back until its date ("future")
        std::string heldAs;     // published but held back in this status by the blog (holdAs)

        // What newPost sent, as sent.
        bool publishFlag = false;             // its fifth parameter
        std::string dateCreated;              // the dateTime.iso8601 text of dateCreated
        std::string dateCreatedGmt;           // the dateTime.iso8601 text of date_created_gmt
        std::vector<std::string> categories;  // the names of its categories member
        std::string keywords;                 // mt_keywords
        std::string excerpt;                  // mt_excerpt
        // Every other member of the struct (mt_*, wp_*, post_status, …) as text.
        std::map<std::string, std::string> otherMembers;
        std::string request;  // the whole newPost call
    };

    // One file received by metaWeblog.newMediaObject.
    struct Media {
        std::string name;
        std::string type;
        std::size_t bytes = 0;  // the length of the decoded bits
        std::string url;        // the address answered
    };

    FakeXmlRpcBlog(std::string login, std::string password);
    // Stopped before its members go: a request still being answered reads them.
    ~FakeXmlRpcBlog() override { Stop(); }

    std::string Endpoint() const { return Base() + "/xmlrpc.php"; }
    void AddCategory(const std::string& id, const std::string& name) { categories_.push_back({id, name}); }
    void ClearCategories() { categories_.clear(); }
    std::vector<Post> Posts() const;
    std::vector<Media> Uploads() const;
    // Deletes every post in the trash for good, as the dashboard's "Empty Trash" does.
    void EmptyTrash();

    // Methods listed here answer with this fault instead (to test each step's failure).
    std::map<std::string, std::string> faultFor;
    // When set, newPost records the post and then loses its answer: the connection closes after the
    // headers, as when a slow blog's answer never arrives.
    std::atomic<bool> loseNewPostAnswer{false};
    // When set and giving an answer, metaWeblog.newPost is turned away with it and nothing is made.
    std::function<std::optional<RefusalAnswer>()> refuseNewPost;
    // The same for the calls that change a post already made (mt.setPostCategories, mt.publishPost,
    // metaWeblog.editPost): the post stays as it was.
    std::function<std::optional<RefusalAnswer>()> refuseChange;
    // When not 0, metaWeblog.newPost makes the post and then answers this HTTP status, as a server
    // that fails after the work was done.
    std::atomic<int> newPostStatusAfterCreate{0};
    // When not empty, a post published (mt.publishPost, or newPost with its flag) is held back in
    // this status ("pending", "draft") while the call answers success, as a blog whose plugin holds
    // new posts back for review does.
    std::string holdAs;

private:
    std::string Handle(const std::string& body, bool& loseAnswer);

    std::string login_;
    std::string password_;
    std::vector<std::pair<std::string, std::string>> categories_;
    mutable std::mutex postsMutex_;
    std::vector<Post> posts_;
    std::vector<Media> uploads_;
};

}  // namespace velkarin::test
