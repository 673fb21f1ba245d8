#include "browser/webdriver_browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "browser/classic_markup.h"
#include "browser/page_scripts.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/text.h"

namespace velkarin {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const char kStep[] = "browser";
// Failures to start chromedriver or Chromium: a setup fault, which callers that swallow page
// failures still let through.
const char kStartStep[] = "browser-start";
const char kElementKey[] = "element-6066-11e4-a52e-4f735466cecf";

// chromedriver ends a page load itself after the page timeout; this margin lets its answer (an
// error naming the timeout) arrive before this side gives up on the command.
constexpr auto kCommandMargin = 15s;
// chromedriver is ready well within this on a loaded machine; longer means it will not be.
constexpr auto kDriverStartLimit = 10s;
// One readiness poll of chromedriver, and the rest between polls.
constexpr auto kStatusPollTimeout = 1s;
constexpr auto kStatusPollInterval = 20ms;
// Starting Chromium (a new profile, its first window) is slow on a busy machine.
constexpr auto kSessionStartLimit = 120s;
// Closing the session when the run ends; a chromedriver that takes longer is ended with its group.
constexpr auto kSessionCloseLimit = 5s;
// A port taken by someone else between choosing and binding it makes chromedriver exit: try again.
constexpr int kDriverStartAttempts = 3;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The browser's temporary folder is named for the process that owns it, so that one left by a
// run that was killed can be recognised and removed by the next.
const char kProfilePrefix[] = "velkarin-chromium-";

// chromedriver ends with this program (it is started with PR_SET_PDEATHSIG), but the Chromium it
// starts would run on after a SIGKILL of ours: the launcher gives Chromium the same tie to
// chromedriver, so a killed run leaves no browser. setpriv (util-linux) sets the signal and execs
// Chromium, which keeps the launcher's process id as chromedriver expects.
const char kSetpriv[] = "/usr/bin/setpriv";
// sun_path of a Unix socket holds 107 characters and its NUL; Chromium's socket lies at
// "<TMPDIR>/org.chromium.Chromium.XXXXXX/SingletonSocket".
constexpr std::size_t kSocketPathLimit = 107;
constexpr std::size_t kChromiumSocketTail =
    std::char_traits<char>::length("/org.chromium.Chromium.XXXXXX/SingletonSocket");

std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Writes the launcher into the run's folder and returns it; returns Chromium itself when no
// launcher can run there (no setpriv, or a folder mounted noexec).
std::string WriteChromiumLauncher(const fs::path& folder, const std::string& chromium) {
    if (!IsExecutable(kSetpriv)) return chromium;
    const fs::path launcher = folder / "chromium-launcher";
    {
        std::ofstream out(launcher, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\nexec " << kSetpriv << " --pdeathsig KILL -- " << ShellQuoted(chromium) << " \"$@\"\n";
        if (!out.flush()) return chromium;
    }
    std::error_code ec;
    fs::permissions(launcher, fs::perms::owner_all, fs::perm_options::replace, ec);
    return !ec && IsExecutable(launcher.string()) ? launcher.string() : chromium;
}

bool IsElementRef(const json& v) { return v.is_object() && v.contains(kElementKey); }

// A page that lacks what a publisher looks for: the service changed its page, or the login failed
// and another page stands there.
VelkarinError PageChanged(const WebDriverBrowser& b, const std::string& what) {
    return VelkarinError(Failure::PageChanged, PlainMessage(Failure::PageChanged, b.AddressForMessages(), what), kStep);
}

// A browser that cannot start says so first, then what is missing and how to install it; the
// video lookup tells this failure from a page without a video by its kind.
VelkarinError StartError(const std::string& why) {
    return VelkarinError(Failure::BrowserNotStarted, FailureSentence(Failure::BrowserNotStarted, "") + why, kStartStep);
}

class WebDriverElement : public Element {
public:
    WebDriverElement(WebDriverBrowser& b, json ref, std::string label)
        : b_(b), ref_(std::move(ref)), label_(std::move(label)) {}

    std::string Value() override {
        json v = Run("var e = arguments[0]; return e.value === undefined || e.value === null ? '' : String(e.value);",
                     json::array({ref_}));
        return v.is_string() ? v.get<std::string>() : std::string();
    }
    void SetValue(const std::string& value) override {
        Run("arguments[0].value = arguments[1];", json::array({ref_, value}));
    }
    std::string InnerHTML() override {
        std::string body =
            std::string(page_scripts::kWalker) +
            "var e = arguments[0]; var kids = (e.tagName === 'TEMPLATE' && e.content) ? e.content.childNodes"
            " : e.childNodes; return [e.tagName, JSON.stringify(walkAll(kids))];";
        json v = Run(body, json::array({ref_}));
        if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string()) return {};
        return SerializeClassicNodes(json::parse(v[1].get<std::string>(), nullptr, false), v[0].get<std::string>());
    }
    void Click() override { Run("arguments[0].click();", json::array({ref_}), true); }
    void SetSelectedIndex(int16_t index) override {
        Run("arguments[0].selectedIndex = arguments[1];", json::array({ref_, index}));
    }
    void fireEvent(const std::string& eventName) override {
        Run("var t = String(arguments[1]).replace(/^on/i, '').toLowerCase();"
            "var ev = /click|mouse/.test(t) ? new MouseEvent(t, {bubbles: true, cancelable: true, view: window})"
            " : new Event(t, {bubbles: true, cancelable: true});"
            "arguments[0].dispatchEvent(ev);",
            json::array({ref_, eventName}), true);
    }

private:
    json Run(const std::string& body, const json& args, bool runsPageCode = false) {
        try {
            return b_.Script(body, args, label_, runsPageCode);
        } catch (const WebDriverError& e) {
            if (e.code() == "stale element reference" || e.code() == "no such element" ||
                e.code() == "detached shadow root") {
                throw PageChanged(b_, label_ + " はもうページにありません");
            }
            throw;
        }
    }

    WebDriverBrowser& b_;
    json ref_;
    std::string label_;
};

class WebDriverForm : public Form {
public:
    WebDriverForm(WebDriverBrowser& b, json ref, std::string label)
        : b_(b), ref_(std::move(ref)), label_(std::move(label)) {}

