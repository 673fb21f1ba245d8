#pragma once
// The Browser on Chromium driven through chromedriver (W3C WebDriver on loopback).
//
// One object owns one chromedriver, started on a free loopback port in a process group of its own,
// one session (one Chromium) and one fresh profile folder. Quit, the destructor and every failed
// start end them all and remove the profile.
//
// Chromium's window cannot be shown once it runs headless, so when a window could be shown (a
// display exists and [browser] visible allows it) the session is started at the first operation
// that needs the page; an address given to navigate before then is opened at that moment, and
// SetVisible(true) before it decides between a window and headless. Without a display Chromium
// starts headless at once, so a browser that cannot start fails in CreateBrowser.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "browser/browser.h"
#include "browser/process_group.h"
#include "browser/webdriver_client.h"

namespace velkarin {

class WebDriverBrowser;

class WebDriverDocument : public Document {
public:
    explicit WebDriverDocument(WebDriverBrowser& b) : b_(b) {}
    std::string readyState() override;
    std::unique_ptr<Form> Forms(const std::string& name) override;
    std::unique_ptr<Form> Forms(int index) override;
    std::unique_ptr<Element> All(const std::string& nameOrId) override;
    std::string BodyInnerHTML() override;
    int linksLength() override;
    Link links(int index) override;

private:
    WebDriverBrowser& b_;
};

class WebDriverBrowser : public Browser {
public:
    explicit WebDriverBrowser(const RunContext& ctx);
    ~WebDriverBrowser() override;

    // Starts chromedriver (and Chromium when it will run headless). Throws VelkarinError saying
    // what to install when either is missing or fails to start.
    void Start();

    void navigate(const std::string& url) override;
    void navigate2(const std::string& scriptUrl) override;
    void SetVisible(bool visible) override;
    bool Busy() override;
    Document& document() override { return document_; }
    std::string locationurl() override;
    void Refresh() override;
    void Quit() override;

    PageState State() override;
    // Runs `body` as the body of a function inside the page (arguments as given) and returns its
    // value; `what` names the operation for messages. With `runsPageCode` the page's requests from
    // now on belong to this operation (the next WaitForPage waits for them).
    nlohmann::json Script(const std::string& body, const nlohmann::json& args, const std::string& what,
                          bool runsPageCode = false);
    // The address of the current page for messages (the last one known; never blocks long).
    std::string AddressForMessages() const { return lastUrl_; }
    [[noreturn]] void Fail(const WebDriverError& e, const std::string& what);
    const RunContext& Context() const { return ctx_; }

private:
    void EnsureSession();
    void CreateSession(bool headless);
    nlohmann::json Call(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr);
    std::chrono::milliseconds PageTimeout() const;
    void Shutdown();

    const RunContext& ctx_;
    WebDriverDocument document_;
    std::filesystem::path tempDir_;
    ProcessGroup driver_;
    std::unique_ptr<WebDriverClient> client_;
    std::string chromium_;
    // What chromedriver starts as Chromium: the launcher that ties it to chromedriver's life, or
    // Chromium itself where no launcher can run.
    std::string chromiumBinary_;
    std::string session_;
    bool canShow_ = false;
    bool visibleRequested_ = false;
    bool closed_ = false;
    std::optional<std::string> pendingUrl_;
    std::string lastUrl_;
};

// Removes the browser folders under `base` whose owning process no longer exists (left by a run
// that was killed), ending first any process still using one (a Chromium that outlived its run);
// returns how many folders went.
int SweepAbandonedProfiles(const std::filesystem::path& base);

}  // namespace velkarin
