#include "fakes/fake_blog_site.h"
#include "platform/text.h"

namespace velkarin::test {

std::vector<SitePost> FakeBlogSite::Posts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
}

bool FakeBlogSite::LoggedIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loggedIn_;
}

int FakeBlogSite::Logouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logouts_;
}

void FakeBlogSite::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    posts_.clear();
    loggedIn_ = false;
    logouts_ = 0;
}

std::string FakeBlogSite::Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escape(title) +
           "</title></head>\n<body>\n" + body + "\n</body></html>\n";
}

std::string FakeBlogSite::Escape(const std::string& text) { return EscapeMarkup(text); }

// An empty `selectedId` marks nothing unless a category has an empty ID.
std::string FakeBlogSite::Options(const std::vector<SiteCategory>& categories, const std::string& selectedId) {
    std::string out;
    for (const auto& c : categories) {
        out += "  <option value=\"" + Escape(c.id) + "\"" + (c.id == selectedId ? " selected" : "") + ">" +
               Escape(c.name) + "</option>\n";
    }
    return out;
}

// A failed attempt also ends a session that was open.
bool FakeBlogSite::CheckLogin(const std::string& login, const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    loggedIn_ = login == login_ && password == password_;
    return loggedIn_;
}

void FakeBlogSite::AddPost(SitePost post) {
    std::lock_guard<std::mutex> lock(mutex_);
    posts_.push_back(std::move(post));
}

void FakeBlogSite::LogOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logging out twice counts once.
    if (loggedIn_) ++logouts_;
    loggedIn_ = false;
}

// On false the answer is already written, so the handler must return at once.
bool FakeBlogSite::RequireLogin(httplib::Response& res) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loggedIn_) return true;
    res.set_content(Page("ログイン", "<p>ログインしてください。</p>"), "text/html; charset=utf-8");
    return false;
}

}  // namespace velkarin::test