    std::unique_ptr<Element> elements(const std::string& name) override {
        json v = b_.Script(
            "var e = arguments[0].elements.namedItem(arguments[1]);"
            "if (e && !(e instanceof Element) && e.length) e = e[0];"
            "return e || null;",
            json::array({ref_, name}), label_);
        if (!IsElementRef(v)) {
            throw PageChanged(b_, label_ + " にコントロール " + Quoted(name) + " がありません");
        }
        return std::make_unique<WebDriverElement>(b_, v, label_ + " のコントロール " + Quoted(name));
    }

    void submit() override {
        // The prototype's submit: a control named "submit" hides the form's own method.
        b_.Script("HTMLFormElement.prototype.submit.call(arguments[0]);", json::array({ref_}), label_, true);
    }

private:
    WebDriverBrowser& b_;
    json ref_;
    std::string label_;
};

}  // namespace

// ---- document ----

std::string WebDriverDocument::readyState() { return b_.State().readyState; }

std::unique_ptr<Form> WebDriverDocument::Forms(const std::string& name) {
    json v = b_.Script(
        "var n = arguments[0];"
        "for (var i = 0; i < document.forms.length; i++) {"
        "  var f = document.forms[i]; if (f.getAttribute('name') === n || f.id === n) return f; }"
        "return null;",
        json::array({name}), "フォーム " + Quoted(name));
    if (!IsElementRef(v)) {
        throw PageChanged(b_, "フォーム " + Quoted(name) + " がありません");
    }
    return std::make_unique<WebDriverForm>(b_, v, "フォーム " + Quoted(name));
}

