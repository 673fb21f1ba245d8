// The Chromium browser against loopback pages: markup, forms, elements, links, the page waits and
// the way faults are reported. One browser serves the suite; tests that must end a browser start
// their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <map>
#include <thread>

#include "browser/browser.h"
#include "fakes/fake_server.h"
#include "platform/error.h"
#include "support/browser_leaks.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

using test::FakeServer;
using test::LiveBrowserGroups;
using test::TempAppFolder;
using ::testing::HasSubstr;

// Pages by name; "/page?n=NAME" serves <body>BODY</body> exactly as written.
const std::map<std::string, std::string>& Pages() {
    // Built once, on the first call. Unquoted attributes, single quotes, line breaks and
    // full-width blanks are there on purpose, because the markup tests compare what becomes of
    // them. The script of "fetching" just defines functions; a test starts a request by calling
    // one, whereas "polling" starts its own while loading.
    static const std::map<std::string, std::string> pages = {
        {"select",
         "<select name=\"c\">\n<option value=\"1\" selected>日記　</option>\n<option value=\"2\">旅行　</option>\n</select>"},
        {"attributes",
         "<a href=\"/p?x=1&amp;y=2\" title='a \"b\"' class=k>リンク &amp; 文</a><input type=checkbox checked disabled "
         "name=c1 value=\"\">"},
        {"blanks", "<p>a <b>b</b>\n  <i>c</i></p>\n\n<div\n>　</div>"},
        {"nested",
         "<div id=\"d\"><select name=\"outer\">\n  <optgroup label=\"旅 行\">\n    <option value=\"7\">京都　</option>\n  "
         "</optgroup>\n</select></div>"},
        {"document",
         "<form name=\"first\" action=\"/page\"><input name=\"n\" value=\"second\"></form>\n"
         "<form id=\"byid\"><input name=\"x\" value=\"in second form\"></form>\n"
         "<input id=\"out\" value=\"\">\n"
         "<select name=\"s\" onchange=\"document.getElementById('out').value = 'changed to ' + this.value\">"
         "<option value=\"a\">A</option><option value=\"b\">B</option><option value=\"c\">C</option></select>\n"
         "<button id=\"btn\" onclick=\"document.getElementById('out').value = 'clicked'\">押す</button>\n"
         "<a href=\"page?n=second\" title=\"次 へ\">次へ</a> <a href=\"/watch?v=1\">動画</a>"},
        {"second", "<p id=\"marker\">second page</p>"},
        {"refusedForm", "<form name=\"away\" action=\"REFUSED\" method=\"post\"><input name=\"x\"></form>"},
        {"polling", "<p id=\"marker\">polls</p><script>fetch('/hang');</script>"},
        {"fetching",
         "<input id=\"out\" value=\"before\">\n"
         "<script>\n"
         "function viaFetch() { fetch('/slow').then(function (r) { return r.text(); })\n"
         "  .then(function (t) { document.getElementById('out').value = t; }); }\n"
         "function viaXhr() { var x = new XMLHttpRequest(); x.open('GET', '/slow');\n"
         "  x.onload = function () { document.getElementById('out').value = 'xhr ' + x.responseText; }; x.send(); }\n"
         "function thenNavigate() { fetch('/slow').then(function () { location.href = '/page?n=second'; }); }\n"
         "function hang() { fetch('/hang'); }\n"
         "</script>"},
    };
    return pages;
}

