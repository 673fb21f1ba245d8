/*
 * Serves the pages of a blog whose editor is driven by script commands, on top of the session and
 * post record of FakeBlogSite. A login leads to the admin page, whose query decides whether the
 * editor is shown; the editor's script then adds categories or submits the form, and saving turns
 * the form's fields into a SitePost. The categories live here but are guarded by the base class's
 * mutex_, so the handlers must release it before they call a base method that locks.
 */
#include "fakes/fake_dtiblog.h"

namespace velkarin::test {

namespace {
const char kHtml[] = "text/html; charset=utf-8";

// The service answers a wrong ID or password with the login form again, `note` above it.
std::string LoginBody(const std::string& note) {
    return note +
           "<form name=\"form1\" method=\"post\" action=\"/login\">\n"
           "ID <input type=\"text\" name=\"id\">\n"
           "パスワード <input type=\"password\" name=\"pass\">\n"
           "<input type=\"submit\" name=\"submit\" value=\"ログイン\">\n</form>";
}

// Sent with the pages behind the login, so a script can submit the form by its name from whichever
// of them is open.
const char kLogoutForm[] = "<form name=\"logout\" method=\"post\" action=\"/logout\"></form>\n";

// The editor's own commands. Adding a category asks the service at once and puts the new category
// into the select, chosen; saving submits the entry form.
const char kEditorScript[] = R"(<script>
var Editor = { commands: { submit: function (kind) { return { execute: function () {
  if (kind === 'category') {
    var name = document.getElementById('name').value;
    var x = new XMLHttpRequest();
    x.open('POST', '/admin/category', false);
    x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
    x.send('name=' + encodeURIComponent(name));
    var select = document.getElementsByName('entry[category]')[0];
    var option = document.createElement('option');
    option.value = x.responseText;
    option.text = name;
    select.add(option);
    select.value = option.value;
  } else if (kind === 'save') {
    document.forms['entry'].submit();
  }
} }; } } };
</script>)";
}  // namespace

FakeDtiBlog::FakeDtiBlog(std::string login, std::string password, std::vector<SiteCategory> categories)
    : FakeBlogSite(std::move(login), std::move(password)), categories_(std::move(categories)) {
    Http().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("DTI ブログ ログイン", LoginBody("")), kHtml);
    });
    Http().Post("/login", [this](const httplib::Request& req, httplib::Response& res) {
        // CheckLogin sets the session flag that RequireLogin reads in the later requests; no
        // cookie is involved.
        if (CheckLogin(req.get_param_value("id"), req.get_param_value("pass"))) {
            res.set_redirect("/admin/");
        } else {
            res.set_content(Page("DTI ブログ ログイン", LoginBody("<p>ID またはパスワードが違います。</p>\n")), kHtml);
        }
    });
    Http().Get("/admin/", [this](const httplib::Request& req, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        // Both query values are needed for the editor. The redirect after login carries neither,
        // so it ends on the plain admin page.
        if (req.get_param_value("mode") != "editor" || req.get_param_value("process") != "new") {
            res.set_content(Page("DTI ブログ 管理", std::string(kLogoutForm) + "<p>管理ページ</p>"), kHtml);
            return;
        }
        // Taken only after RequireLogin has returned, since that locks the same mutex and would
        // deadlock. It keeps categories_ steady while the options are written.
        std::lock_guard<std::mutex> lock(mutex_);
        res.set_content(Page("DTI ブログ 新しい記事",
                             std::string(kLogoutForm) +
                                 "<form name=\"entry\" method=\"post\" action=\"/admin/save\">\n"
                                 "<p>タイトル <input type=\"text\" name=\"entry[title]\"></p>\n"
                                 "<p>カテゴリー <select name=\"entry[category]\">\n" +
                                 Options(categories_, "") +
                                 "</select></p>\n"
                                 "<p><textarea name=\"entry[body]\"></textarea></p>\n</form>\n"
                                 "<p>新しいカテゴリー <input type=\"text\" name=\"name\" id=\"name\"></p>\n" +
                                 kEditorScript),
                        kHtml);
    });
    Http().Post("/admin/category", [this](const httplib::Request& req, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // IDs count up from 500, so the first category added gets "500" and the next "501".
        const std::string id = std::to_string(nextCategoryId_++);
        categories_.push_back({id, req.get_param_value("name")});
        // The bare ID is the whole body because the editor's script uses the response text
        // directly as the new option's value.
        res.set_content(id, "text/plain");
    });
    Http().Post("/admin/save", [this](const httplib::Request& req, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        // Tested before anything is recorded, so a refused save leaves Posts() unchanged.
        if (refuseSave) {
            res.set_content(
                Page("DTI ブログ 新しい記事", std::string(kLogoutForm) +
                                                  "<p>保存できませんでした。</p>\n"
                                                  "<form name=\"entry\" method=\"post\" action=\"/admin/save\">"
                                                  "<input type=\"text\" name=\"entry[title]\"></form>"),
                kHtml);
            return;
        }
        // The form does not name a blog, so that field stays empty; the category is filled in
        // below.
        SitePost post{"", "", req.get_param_value("entry[title]"), req.get_param_value("entry[body]")};
        {
            // This scope ends before AddPost, which locks the same mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& c : categories_) {
                // The form sends the option's ID while the record keeps the name: "500" becomes
                // the name given when that category was added. An ID that matches nothing leaves
                // the category empty.
                if (c.id == req.get_param_value("entry[category]")) post.category = c.name;
            }
        }
        AddPost(std::move(post));
        res.set_content(Page("DTI ブログ", std::string(kLogoutForm) + "<p>記事を保存しました。</p>"), kHtml);
    });
    Http().Post("/logout", [this](const httplib::Request&, httplib::Response& res) {
        // Counts only when somebody was logged in, though the page is the same either way.
        LogOut();
        res.set_content(Page("DTI ブログ", "<p>ログアウトしました。</p>"), kHtml);
    });
    // Comes last, so the handlers are all registered before the server takes requests.
    Start();
}

// A copy, including the categories added through the editor.
std::vector<SiteCategory> FakeDtiBlog::Categories() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return categories_;
}

}  // namespace velkarin::test
