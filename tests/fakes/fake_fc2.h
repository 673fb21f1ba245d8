#pragma once
// A stand-in of the FC2 blog service: login form, new-entry editor with its category select and
// its two script commands (adding a category within the same page through a request to the
// server, saving by a form post), and the logout address. Reached as
// http://fc2.com.localhost:PORT/... so that the blog kind is FC2.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velkarin::test {

class FakeFc2 : public FakeServer {
public:
    struct Entry {
        std::string title;
        std::string body;
        std::string category;  // the posted option value
    };

    FakeFc2(std::string loginId, std::string password);
    ~FakeFc2() override { Stop(); }

    // The login page: the blog URL a user gives for an FC2 blog.
    std::string LoginUrl() const;

    // How long the server takes to answer the category command (so that a wait that does not
    // wait for it reads the old option list).
    int categoryDelayMs = 300;
    // When set, a save is refused: the editor comes back and nothing is recorded.
    std::atomic<bool> refuseSave{false};
    // The login page answers 503 with a maintenance page (no login form) this many more times.
    std::atomic<int> loginPageDown{0};
    // How many times the login page was asked for.
    std::atomic<int> loginPageVisits{0};

    void AddCategory(const std::string& value, const std::string& name);

    std::vector<Entry> Saved() const;
    std::vector<std::string> CategoriesAdded() const;
    // Full targets (path and query) of the requests that logged out.
    std::vector<std::string> Logouts() const;

private:
    std::string EditorPage() const;

    std::string loginId_;
    std::string password_;
    mutable std::mutex stateMutex_;
    std::vector<std::pair<std::string, std::string>> categories_;  // value, name
    std::vector<Entry> saved_;
    std::vector<std::string> added_;
};

}  // namespace velkarin::test