// The server, folder, context and browser are static and shared, since starting Chromium for each
// test would be slow. Tests also inherit the page and the settings the last one left, so they open
// their page first and put back any setting they change.
class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new FakeServer();
        server_->Http().Get("/page", [](const httplib::Request& req, httplib::Response& res) {
            auto it = Pages().find(req.get_param_value("n"));
            if (it == Pages().end()) {
                res.status = 404;
                return;
            }
            std::string body = it->second;
            // The refusing address is known only when the test runs.
            if (auto at = body.find("REFUSED"); at != std::string::npos) body.replace(at, 7, refusedAction_);
            res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + body +
                                "</body></html>",
                            "text/html; charset=utf-8");
        });
        server_->Http().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Long enough that a wait which ignored the request would return early and find the
            // old value in the page.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            res.set_content("answered", "text/plain");
        });
        server_->Http().Get("/hang", [](const httplib::Request&, httplib::Response& res) {
            // Lies between the two time limits the tests use: longer than 1 second, so that a wait
            // gives up, and well under 20, so that a later wait sees it finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            res.set_content("late", "text/plain");
        });
        server_->Start();
        app_ = new TempAppFolder();
        // Noted before the browser starts, so that TearDown can tell the suite's browser from
        // groups that were there earlier.
        groupsBefore_ = StartedProcessGroups();
        ctx_ = new RunContext(app_->Context());
        // The suite takes over ownership as a plain pointer and deletes it in TearDownTestSuite.
        browser_ = CreateBrowser(*ctx_).release();
    }

    static void TearDownTestSuite() {
        // Taken down in the reverse order of setting up: the browser goes before the context, the
        // folder and the server it was started with. The check for leftover processes follows once
        // the browser is deleted.
        browser_->Quit();
        delete browser_;
        EXPECT_TRUE(LiveBrowserGroups().empty()) << "the suite's browser left processes running";
        delete ctx_;
        delete app_;
        delete server_;
    }

    void TearDown() override {
        // Only the suite's own browser may still run between tests.
        std::vector<pid_t> keep;
        // The first group not known before the suite is taken as the shared browser, and the loop
        // stops there. Further groups are not put on the list, so one that a test left running is
        // reported.
        for (pid_t g : StartedProcessGroups()) {
            if (std::find(groupsBefore_.begin(), groupsBefore_.end(), g) == groupsBefore_.end()) {
                keep.push_back(g);
                break;
            }
        }
        EXPECT_TRUE(LiveBrowserGroups(keep).empty()) << "a test left a chromedriver or Chromium running";
    }

    // Loads a page by its key in Pages() and returns when it has settled, so a test can read the
    // document straight away.
    static void Open(const std::string& name) {
        browser_->navigate(server_->Base() + "/page?n=" + name);
        WaitForPage(*ctx_, *browser_);
    }

    static FakeServer* server_;
    // Read by the server's handler when the page is requested, so it has to be set before
    // Open("refusedForm").
    static inline std::string refusedAction_;
    static TempAppFolder* app_;
    static RunContext* ctx_;
    static Browser* browser_;
    static std::vector<pid_t> groupsBefore_;
};

FakeServer* BrowserTest::server_ = nullptr;
TempAppFolder* BrowserTest::app_ = nullptr;
RunContext* BrowserTest::ctx_ = nullptr;
Browser* BrowserTest::browser_ = nullptr;
std::vector<pid_t> BrowserTest::groupsBefore_;

TEST_F(BrowserTest, BodyMarkupOfRealPagesIsClassic) {
    struct Row {
        const char* page;
        const char* expected;
    };
    const Row rows[] = {
        {"select",
         "<SELECT name=c> <OPTION value=1 selected>日記　</OPTION> <OPTION value=2>旅行　</OPTION> </SELECT>"},
        {"attributes",
         "<A href=\"/p?x=1&amp;y=2\" title=\"a &quot;b&quot;\" class=k>リンク &amp; 文</A>"
         "<INPUT type=checkbox checked disabled name=c1 value=\"\">"},
        {"blanks", "<P>a <B>b</B> <I>c</I></P> <DIV>　</DIV>"},
        {"nested",
         "<DIV id=d><SELECT name=outer> <OPTGROUP label=\"旅 行\"> <OPTION value=7>京都　</OPTION> </OPTGROUP> "
         "</SELECT></DIV>"},
    };
    for (const Row& row : rows) {
        Open(row.page);
        // The page's name is added to a failure, since all rows share this line.
        EXPECT_EQ(browser_->document().BodyInnerHTML(), row.expected) << row.page;
    }
}

TEST_F(BrowserTest, SelectInnerMarkupIsItsOptions) {
    Open("select");
    // The blanks at both ends come from the line breaks just inside the select. Its own tag is not
    // part of the result.
    EXPECT_EQ(browser_->document().All("c")->InnerHTML(),
              " <OPTION value=1 selected>日記　</OPTION> <OPTION value=2>旅行　</OPTION> ");
}

