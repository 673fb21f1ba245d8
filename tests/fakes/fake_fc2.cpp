/*
 * Plays a blog service whose session lives in a cookie: the login form sets it, the control page
 * demands it, and logging out makes the browser drop it. The control page picks its answer from
 * the query, showing the editor, the page after a save or the logout page. Categories, those added
 * through the editor and saved entries are shared between server threads and the test under
 * stateMutex_. Logouts are not counted by a handler but read back from the server's request
 * record.
 */
#include "fakes/fake_fc2.h"
#include "platform/text.h"

#include <chrono>
#include <thread>

namespace velkarin::test {

namespace {

const char kSession[] = "fc2s=ok";
// Compared with the end of the raw request target, both in the handler below and in Logouts().
const char kLogoutSuffix[] = "?mode=logging&process=out";

std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body>\n" + body +
           "\n</body></html>\n";
}

std::string LoginPage(const std::string& note) {
    // The submit button is named "submit", as on many real login forms: it hides the form's own
    // submit method from scripts.
    return Page("FC2 ログイン", "<h1>ログイン</h1>\n" + note +
                                    "<form name=\"login\" method=\"post\" action=\"/login.php\">\n"
                                    "  <input type=\"text\" name=\"id\"> <input type=\"password\" name=\"pass\">\n"
                                    "  <input type=\"submit\" name=\"submit\" value=\"ログイン\">\n"
                                    "</form>");
}

// The server keeps no session of its own: a request that carries the cookie counts as logged in,
// wherever the pair stands in the header.
bool LoggedIn(const httplib::Request& req) {
    return req.get_header_value("Cookie").find(kSession) != std::string::npos;
}

}  // namespace

FakeFc2::FakeFc2(std::string loginId, std::string password)
    : loginId_(std::move(loginId)), password_(std::move(password)) {
    // Pairs of option value and name. Value 0 is left to the editor's placeholder option.
    categories_ = {{"1", "ニュース"}, {"3", "日記"}, {"5", "Tech"}};
    auto& http = Http();
    http.Get("/login.php", [this](const httplib::Request&, httplib::Response& res) {
        // Counted before the maintenance check, so visits answered with 503 count too.
        ++loginPageVisits;
        // fetch_sub returns the value before the decrement. Set to 2, it gives 2 and 1 for the
        // first two visits, which get the 503, and 0 for the third, which gets the form. Later
        // visits push it below zero and still get the form.
        if (loginPageDown.fetch_sub(1) > 0) {
            res.status = 503;
            res.set_content(Page("メンテナンス中", "<p>ただいまメンテナンス中です。</p>"), "text/html; charset=utf-8");
            return;
        }
        res.set_content(LoginPage(""), "text/html; charset=utf-8");
    });
    http.Post("/login.php", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("id") == loginId_ && req.get_param_value("pass") == password_) {
            // The cookie travels with the redirect, so the browser already presents it when it
            // asks for the editor.
            res.set_header("Set-Cookie", std::string(kSession) + "; Path=/");
            res.set_redirect("/control.php?mode=editor&process=new");
        } else {
            res.set_content(LoginPage("<p class=\"error\">IDまたはパスワードが違います。</p>\n"),
                            "text/html; charset=utf-8");
        }
    });
    http.Get("/control.php", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string& target = req.target;
        // sizeof counts the closing NUL, hence the - 1. The length is tested first because the
        // subtraction below would wrap around for a shorter target. Logging out is handled ahead
        // of the login check, so it works without a session as well.
        if (target.size() >= sizeof kLogoutSuffix - 1 &&
            target.compare(target.size() - (sizeof kLogoutSuffix - 1), std::string::npos, kLogoutSuffix) == 0) {
            // Max-Age=0 makes the browser delete the cookie at once.
            res.set_header("Set-Cookie", "fc2s=; Path=/; Max-Age=0");
            res.set_content(Page("ログアウト", "<p>ログアウトしました。</p>"), "text/html; charset=utf-8");
            return;
        }
        if (!LoggedIn(req)) {
            res.set_redirect("/login.php");
            return;
        }
        // The page a successful save redirects to. Other queries fall through to the editor.
        if (req.get_param_value("process") == "complete") {
            res.set_content(Page("保存完了", "<p>記事を保存しました。</p>"), "text/html; charset=utf-8");
            return;
        }
        res.set_content(EditorPage(), "text/html; charset=utf-8");
    });
    http.Post("/category.php", [this](const httplib::Request& req, httplib::Response& res) {
        // The editor's script adds the new option only once this answer is in, so the delay lets a
        // test check that the client waits for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(categoryDelayMs));
        const std::string name = req.get_param_value("name");
        std::string value;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            // The value comes from the list's size before the new entry: with the three initial
            // categories the first addition gets "13" and the next "14". Reading the size and
            // appending share one lock, so parallel requests cannot get the same value.
            value = std::to_string(10 + categories_.size());
            categories_.emplace_back(value, name);
            added_.push_back(name);
        }
        // JSON of a name in the ASCII range only matters here; others pass through as UTF-8.
        std::string escaped;
        // Puts a backslash before quotes and backslashes so that a name holding them does not
        // break the JSON string.
        for (char c : name) {
            if (c == '"' || c == '\\') escaped.push_back('\\');
            escaped.push_back(c);
        }
        res.set_content("{\"id\":\"" + value + "\",\"name\":\"" + escaped + "\"}", "application/json; charset=utf-8");
    });
    http.Post("/control.php", [this](const httplib::Request& req, httplib::Response& res) {
        // Without the session cookie nothing is saved, so a client that skipped the login gets a
        // 403 here.
        if (!LoggedIn(req) || req.get_param_value("process") != "save") {
            res.status = 403;
            return;
        }
        if (refuseSave) {
            // A refusal looks like the editor opening again, with no error status, so a client has
            // to notice that the completion page never came.
            res.set_content(EditorPage(), "text/html; charset=utf-8");
            return;
        }
        std::size_t number;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            // The category is recorded as the option's value, such as "3", not as its name.
            saved_.push_back({req.get_param_value("entry[title]"), req.get_param_value("entry[body]"),
                              req.get_param_value("entry[category]")});
            // Read under the same lock as the append, so it is this entry's own number, counted
            // from 1.
            number = saved_.size();
        }
        // The redirect turns the POST into a GET of the completion page, whose address carries the
        // entry's number.
        res.set_redirect("/control.php?mode=editor&process=complete&eno=" + std::to_string(number));
    });
    Start();
}

