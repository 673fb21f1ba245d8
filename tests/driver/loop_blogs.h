#pragma once
// What the tests of the loop share: stand-in blogs with the one category 日記 (ID 7), a list of
// records over them, refusals for the first few creates, an HTTP date some seconds ahead, and the
// creates a blog received.
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "support/test_support.h"

namespace velkarin::test {

inline constexpr char kNewPostCall[] = "<methodName>metaWeblog.newPost</methodName>";
inline constexpr char kRestCreateRoute[] = "/wp-json/wp/v2/posts";

// A refusal for the first `times` calls, then none.
inline std::function<std::optional<RefusalAnswer>()> RefuseTimes(int times, int status, std::string retryAfter = {}) {
    auto left = std::make_shared<std::atomic<int>>(times);
    return [=]() -> std::optional<RefusalAnswer> {
        if (left->fetch_sub(1) > 0) return RefusalAnswer{status, retryAfter};
        return std::nullopt;
    };
}

// An HTTP date `seconds` from now, as a Retry-After may give it.
inline std::string HttpDateIn(int seconds) {
    const std::time_t at = std::time(nullptr) + seconds;
    std::tm tm{};
    gmtime_r(&at, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

// The POST requests to `server` whose body holds `marker` or whose target is it: the creates.
inline std::vector<RecordedRequest> Creates(const FakeServer& server, const std::string& marker) {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : server.Requests()) {
        if (r.method == "POST" && (r.body.find(marker) != std::string::npos || r.target == marker)) out.push_back(r);
    }
    return out;
}

inline std::unique_ptr<FakeXmlRpcBlog> XmlRpcBlogWithDiary(const std::string& login, const std::string& password) {
    auto blog = std::make_unique<FakeXmlRpcBlog>(login, password);
    blog->AddCategory("7", "日記");
    return blog;
}

inline std::unique_ptr<FakeWordPressRest> RestBlogWithDiary(const std::string& login, const std::string& appPassword) {
    auto blog = std::make_unique<FakeWordPressRest>(login, appPassword);
    blog->AddCategory(7, "日記");
    return blog;
}

// wploop.csv of one record per (address, password), each in 日記 with the body "本文", record n
// titled by `title(n)`; then velkarin.toml from the folder's settings.
inline void WriteLoopList(const TempAppFolder& app, const std::string& login,
                          const std::vector<std::pair<std::string, std::string>>& urlAndPassword,
                          const std::function<std::string(int)>& title) {
    app.WriteBytes("wploop.csv", "");
    int n = 0;
    for (const auto& [url, password] : urlAndPassword) {
        ++n;
        AppendSettingsRecord(app.Path() / "wploop.csv",
                             {login, password, url, "ブログ", title(n), "日記", "本文", "", ""});
    }
    WriteSettingsFile(app, app.settings);
}

// Refuses with `status` while `refusing` holds.
inline std::function<std::optional<RefusalAnswer>()> RefuseWhile(std::shared_ptr<std::atomic<bool>> refusing,
                                                                 int status) {
    return [=]() -> std::optional<RefusalAnswer> {
        if (*refusing) return RefusalAnswer{status, {}};
        return std::nullopt;
    };
}

// A blog for each way a create can end, XML-RPC and REST in turn: posted; 503 once; 429 once with
// "Retry-After: 1"; 429 once with an HTTP date; 500 after making the post; the answer lost after
// making it; 503 while `busy` holds; a wrong login; posted after all of them.
struct EveryWayBlogs {
    EveryWayBlogs(const std::string& login, const std::string& password, const std::string& appPassword)
        : password(password), appPassword(appPassword) {
        ok = XmlRpcBlogWithDiary(login, password);
        busyOnce = RestBlogWithDiary(login, appPassword);
        busyOnce->refuseCreate = RefuseTimes(1, 503);
        tooManyOnce = XmlRpcBlogWithDiary(login, password);
        tooManyOnce->refuseNewPost = RefuseTimes(1, 429, "1");
        tooManyUntilDate = RestBlogWithDiary(login, appPassword);
        tooManyUntilDate->refuseCreate = RefuseTimes(1, 429, HttpDateIn(2));
        failsAfterMaking = XmlRpcBlogWithDiary(login, password);
        failsAfterMaking->newPostStatusAfterCreate = 500;
        closesAfterMaking = RestBlogWithDiary(login, appPassword);
        closesAfterMaking->createAnswer = [](long) { return FakeWordPressRest::Answer{201, "{\"id\":1}", 3, 0}; };
        alwaysBusy = RestBlogWithDiary(login, appPassword);
        alwaysBusy->refuseCreate = RefuseWhile(busy, 503);
        wrongLogin = XmlRpcBlogWithDiary(login, "another password");
        lastOk = XmlRpcBlogWithDiary(login, password);
    }
    // The blogs by name, in the list's order, to bind: auto [ok, busyOnce, …] = blogs.All().
    auto All() {
        return std::tie(ok, busyOnce, tooManyOnce, tooManyUntilDate, failsAfterMaking, closesAfterMaking, alwaysBusy,
                        wrongLogin, lastOk);
    }
    // The records of wploop.csv in this order: (address, password).
    std::vector<std::pair<std::string, std::string>> List() const {
        return {{ok->Endpoint(), password},
                {busyOnce->Root(), appPassword},
                {tooManyOnce->Endpoint(), password},
                {tooManyUntilDate->Root(), appPassword},
                {failsAfterMaking->Endpoint(), password},
                {closesAfterMaking->Root(), appPassword},
                {alwaysBusy->Root(), appPassword},
                {wrongLogin->Endpoint(), password},
                {lastOk->Endpoint(), password}};
    }

    std::string password, appPassword;
    std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<FakeXmlRpcBlog> ok;
    std::unique_ptr<FakeWordPressRest> busyOnce;
    std::unique_ptr<FakeXmlRpcBlog> tooManyOnce;
    std::unique_ptr<FakeWordPressRest> tooManyUntilDate;
    std::unique_ptr<FakeXmlRpcBlog> failsAfterMaking;
    std::unique_ptr<FakeWordPressRest> closesAfterMaking;
    std::unique_ptr<FakeWordPressRest> alwaysBusy;
    std::unique_ptr<FakeXmlRpcBlog> wrongLogin;
    std::unique_ptr<FakeXmlRpcBlog> lastOk;
};

}  // namespace velkarin::test