TEST_F(BrowserTest, FormsElementsAndLinks) {
    Open("document");
    Document& doc = browser_->document();
    // Forms are counted from 0, so 1 is the second one. That form has an id and no name, and the
    // next line shows that the text lookup finds it by the id.
    EXPECT_EQ(doc.Forms(1)->elements("x")->Value(), "in second form");
    EXPECT_EQ(doc.Forms("byid")->elements("x")->Value(), "in second form");

    auto out = doc.All("out");
    // Index 2 is the third option, "c". Setting the index from a script does not run the page's
    // onchange handler, which is why the event is fired separately.
    doc.All("s")->SetSelectedIndex(2);
    doc.All("s")->fireEvent("onchange");
    // The element was fetched before the change and still reads the current value, so a handle is
    // not a copy of the page at that moment.
    EXPECT_EQ(out->Value(), "changed to c");
    doc.All("btn")->Click();
    EXPECT_EQ(out->Value(), "clicked");
    out->SetValue("日本語の値");
    EXPECT_EQ(doc.All("out")->Value(), "日本語の値");

    ASSERT_EQ(doc.linksLength(), 2);
    // The markup keeps the address as the page wrote it, while href is the full address worked out
    // against the page.
    Link first = doc.links(0);
    EXPECT_EQ(first.OuterHTML, "<A href=\"page?n=second\" title=\"次 へ\">次へ</A>");
    EXPECT_EQ(first.href, server_->Base() + "/page?n=second");
    EXPECT_EQ(doc.links(1).href, server_->Base() + "/watch?v=1");

    // Submitting navigates; the wait then sees the new page.
    doc.Forms("first")->submit();
    WaitForPage(*ctx_, *browser_);
    EXPECT_EQ(browser_->locationurl(), server_->Base() + "/page?n=second");
    // Reloading drops the old document, so the wait is needed again before the marker is read.
    browser_->Refresh();
    WaitForPage(*ctx_, *browser_);
    EXPECT_EQ(browser_->document().All("marker")->InnerHTML(), "second page");
    EXPECT_EQ(browser_->document().readyState(), "complete");
}

TEST_F(BrowserTest, MissingPartsNameThemselvesAndThePage) {
    Open("document");
    const std::string address = server_->Base() + "/page?n=document";
    // Runs a call that must fail and checks that the message names both the missing part and the
    // address of the page, which a user needs to see what changed on the blog.
    auto expectMessage = [&](auto call, const std::string& part) {
        try {
            call();
            ADD_FAILURE() << "no error for " << part;
        } catch (const VelkarinError& e) {
            EXPECT_THAT(e.what(), HasSubstr(part));
            EXPECT_THAT(e.what(), HasSubstr(address));
        }
    };
    expectMessage([&] { browser_->document().Forms("login"); }, "\"login\"");
    // The page has two forms. The message repeats the index as it was passed.
    expectMessage([&] { browser_->document().Forms(5); }, "5 番目");
    expectMessage([&] { browser_->document().All("nothing"); }, "\"nothing\"");
    expectMessage([&] { browser_->document().Forms("first")->elements("pass"); }, "\"pass\"");
    expectMessage([&] { browser_->document().links(9); }, "9 番目");

    // A control of a page that has gone.
    auto input = browser_->document().All("out");
    Open("second");
    EXPECT_THROW(input->Value(), VelkarinError);
}

TEST_F(BrowserTest, ScriptAddressRunsInThePageAndItsErrorsAreIgnored) {
    Open("document");
    // The capitals check that the scheme is recognised in any case. The assignment comes before
    // the call to an unknown function, so "ran" shows that the script started and that its later
    // error stayed in the page.
    browser_->navigate2("JavaScript:document.getElementById('out').value='ran';undefinedFunction()");
    EXPECT_EQ(browser_->document().All("out")->Value(), "ran");
    // %20 has to be decoded before the script runs; otherwise the value would read "a%20b".
    browser_->navigate2("javascript:document.getElementById('out').value='a%20b'");
    EXPECT_EQ(browser_->document().All("out")->Value(), "a b");
    // This text cannot be parsed, so no part of it runs and the value from the step before is
    // still there.
    browser_->navigate2("javascript:this is not a script");
    EXPECT_EQ(browser_->document().All("out")->Value(), "a b");
}