std::unique_ptr<Form> WebDriverDocument::Forms(int index) {
    const std::string label = std::to_string(index) + " 番目（0 から数えて）のフォーム";
    json v = b_.Script("return document.forms[arguments[0]] || null;", json::array({index}), label);
    if (!IsElementRef(v)) {
        throw PageChanged(b_, label + "がありません");
    }
    return std::make_unique<WebDriverForm>(b_, v, label);
}

std::unique_ptr<Element> WebDriverDocument::All(const std::string& nameOrId) {
    json v = b_.Script(
        "var n = CSS.escape(arguments[0]);"
        "return document.querySelector('[id=\"' + n + '\"],[name=\"' + n + '\"]');",
        json::array({nameOrId}), "要素 " + Quoted(nameOrId));
    if (!IsElementRef(v)) {
        throw PageChanged(b_, "要素 " + Quoted(nameOrId) + " がありません");
    }
    return std::make_unique<WebDriverElement>(b_, v, "要素 " + Quoted(nameOrId));
}

std::string WebDriverDocument::BodyInnerHTML() {
    json v = b_.Script(std::string(page_scripts::kWalker) +
                           "return JSON.stringify(document.body ? walkAll(document.body.childNodes) : []);",
                       json::array(), "ページの本文");
    if (!v.is_string()) return {};
    return SerializeClassicNodes(json::parse(v.get<std::string>(), nullptr, false), "BODY");
}

int WebDriverDocument::linksLength() {
    json v = b_.Script("return document.links.length;", json::array(), "リンクの数");
    return v.is_number_integer() ? v.get<int>() : 0;
}

Link WebDriverDocument::links(int index) {
    json v = b_.Script(
        std::string(page_scripts::kWalker) +
            "var l = document.links[arguments[0]]; if (!l) return null;"
            "return [JSON.stringify(walk(l)), String(l.href), l.parentNode ? String(l.parentNode.nodeName) : ''];",
        json::array({index}), "リンク");
    if (!v.is_array() || v.size() != 3) {
        throw PageChanged(b_, std::to_string(index) + " 番目（0 から数えて）のリンクがありません");
    }
    Link link;
    link.OuterHTML =
        SerializeClassicNode(json::parse(v[0].get<std::string>(), nullptr, false), v[2].get<std::string>());
    link.href = v[1].get<std::string>();
    return link;
}

// ---- browser ----

WebDriverBrowser::WebDriverBrowser(const RunContext& ctx) : ctx_(ctx), document_(*this) {}

WebDriverBrowser::~WebDriverBrowser() { Shutdown(); }

std::chrono::milliseconds WebDriverBrowser::PageTimeout() const {
    return std::chrono::seconds(std::max<int64_t>(1, ctx_.settings.browser.page_timeout_s));
}

json WebDriverBrowser::Call(const std::string& method, const std::string& path, const json& body) {
    return client_->Call(method, path, body, PageTimeout() + kCommandMargin, &ctx_.cancel);
}

