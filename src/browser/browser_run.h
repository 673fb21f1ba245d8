#pragma once
// The lifecycle of every browser run (the four browser publishers and the video lookup): one
// browser per run that is quit on every path, the wait after each page step, the pause that ends a
// normal run; and the publishers' work files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "browser/browser.h"
#include "platform/context.h"

namespace velkarin {

class BrowserRun {
public:
    explicit BrowserRun(const RunContext& ctx);
    // Quits the browser when the run did not get to Finish (an error or Cancel).
    ~BrowserRun();
    BrowserRun(const BrowserRun&) = delete;
    BrowserRun& operator=(const BrowserRun&) = delete;

    Browser& browser() { return *browser_; }
    Document& document() { return browser_->document(); }

    // navigate, then WaitForPage.
    void Open(const std::string& url);
    void Wait();
    // Quit, then the pause after every browser run ([timing] pause_after_browser_run_ms).
    void Finish();

private:
    const RunContext& ctx_;
    std::unique_ptr<Browser> browser_;
};

// Opens a service's login page (`open`: the navigation) and finds its login form (`findLoginForm`),
// before anything is typed into it. What fails here (the page did not load, or loaded without the
// form) has sent the service nothing and is thrown as LoginPageNotLoaded, which a loop that keeps
// going may try again; a cancel passes through as it came.
void OpenLoginPage(Browser& browser, const std::function<void()>& open,
                   const std::function<void(Document&)>& findLoginForm);
// The same for the usual way there: `url` opened in the run's browser, shown, and waited for; then
// `further` (another page to reach the form), when given.
void OpenLoginPage(BrowserRun& run, const std::string& url, const std::function<void(Document&)>& findLoginForm,
                   const std::function<void()>& further = {});

// After submitting a login form: `findLoginForm` looks for that form the way the login step found
// it. Still there, the service refused the login (a wrong ID or password shows the form again):
// throws VelkarinError of the kind Failure::WrongLogin naming `service` (the kind's name as its
// registry row shows it, the same on every browser blog), then `advice` (the general advice when
// empty). Gone, the run goes on. Any other fault (a cancel, a closed browser) passes
// through as it came.
void RequireLoginFormLeft(Browser& browser, const std::function<void(Document&)>& findLoginForm,
                          const std::string& service, std::string_view advice = {});

// After the save step: a page that still shows the entry form `formName` means the service did not
// take the article (a refused or failed save shows the form again). Throws VelkarinError saying the
// article may not have been saved. Only the form's absence lets the run go on; any other fault (a
// cancel, a closed browser) passes through as it came.
void RequireEntryFormLeft(Browser& browser, const std::string& formName, const std::string& service);

// Writes markup as a work file of the application folder: created anew, one line break appended.
void WriteMarkupFile(const RunContext& ctx, const std::string& name, const std::string& markup);

}  // namespace velkarin