TEST_F(BrowserTest, WaitForPageWaitsForRequestsThePageStarted) {
    Open("fetching");
    // The call returns as soon as the request has started. The value changes from "before" to
    // "answered" only after the 600 ms answer, so the wait has to follow that request.
    browser_->navigate2("javascript:viaFetch()");
    WaitForPage(*ctx_, *browser_);
    EXPECT_EQ(browser_->document().All("out")->Value(), "answered");

    // The same for XMLHttpRequest. The "xhr " prefix keeps this result apart from the "answered"
    // still in the field.
    browser_->navigate2("javascript:viaXhr()");
    WaitForPage(*ctx_, *browser_);
    EXPECT_EQ(browser_->document().All("out")->Value(), "xhr answered");
}

TEST_F(BrowserTest, WaitForPageFollowsANavigationStartedByAnAnswer) {
    Open("fetching");
    // The navigation starts only after the answer has come in. A wait that stopped once the
    // request ended would still see the old page.
    browser_->navigate2("javascript:thenNavigate()");
    WaitForPage(*ctx_, *browser_);
    EXPECT_EQ(browser_->locationurl(), server_->Base() + "/page?n=second");
    EXPECT_EQ(browser_->document().All("marker")->InnerHTML(), "second page");
}

TEST_F(BrowserTest, WaitForPageGivesUpNamingThePage) {
    Open("fetching");
    // Shorter than the 2.5 seconds /hang takes. The change acts on a context made earlier, so the
    // limit is not fixed when the context is created.
    app_->settings.browser.page_timeout_s = 1;
    browser_->navigate2("javascript:hang()");
    try {
        WaitForPage(*ctx_, *browser_);
        ADD_FAILURE() << "the wait did not give up";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr(server_->Base() + "/page?n=fetching"));
        // The limit appears in the message as it is set, here 1 second.
        EXPECT_THAT(e.what(), HasSubstr("1 秒"));
    }
    // The settings belong to the whole suite. The longer limit also gives the wait below time to
    // see the hanging request end.
    app_->settings.browser.page_timeout_s = 20;
    // The request answers in the end; the page is usable again.
    WaitForPage(*ctx_, *browser_);
}

TEST_F(BrowserTest, WaitForPageLeavesAloneRequestsOfTheLoadAndOfEarlierOperations) {
    // With 1 second against a request of 2.5 seconds, Open() itself would throw if the wait
    // counted what the page started while loading.
    app_->settings.browser.page_timeout_s = 1;
    // The page's own request runs past the time limit; the wait does not wait for it.
    Open("polling");
    EXPECT_EQ(browser_->document().All("marker")->InnerHTML(), "polls");
    // Put back for the tests that follow, which share these settings.
    app_->settings.browser.page_timeout_s = 20;
}

// A server that refuses the connection, reached by going to its address or by sending a form to
// it, is said as such, never read as a page that lacks the form a publisher looks for.
TEST_F(BrowserTest, ARefusedConnectionEndsTheWaitSayingSo) {
    test::RefusedPort refused;
    // Has to be in place before the second row opens its page, where it becomes the form's target.
    refusedAction_ = refused.Base() + "/login";
    // The two rows reach the closed port in different ways, by going to an address and by a form's
    // submit. Both must end in the same failure.
    struct Case {
        const char* name;
        std::function<void()> go;
    } cases[] = {
        {"navigation", [&] { browser_->navigate(refused.Base() + "/"); }},
        {"a form sent there",
         [&] {
             Open("refusedForm");
             browser_->document().Forms("away")->submit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call and the wait share the try block because the refusal may show up in either one.
        try {
            c.go();
            WaitForPage(*ctx_, *browser_);
            ADD_FAILURE() << "no failure";
        } catch (const VelkarinError& e) {
            EXPECT_EQ(e.failure(), Failure::ConnectionRefused) << e.what();
            EXPECT_THAT(e.what(), HasSubstr("ERR_CONNECTION_REFUSED"));
            // Chromium shows its own error page under an internal address. The message must not
            // give that address to the user.
            EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("chrome-error")));
        }
    }
}

