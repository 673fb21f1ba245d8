/*
 * Serves a small imitation of a blog service over HTTP: a login form, an admin page that switches
 * on its "mode" query value, and a form post that records an entry. The handlers are lambdas set
 * up in the constructor. Login state and recorded posts go through the base class, while this
 * class adds the category list and the address the login form posts to. A client logs in, opens
 * the entry page, and posts a category ID, which is turned back into its name before the post is
 * stored.
 */
#include "fakes/fake_jugem.h"

namespace velkarin::test {

// The service answers a wrong ID or password with the login form again, `note` above it.
std::string FakeJugem::LoginBody(const std::string& note) const {
    // Guards loginAction_, which SetLoginAction may change while requests are served. std::mutex
    // is not recursive, so a caller must not already hold mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    return note + "<form name=\"login_form\" method=\"post\" action=\"" + Escape(loginAction_) +
           "\">\n"
           "ID <input type=\"text\" name=\"account_name\">\n"
           "パスワード <input type=\"password\" name=\"password\">\n"
           "<input type=\"submit\" value=\"ログイン\">\n</form>";
}

void FakeJugem::SetLoginAction(std::string action) {
    std::lock_guard<std::mutex> lock(mutex_);
    loginAction_ = std::move(action);
}

FakeJugem::FakeJugem(std::string login, std::string password, std::vector<SiteCategory> categories)
    : FakeBlogSite(std::move(login), std::move(password)), categories_(std::move(categories)) {
    const char* html = "text/html; charset=utf-8";
    // The handlers copy the pointer `html`; it points to a string literal, so it stays valid after
    // the constructor returns.
    Http().Get("/", [this, html](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("JUGEM ログイン", LoginBody("")), html);
    });
    Http().Post("/login", [this, html](const httplib::Request& req, httplib::Response& res) {
        if (CheckLogin(req.get_param_value("account_name"), req.get_param_value("password"))) {
            res.set_redirect("/admin/");
        } else {
            res.set_content(Page("JUGEM ログイン", LoginBody("<p>ID またはパスワードが違います。</p>\n")), html);
        }
    });
    Http().Get("/admin/", [this, html](const httplib::Request& req, httplib::Response& res) {
        const std::string mode = req.get_param_value("mode");
        // Handled before RequireLogin, so a logout request gets the logout page even without a
        // session.
        if (mode == "logout") {
            LogOut();
            res.set_content(Page("JUGEM", "<p>ログアウトしました。</p>"), html);
            return;
        }
        if (!RequireLogin(res)) return;
        if (mode != "entry") {
            res.set_content(Page("JUGEM 管理", "<p>管理ページ</p>"), html);
            return;
        }
        std::string options = "  <option value=\"\">カテゴリーなし</option>\n";
        for (const auto& c : categories_) {
            options += "  <option label=\"" + Escape(c.name) + "\" value=\"" + Escape(c.id) + "\">" + Escape(c.name) +
                       "</option>\n";
        }
        res.set_content(Page("JUGEM 記事を書く",
                             "<form name=\"form1\" method=\"post\" action=\"/admin/entry\">\n"
                             "<p>タイトル <input type=\"text\" name=\"title\"></p>\n"
                             "<p>カテゴリー <select name=\"category_id\">\n" +
                                 options +
                                 "</select></p>\n"
                                 "<p><textarea name=\"description\"></textarea></p>\n"
                                 "<input type=\"submit\" value=\"保存\">\n</form>"),
                        html);
    });
    Http().Post("/admin/entry", [this, html](const httplib::Request& req, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        // Checked after the login but before AddPost, so a refused save leaves no record. The
        // answer holds a form again instead of the saved message.
        if (refuseSave) {
            res.set_content(Page("JUGEM",
                                 "<p>保存できませんでした。</p>\n<form name=\"form1\" method=\"post\" "
                                 "action=\"/admin/entry\"><input type=\"text\" name=\"title\"></form>"),
                            html);
            return;
        }
        SitePost post{"", "", req.get_param_value("title"), req.get_param_value("description")};
        // The form posts the ID, but the record keeps the name. An ID that matches no category
        // leaves post.category as it was initialised.
        for (const auto& c : categories_) {
            if (c.id == req.get_param_value("category_id")) post.category = c.name;
        }
        AddPost(std::move(post));
        res.set_content(Page("JUGEM", "<p>記事を保存しました。</p>"), html);
    });
    Start();
}

}  // namespace velkarin::test