void WebDriverBrowser::Start() {
    const auto& s = ctx_.settings.browser;
    if (!IsExecutable(s.chromedriver)) {
        throw StartError(
            "chromedriver が見つかりません（[browser] chromedriver = " + s.chromedriver +
            "）。Debian のパッケージ chromium-driver を入れてください（apt-get install chromium-driver）。");
    }
    chromium_ = ResolveChromium(s.chromium);
    if (!IsExecutable(chromium_)) {
        throw StartError("Chromium が見つかりません（[browser] chromium = " + s.chromium +
                         "）。Debian のパッケージ chromium を入れてください（apt-get install chromium）。");
    }
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    SweepAbandonedProfiles(base);
    std::string pattern = (base / (std::string(kProfilePrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        throw StartError("ブラウザ用の一時フォルダーを作れません: " + pattern);
    }
    tempDir_ = pattern;
    // Chromium's own temporary folders (org.chromium.Chromium.*) go inside the run's folder, so
    // that they go with it even after a run that was killed. Chromium puts a socket in one of
    // them, and a socket's path has a hard limit: under a TMPDIR too deep for that, it keeps
    // the TMPDIR it was given.
    std::vector<std::string> helperEnv;
    if (tempDir_.string().size() + kChromiumSocketTail <= kSocketPathLimit) {
        helperEnv.push_back("TMPDIR=" + tempDir_.string());
    }
    chromiumBinary_ = WriteChromiumLauncher(tempDir_, chromium_);

    // The port is free when chosen; should someone take it before chromedriver binds it,
    // chromedriver exits and another port is tried.
    std::string lastError;
    for (int attempt = 0; attempt < kDriverStartAttempts; ++attempt) {
        const int port = FreeLoopbackPort();
        if (port <= 0) continue;
        const fs::path log = tempDir_ / "chromedriver.log";
        std::string spawnError;
        if (!driver_.Spawn(s.chromedriver, {"--port=" + std::to_string(port)}, log.string(), spawnError, helperEnv)) {
            throw StartError(
                "chromedriver を起動できません（" + s.chromedriver + ": " + spawnError +
                "）。Debian のパッケージ chromium-driver を入れてください（apt-get install chromium-driver）。");
        }
        client_ = std::make_unique<WebDriverClient>("http://127.0.0.1:" + std::to_string(port));
        const auto deadline = std::chrono::steady_clock::now() + kDriverStartLimit;
        bool ready = false;
        while (!ready && driver_.Running() && std::chrono::steady_clock::now() < deadline) {
            try {
                json status = client_->Call("GET", "/status", nullptr, kStatusPollTimeout, &ctx_.cancel);
                ready = status.is_object() && status.value("ready", false);
            } catch (const Cancelled&) {
                throw;
            } catch (const VelkarinError&) {
            }
            if (!ready) ctx_.cancel.SleepFor(kStatusPollInterval);
        }
        if (ready) break;
        lastError = LastLines(log.string(), 2);
        driver_.End();
        client_.reset();
    }
    if (!client_) {
        throw StartError(
            "chromedriver が起動しません（" + s.chromedriver + (lastError.empty() ? "" : ": " + lastError) +
            "）。Debian のパッケージ chromium-driver が chromium と同じ版で入っているか確かめてください。");
    }
    canShow_ = s.visible && DisplayExists();
    if (!canShow_) EnsureSession();
}

void WebDriverBrowser::EnsureSession() {
    if (!session_.empty()) return;
    if (closed_) throw VelkarinError(Failure::BrowserClosed, "ブラウザはもう閉じています。", kStep);
    CreateSession(!(canShow_ && visibleRequested_));
    if (pendingUrl_) {
        std::string url = *pendingUrl_;
        pendingUrl_.reset();
        navigate(url);
    }
}

void WebDriverBrowser::CreateSession(bool headless) {
    json args = json::array();
    if (headless) args.push_back("--headless=new");
    if (geteuid() == 0) args.push_back("--no-sandbox");
    for (const char* flag :
         {"--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run",
          "--no-default-browser-check", "--disable-sync", "--disable-quic", "--password-store=basic", "--lang=ja"}) {
        args.push_back(flag);
    }
    args.push_back("--user-data-dir=" + (tempDir_ / "profile").string());
    const int64_t timeoutMs = PageTimeout().count();
    json caps = {{"browserName", "chrome"},
                 {"pageLoadStrategy", "normal"},
                 {"unhandledPromptBehavior", "accept"},
                 {"timeouts", {{"implicit", 0}, {"pageLoad", timeoutMs}, {"script", timeoutMs}}},
                 {"goog:chromeOptions", {{"binary", chromiumBinary_}, {"args", args}}}};
    json answer;
    try {
        answer = client_->Call("POST", "/session", {{"capabilities", {{"alwaysMatch", caps}}}}, kSessionStartLimit,
                               &ctx_.cancel);
    } catch (const WebDriverError& e) {
        std::string detail = e.detail();
        if (auto nl = detail.find('\n'); nl != std::string::npos) detail.resize(nl);
        throw StartError(
            "Chromium を起動できません（" + chromium_ + ": " + detail +
            "）。Debian のパッケージ chromium と chromium-driver を同じ版で入れてください（apt-get install chromium chromium-driver）。");
    }
    if (!answer.is_object() || !answer.contains("sessionId") || !answer["sessionId"].is_string()) {
        throw StartError("Chromium を起動できません（chromedriver の応答に sessionId がありません）。");
    }
    session_ = answer["sessionId"].get<std::string>();
    try {
        Call("POST", "/session/" + session_ + "/goog/cdp/execute",
             {{"cmd", "Page.addScriptToEvaluateOnNewDocument"}, {"params", {{"source", page_scripts::kInstrument}}}});
    } catch (const WebDriverError&) {
        // Without the hook each poll of the page installs it; only requests a page started before
        // its first poll go uncounted then.
    }
}

void WebDriverBrowser::Fail(const WebDriverError& e, const std::string& what) {
    // chromedriver's own first line says what happened (net::ERR_NAME_NOT_RESOLVED and the like).
    std::string detail = e.detail();
    if (auto nl = detail.find('\n'); nl != std::string::npos) detail.resize(nl);
    const Failure failure = FailureOfWebDriverError(e.code(), detail);
    std::string account = e.code() + (detail.empty() || detail == e.code() ? std::string() : ": " + detail);
    if (e.code() == "timeout" || e.code() == "script timeout") {
        account = "ページの読み込みが " + std::to_string(PageTimeout().count() / 1000) + " 秒たっても終わりません";
    }
    account += "、" + what + (lastUrl_.empty() ? std::string() : "、ページ " + lastUrl_);
    // A browser that went away names no page; any other failure names the page it was on.
    throw VelkarinError(failure,
                        PlainMessage(failure, failure == Failure::BrowserFailed ? std::string() : lastUrl_, account,
                                     WebDriverAdvice(failure)),
                        kStep);
}

json WebDriverBrowser::Script(const std::string& body, const json& args, const std::string& what, bool runsPageCode) {
    EnsureSession();
    const std::string prologue =
        runsPageCode ? std::string(page_scripts::kInstrument) + page_scripts::kBeginOperation : std::string();
    const std::string wrapped = "try { " + prologue + "return (function () {\n" + body +
                                "\n}).apply(this, arguments); } catch (e) { return { __velkarinError: String(e) }; }";
    json v;
    try {
        v = Call("POST", "/session/" + session_ + "/execute/sync", {{"script", wrapped}, {"args", args}});
    } catch (const WebDriverError& e) {
        if (e.code() == "stale element reference" || e.code() == "no such element" ||
            e.code() == "detached shadow root")
            throw;
        Fail(e, what);
    }
    if (v.is_object() && v.contains("__velkarinError")) {
        throw VelkarinError(
            "ページ " + lastUrl_ + " で " + what + " を扱えません: " + QuotedServerText(v["__velkarinError"].dump()),
            kStep);
    }
    return v;
}

PageState WebDriverBrowser::State() {
    json v = Script(std::string(page_scripts::kInstrument) + page_scripts::kState, json::array(), "ページの状態");
    PageState s;
    if (v.is_array() && v.size() == 5) {
        s.readyState = v[0].is_string() ? v[0].get<std::string>() : "";
        s.pending = v[1].is_number() ? v[1].get<int>() : 0;
        s.navigating = v[2].is_boolean() && v[2].get<bool>();
        // The browser's error page has an address of its own that names nothing: messages keep the
        // last real one.
        if (v[3].is_string() && v[3].get<std::string>().rfind("chrome-error:", 0) != 0)
            lastUrl_ = v[3].get<std::string>();
        s.url = lastUrl_;
        if (v[4].is_string()) s.netError = v[4].get<std::string>();
    }
    return s;
}

void WebDriverBrowser::navigate(const std::string& url) {
    if (closed_) throw VelkarinError(Failure::BrowserClosed, "ブラウザはもう閉じています。", kStep);
    lastUrl_ = url;
    if (session_.empty()) {
        pendingUrl_ = url;
        return;
    }
    try {
        // An address that cannot be reached leaves the browser's error page, whose readyState
        // reads "error"; WaitForPage says why.
        Call("POST", "/session/" + session_ + "/url", {{"url", url}});
    } catch (const WebDriverError& e) {
        Fail(e, "移動");
    }
}

void WebDriverBrowser::navigate2(const std::string& scriptUrl) {
    if (!StartsWithNoCase(scriptUrl, "javascript:")) {
        navigate(scriptUrl);
        return;
    }
    // Navigate To refuses "javascript:" addresses; the script runs in the page instead, with its
    // own errors swallowed as a browser does for such an address.
    // The script is percent-encoded in the address, as a browser reads it.
    const std::string code = PercentDecoded(scriptUrl.substr(11));
    Script("try { (0, eval)(arguments[0]); } catch (e) {}", json::array({code}), scriptUrl, true);
}

void WebDriverBrowser::SetVisible(bool visible) {
    if (session_.empty()) visibleRequested_ = visible;
}

std::string WebDriverBrowser::locationurl() {
    EnsureSession();
    try {
        json v = Call("GET", "/session/" + session_ + "/url");
        if (v.is_string()) lastUrl_ = v.get<std::string>();
        return lastUrl_;
    } catch (const WebDriverError& e) {
        Fail(e, "現在のアドレス");
    }
}

void WebDriverBrowser::Refresh() {
    EnsureSession();
    try {
        Call("POST", "/session/" + session_ + "/refresh", json::object());
    } catch (const WebDriverError& e) {
        Fail(e, "再読み込み");
    }
}

void WebDriverBrowser::Quit() { Shutdown(); }

void WebDriverBrowser::Shutdown() {
    if (closed_) return;
    closed_ = true;
    if (!session_.empty() && client_) {
        // Not cancellable: this is also the way out after Cancel. A chromedriver that does not
        // answer in time is ended with its group below.
        try {
            client_->Call("DELETE", "/session/" + session_, nullptr, kSessionCloseLimit, nullptr);
        } catch (const VelkarinError&) {
        }
    }
    session_.clear();
    driver_.End();
    client_.reset();
    if (!tempDir_.empty()) {
        std::error_code ec;
        fs::remove_all(tempDir_, ec);
        tempDir_.clear();
    }
}

// ---- free functions ----

int SweepAbandonedProfiles(const fs::path& base) {
    int removed = 0;
    std::error_code ec;
    const std::string prefix = kProfilePrefix;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos || dash == prefix.size()) continue;
        const std::string pid = name.substr(prefix.size(), dash - prefix.size());
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
        std::error_code e2;
        // Only this user's folders, and only when their owner has gone.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (fs::exists(fs::path("/proc") / pid, e2) || std::stol(pid) == ::getpid()) continue;
        EndProcessesUsing(it->path().string() + "/");
        if (fs::remove_all(it->path(), e2) != static_cast<std::uintmax_t>(-1) && !e2) ++removed;
    }
    return removed;
}

std::unique_ptr<Browser> CreateBrowser(const RunContext& ctx) {
    ctx.cancel.ThrowIfCancelled();
    auto browser = std::make_unique<WebDriverBrowser>(ctx);
    browser->Start();
    return browser;
}

}  // namespace velkarin