// Needs no browser: Pause depends on the context alone, so this test stands outside the fixture.
TEST(Pause, ZeroOrLessReturnsAndCancelInterrupts) {
    TempAppFolder app;
    RunContext ctx = app.Context();
    Pause(ctx, 0);
    Pause(ctx, -5);
    // Cancels after 50 ms a pause of 60000, so the test ends quickly only if the pause notices the
    // cancel while it runs.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        app.cancel.Cancel();
    });
    EXPECT_THROW(Pause(ctx, 60000), Cancelled);
    // A std::thread that is destroyed while still joinable ends the program, so it is joined
    // before the function returns.
    canceller.join();
}

// These tests start browsers of their own, so they use the base class that looks for leftover
// processes and not the suite's shared browser.
class BrowserFaultTest : public test::NoBrowserLeftTest {};

TEST_F(BrowserFaultTest, MissingProgramsSayWhatToInstall) {
    TempAppFolder app;
    RunContext ctx = app.Context();
    // Set after the context was made and still seen by CreateBrowser.
    app.settings.browser.chromedriver = "/nonexistent/chromedriver";
    try {
        CreateBrowser(ctx);
        ADD_FAILURE() << "a browser without chromedriver";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("chromium-driver"));
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/chromedriver"));
        // The step and the kind of failure are checked beside the text, so that code can react to
        // them without reading the message.
        EXPECT_EQ(e.step(), "browser-start");
        EXPECT_EQ(e.failure(), Failure::BrowserNotStarted);
    }
    // The driver is put right again so that the missing Chromium is the fault that is met. This
    // expects a driver at that path on the machine.
    app.settings.browser.chromedriver = "/usr/bin/chromedriver";
    app.settings.browser.chromium = "/nonexistent/chromium";
    try {
        CreateBrowser(ctx);
        ADD_FAILURE() << "a browser without Chromium";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("apt-get install chromium"));
        EXPECT_EQ(e.step(), "browser-start");
    }
}

TEST_F(BrowserFaultTest, ChromiumThatFailsToStartIsReportedAndNothingIsLeft) {
    TempAppFolder app;
    RunContext ctx = app.Context();
    // The program exists and runs but exits at once. This is a different case from the missing
    // file above, because a driver may already be running and has to be ended as well.
    app.settings.browser.chromium = "/bin/false";
    try {
        CreateBrowser(ctx);
        ADD_FAILURE() << "a browser on /bin/false";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Chromium を起動できません"));
        EXPECT_EQ(e.step(), "browser-start");
        EXPECT_EQ(e.failure(), Failure::BrowserNotStarted);
    }
}

TEST_F(BrowserFaultTest, CancelDuringAWaitClosesEverything) {
    FakeServer server;
    server.Http().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<script>function hang() { fetch('/hang'); }</script>", "text/html");
    });
    server.Http().Get("/hang", [](const httplib::Request&, httplib::Response& res) {
        // Much longer than the 200 ms before the cancel, so the wait is still busy with this
        // request when the cancel comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("late", "text/plain");
    });
    server.Start();
    TempAppFolder app;
    RunContext ctx = app.Context();
    auto browser = CreateBrowser(ctx);
    browser->navigate(server.Base() + "/");
    WaitForPage(ctx, *browser);
    // Started by the test after the page was ready, because the wait does not count requests made
    // during loading.
    browser->navigate2("javascript:hang()");
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        app.cancel.Cancel();
    });
    // Cancelled is a type of its own, so a stop the user asked for is not reported as a page that
    // took too long.
    EXPECT_THROW(WaitForPage(ctx, *browser), Cancelled);
    canceller.join();
    // Ends the browser before the base class checks that no process is left.
    browser.reset();
}

}  // namespace
}  // namespace velkarin
