// Chromium dying in the middle of a run: the operation that meets it ends with a clear message,
// nothing hangs, and no chromedriver or Chromium process is left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "browser/browser.h"
#include "browser/process_group.h"
#include "browser/publishers.h"
#include "fakes/fake_server.h"
#include "platform/error.h"
#include "support/browser_leaks.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;

// Kills every Chromium process of the groups this program started; chromedriver lives on.
int KillChromium() {
    int killed = 0;
    DIR* proc = opendir("/proc");
    // Returns 0 when the process list cannot be opened, which the first test reports through its
    // ASSERT_GT.
    if (!proc) return 0;
    const auto groups = StartedProcessGroups();
    while (dirent* e = readdir(proc)) {
        // Directories named by a number are processes; the other names in /proc are skipped.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The line reads like "123 (name) S 1 120 ...". The name may itself hold blanks and
        // parentheses, so its end is the last ')' and not the first.
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::string comm = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
        // Skips ") ", so the fields read next are the state, the parent and the process group.
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        long ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        // "chromedriver" contains "chrom" as well and has to be ruled out by name.
        if (comm.find("chromedriver") != std::string::npos || comm.find("chrom") == std::string::npos) continue;
        // Without this check a Chromium the developer has open on the same machine would be killed
        // too.
        if (std::find(groups.begin(), groups.end(), static_cast<pid_t>(pgrp)) == groups.end()) continue;
        if (::kill(std::atoi(e->d_name), SIGKILL) == 0) ++killed;
    }
    closedir(proc);
    return killed;
}

class BrowserCrashTest : public test::NoBrowserLeftTest {
protected:
    test::FakeServer server;
    test::TempAppFolder app;
};

TEST_F(BrowserCrashTest, OperationAfterChromiumDiedEndsWithAMessage) {
    server.Http().Get(
        "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("<p>page</p>", "text/html"); });
    server.Start();
    auto ctx = app.Context();
    auto browser = CreateBrowser(ctx);
    browser->navigate(server.Base() + "/");
    // The page has to be finished first, so that the error below comes from the kill and not from
    // an interrupted load.
    WaitForPage(ctx, *browser);
    ASSERT_GT(KillChromium(), 0);
    try {
        // chromedriver still runs, so the loss may show at any of these three calls. The test asks
        // only that one of them ends with the message.
        browser->navigate(server.Base() + "/");
        WaitForPage(ctx, *browser);
        browser->document().BodyInnerHTML();
        ADD_FAILURE() << "no error after Chromium died";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("ブラウザ"));
    }
    // Closes what is left of the browser inside the test body, before the base class looks for
    // remaining processes.
    browser.reset();
}

TEST_F(BrowserCrashTest, PublisherWhoseBrowserDiesMidRunFailsCleanly) {
    // The login form's answer kills Chromium before it is sent.
    server.Http().Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<form name=\"login\" action=\"/editor\" method=\"get\"><input name=\"id\"><input name=\"pass\">"
            "</form>",
            "text/html");
    });
    server.Http().Get("/editor", [](const httplib::Request&, httplib::Response& res) {
        KillChromium();
        res.set_content("<form name=\"entry\"></form>", "text/html");
    });
    server.Start();
    auto ctx = app.Context();
    // Names ending in ".localhost" lead to the loopback address, so the login page comes from the
    // local server although its host begins with the service's name.
    PublisherArgs args{"me", "pw", "b",   "http://fc2.com.localhost:" + std::to_string(server.Port()) + "/login",
                       "c",  "t",  "body"};
    try {
        PostToFc2(ctx, args);
        ADD_FAILURE() << "the run reported success after Chromium died";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("ブラウザ")) << e.what();
        // "pw" is the password in args, which must not appear in the message.
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("pw")));
    }
}

}  // namespace
}  // namespace velkarin