std::string FakeFc2::LoginUrl() const { return BaseFor("fc2.com") + "/login.php"; }

// Builds the page anew for each request, so it lists the categories known at that moment. It locks
// stateMutex_ itself, so callers must not hold it.
std::string FakeFc2::EditorPage() const {
    std::string options;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // Preselected, so a form sent without a choice carries the value "0".
        options = "    <option value=\"0\" selected>カテゴリーを選ぶ</option>\n";
        for (const auto& [value, name] : categories_) {
            // Further attributes after the value, as the service writes them.
            options += "    <option value=\"" + value + "\" class=\"cat\">" + EscapeMarkup(name) + "\u3000</option>\n";
        }
    }
    return Page("新しい記事を書く",
                "<div id=\"header\"><a href=\"/control.php?mode=editor&amp;process=new\">新規投稿</a></div>\n"
                "<form name=\"entry\" method=\"post\" action=\"/control.php?mode=editor&amp;process=save\">\n"
                "  <input type=\"text\" name=\"entry[title]\" size=\"60\">\n"
                "  <select name=\"entry[category]\">\n" +
                    options +
                    "  </select>\n"
                    "  <textarea name=\"entry[body]\" rows=\"10\" cols=\"60\"></textarea>\n"
                    "</form>\n"
                    "<div class=\"category_add\">新しいカテゴリー <input type=\"text\" name=\"name\"></div>\n"
                    "<script>\n"
                    "var Editor = { commands: { submit: function (what) { return { execute: function () {\n"
                    "  if (what === 'category') {\n"
                    "    var name = document.getElementsByName('name')[0].value;\n"
                    "    fetch('/category.php', { method: 'POST',\n"
                    "        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },\n"
                    "        body: 'name=' + encodeURIComponent(name) })\n"
                    "      .then(function (r) { return r.json(); })\n"
                    "      .then(function (c) {\n"
                    "        var o = document.createElement('option');\n"
                    "        o.value = c.id; o.textContent = c.name + '\\u3000';\n"
                    "        document.getElementsByName('entry[category]')[0].appendChild(o);\n"
                    "      });\n"
                    "  } else if (what === 'save') {\n"
                    "    document.forms.entry.submit();\n"
                    "  }\n"
                    "} }; } } };\n"
                    "</script>");
}

// Goes around the editor: the name appears in pages served from now on but not in
// CategoriesAdded().
void FakeFc2::AddCategory(const std::string& value, const std::string& name) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    categories_.emplace_back(value, name);
}

// A copy in the order of saving; refused saves are absent.
std::vector<FakeFc2::Entry> FakeFc2::Saved() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return saved_;
}

// Only names sent to the category address, in order and with repeats, so a test can tell whether
// the client added one that already existed.
std::vector<std::string> FakeFc2::CategoriesAdded() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return added_;
}

std::vector<std::string> FakeFc2::Logouts() const {
    // Taken from the request record: the HTTP library answers a target with a second "?" (the
    // logout address after a page with a query) with 400 before any handler runs, but records it.
    std::vector<std::string> out;
    for (const auto& r : Requests()) {
        // Matching the end covers both forms of the address:
        // "/control.php?mode=logging&process=out" and the same suffix behind an earlier query, as
        // in "/control.php?mode=editor&process=complete&eno=1?mode=logging&process=out".
        if (r.method == "GET" && r.target.size() >= sizeof kLogoutSuffix - 1 &&
            r.target.compare(r.target.size() - (sizeof kLogoutSuffix - 1), std::string::npos, kLogoutSuffix) == 0) {
            out.push_back(r.target);
        }
    }
    return out;
}

}  // namespace velkarin::test
