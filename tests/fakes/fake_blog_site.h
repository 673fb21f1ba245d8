#pragma once
// What the stand-ins of the browser-driven blog services share: the record of an article as the
// service received it, and the pages they serve.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

struct SitePost {
    std::string blog;      // the blog of the account that received it (its title)
    std::string category;  // the category's name; empty when none was selected
    std::string title;
    std::string body;
};

struct SiteCategory {
    std::string id;
    std::string name;
};

// A loopback blog service driven through its pages; one user account.
class FakeBlogSite : public FakeServer {
public:
    FakeBlogSite(std::string login, std::string password) : login_(std::move(login)), password_(std::move(password)) {}

    std::vector<SitePost> Posts() const;
    // When set, saving an article is refused: the entry form comes back and nothing is recorded.
    // Set by the test while the server's threads read it.
    std::atomic<bool> refuseSave{false};
    bool LoggedIn() const;
    // How many times the user logged out.
    int Logouts() const;
    // Forgets the posts and the session (the categories stay).
    void Reset();

protected:
    static std::string Page(const std::string& title, const std::string& body);
    static std::string Escape(const std::string& text);
    // A select's options, the one with `selectedId` marked.
    static std::string Options(const std::vector<SiteCategory>& categories, const std::string& selectedId);
    bool CheckLogin(const std::string& login, const std::string& password);
    void AddPost(SitePost post);
    void LogOut();
    // A page behind the login answers "please log in" while nobody is logged in.
    bool RequireLogin(httplib::Response& res) const;

    mutable std::mutex mutex_;

private:
    std::string login_;
    std::string password_;
    bool loggedIn_ = false;
    int logouts_ = 0;
    std::vector<SitePost> posts_;
};

}  // namespace velkarin::test
