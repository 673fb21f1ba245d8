#include "browser/browser_run.h"

#include <mutex>

#include "platform/error.h"
#include "platform/text_file.h"

namespace velkarin {

BrowserRun::BrowserRun(const RunContext& ctx) : ctx_(ctx), browser_(CreateBrowser(ctx)) {}

BrowserRun::~BrowserRun() {
    if (!browser_) return;
    try {
        browser_->Quit();
    } catch (...) {
        // The error that ended the run is the one the user needs to see.
    }
}

void BrowserRun::Open(const std::string& url) {
    browser_->navigate(url);
    Wait();
}

void BrowserRun::Wait() { WaitForPage(ctx_, *browser_); }

void BrowserRun::Finish() {
    browser_->Quit();
    browser_.reset();
    PauseFor(ctx_, ctx_.settings.timing.pause_after_browser_run_ms);
}

void OpenLoginPage(Browser& browser, const std::function<void()>& open,
                   const std::function<void(Document&)>& findLoginForm) {
    try {
        open();
        findLoginForm(browser.document());
    } catch (const Cancelled&) {
        throw;
    } catch (const VelkarinError& e) {
        throw LoginPageNotLoaded(e.failure(), e.what(), e.step());
    }
}

void OpenLoginPage(BrowserRun& run, const std::string& url, const std::function<void(Document&)>& findLoginForm,
                   const std::function<void()>& further) {
    OpenLoginPage(
        run.browser(),
        [&] {
            run.browser().navigate(url);
            run.browser().SetVisible(true);
            run.Wait();
            if (further) further();
        },
        findLoginForm);
}

void RequireLoginFormLeft(Browser& browser, const std::function<void(Document&)>& findLoginForm,
                          const std::string& service, std::string_view advice) {
    try {
        findLoginForm(browser.document());
    } catch (const VelkarinError& e) {
        // Only the form's absence says the login went through; a cancel or a dead browser is no answer.
        if (e.failure() == Failure::PageChanged) return;
        throw;
    }
    throw VelkarinError(
        Failure::WrongLogin,
        PlainMessage(Failure::WrongLogin, service,
                     "ログインの後もページ " + browser.locationurl() + " にログインフォームがあります", advice),
        service);
}

void RequireEntryFormLeft(Browser& browser, const std::string& formName, const std::string& service) {
    try {
        browser.document().Forms(formName);
    } catch (const VelkarinError& e) {
        // Only the form's absence says the service moved on from the editor; a cancel or a browser
        // that went away says nothing about the save and must not read as a saved article.
        if (e.failure() == Failure::PageChanged) return;
        throw;
    }
    throw VelkarinError(service + " の記事は保存されなかったかもしれません。保存の後もページ " + browser.locationurl() +
                            " に投稿フォーム \"" + formName +
                            "\" が残っています。ブログの管理画面で確かめてから投稿し直してください。",
                        service);
}

void WriteMarkupFile(const RunContext& ctx, const std::string& name, const std::string& markup) {
    // Two browser records of a loop may run at once, and two services share a work file: each
    // write is whole, the last one stays.
    static std::mutex writing;
    std::lock_guard<std::mutex> lock(writing);
    WriteTextLines(ctx.folder.File(name), {markup});
}

}  // namespace velkarin
