/*
 * Plays the blog service's browser pages: login, category list, article form and logout. Pages
 * behind the login stop at once when RequireLogin returns false. The account's blogs live in
 * blogs_, and current_ remembers which one is selected between requests, so opening a page with a
 * blog_id changes what later pages show. The handlers lock mutex_ around this state, while Current
 * and SelectorHtml rely on their caller holding it. A saved article goes to AddPost with blog and
 * category turned from ids into names.
 */
#include "fakes/fake_seesaa.h"

namespace velkarin::test {

namespace {
const char kHtml[] = "text/html; charset=utf-8";
// These two paths serve both as routes and as the targets the blog selector reloads, so the two
// uses cannot drift apart.
const char kCategoryPage[] = "/pages/my/blog/category/edit/list";
const char kArticlePage[] = "/pages/my/blog/article/regist/input";

// The login form, which the service shows again, `note` above it, for a wrong e-mail address or password.
std::string LoginBody(const std::string& note, const std::string& escapedReturnUrl) {
    // Both arguments go into the page as they are: the note is finished markup, and the return
    // address must already be escaped for a quoted attribute.
    return note +
           "<form method=\"post\" action=\"/www/pages/login\">\n"
           "<input type=\"hidden\" name=\"return_url\" value=\"" +
           escapedReturnUrl +
           "\">\n"
           "メールアドレス <input type=\"text\" name=\"member__email\">\n"
           "パスワード <input type=\"password\" name=\"member__password\">\n"
           "<input type=\"submit\" value=\"ログイン\">\n</form>";
}
}  // namespace

FakeSeesaa::FakeSeesaa(std::string login, std::string password, std::vector<Blog> blogs)
    : FakeBlogSite(std::move(login), std::move(password)), blogs_(std::move(blogs)) {
    Http().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Seesaa ブログ", "<p>ブログのトップ</p>"), kHtml);
    });
    Http().Get("/www/pages/wizard/start", [this](const httplib::Request& req, httplib::Response& res) {
        // The return address is the rest of the query, written out plainly (its "?" came through
        // the front as "%3F").
        std::string returnUrl;
        if (std::size_t at = req.target.find("return_url="); at != std::string::npos) {
            returnUrl = req.target.substr(at + 11);
            for (std::size_t q; (q = returnUrl.find("%3F")) != std::string::npos;) returnUrl.replace(q, 3, "?");
        }
        {
            // Stored before the load parameter is checked, so ReturnUrl() reports the address even
            // when the answer is the page without a form.
            std::lock_guard<std::mutex> lock(mutex_);
            returnUrl_ = returnUrl;
        }
        if (req.get_param_value("load") != "/pages/welcome/login/input") {
            res.set_content(Page("Seesaa", "<p>ページがありません。</p>"), kHtml);
            return;
        }
        res.set_content(Page("Seesaa ログイン", LoginBody("", Escape(returnUrl))), kHtml);
    });
    Http().Post("/www/pages/login", [this](const httplib::Request& req, httplib::Response& res) {
        if (CheckLogin(req.get_param_value("member__email"), req.get_param_value("member__password"))) {
            // The address comes back from the form's hidden field, not from returnUrl_. The
            // failure branch writes it into the form again, so a second attempt can still be
            // redirected.
            res.set_redirect(req.get_param_value("return_url"));
        } else {
            res.set_content(Page("Seesaa ログイン", LoginBody("<p>メールアドレスまたはパスワードが違います。</p>\n",
                                                              Escape(req.get_param_value("return_url")))),
                            kHtml);
        }
    });
    Http().Get("/pages/my/home/", [this](const httplib::Request&, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        res.set_content(Page("Seesaa マイページ", "<p>ようこそ</p>"), kHtml);
    });
    Http().Get(kCategoryPage, [this](const httplib::Request& req, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        // Held until the page is built, because Current and SelectorHtml read blogs_ and current_
        // without locking.
        std::lock_guard<std::mutex> lock(mutex_);
        if (req.has_param("blog_id")) {
            for (std::size_t i = 0; i < blogs_.size(); ++i) {
                // An id that matches no blog leaves the selection as it was, and so does a request
                // without blog_id.
                if (blogs_[i].id == req.get_param_value("blog_id")) current_ = i;
            }
        }
        std::string list;
        for (const auto& c : Current().categories) list += "<li>" + Escape(c.name) + "</li>\n";
        res.set_content(
            Page("カテゴリー",
                 SelectorHtml(kCategoryPage) + "<ul>\n" + list +
                     "</ul>\n"
                     "<form name=\"input_form\" method=\"post\" action=\"/pages/my/blog/category/edit/regist\">\n"
                     "<input type=\"text\" name=\"category__name\">\n"
                     "<input type=\"submit\" value=\"追加\">\n</form>"),
            kHtml);
    });
    Http().Post("/pages/my/blog/category/edit/regist", [this](const httplib::Request& req, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // Ids are handed out from one counter for all blogs, starting at "900", then "901". Names
        // are not checked, so an empty or repeated one is added like any other.
        Current().categories.push_back({std::to_string(nextCategoryId_++), req.get_param_value("category__name")});
        // The redirect carries no blog_id, so the list shows the new category only because
        // current_ still points at the same blog.
        res.set_redirect(kCategoryPage);
    });
    Http().Get(kArticlePage, [this](const httplib::Request& req, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (req.has_param("blog_id")) {
            for (std::size_t i = 0; i < blogs_.size(); ++i) {
                if (blogs_[i].id == req.get_param_value("blog_id")) current_ = i;
            }
        }
        // The form holds the current blog's id in a hidden field, so the save names its blog
        // itself and does not depend on a later change of selection.
        res.set_content(
            Page("記事を書く",
                 SelectorHtml(kArticlePage) +
                     "<form name=\"myform\" method=\"post\" action=\"/pages/my/blog/article/regist/confirm\">\n"
                     "<input type=\"hidden\" name=\"blog_id\" value=\"" +
                     Escape(Current().id) +
                     "\">\n"
                     "<p>タイトル <input type=\"text\" name=\"article__subject\"></p>\n"
                     "<p>カテゴリー <select name=\"article__category_id\">\n"
                     "  <option value=\"\">なし</option>\n" +
                     Options(Current().categories, "") +
                     "</select></p>\n"
                     "<p><textarea name=\"article__body\"></textarea></p>\n"
                     "<input type=\"submit\" value=\"保存\">\n</form>"),
            kHtml);
    });
    Http().Post("/pages/my/blog/article/regist/confirm", [this](const httplib::Request& req, httplib::Response& res) {
        if (!RequireLogin(res)) return;
        // Answers with the article form again and returns before AddPost, so nothing is kept of
        // the refused article.
        if (refuseSave) {
            res.set_content(
                Page("記事を書く",
                     "<p>記事を投稿できませんでした。</p>\n"
                     "<form name=\"myform\" method=\"post\" action=\"/pages/my/blog/article/regist/confirm\">"
                     "<input type=\"text\" name=\"article__subject\"></form>"),
                kHtml);
            return;
        }
        SitePost post{"", "", req.get_param_value("article__subject"), req.get_param_value("article__body")};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& b : blogs_) {
                // The blog is found by the posted id, not through current_, and the category is
                // searched for only within that blog. Ids that match nothing leave the post's blog
                // or category name empty.
                if (b.id != req.get_param_value("blog_id")) continue;
                post.blog = b.title;
                for (const auto& c : b.categories) {
                    if (c.id == req.get_param_value("article__category_id")) post.category = c.name;
                }
            }
        }
        // Runs after the block above has released mutex_.
        AddPost(std::move(post));
        res.set_content(Page("Seesaa", "<p>記事を投稿しました。</p>"), kHtml);
    });
    Http().Get("/www/pages/my/home/logout", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            nextPath_ = req.get_param_value("next_path");
        }
        LogOut();
        res.set_content(Page("Seesaa", "<p>ログアウトしました。</p>"), kHtml);
    });
    // Limits each connection to one request, so the next request has to open a new one.
    Http().set_keep_alive_max_count(1);
    Start();
    // Needs the port that Start has just bound, so it cannot be created earlier. AccountHost and
    // AccountHostTargets dereference front_ and work only from here on.
    front_ = std::make_unique<RawTargetFront>(Port());
}

// Takes things down in reverse order, the front before the server it was given the port of. The
// server must stop here and not in a base destructor, because by then the members its handlers use
// would already be destroyed.
FakeSeesaa::~FakeSeesaa() {
    front_.reset();
    Stop();
}

void FakeSeesaa::Configure(Settings& settings) const {
    // The account host leads through the front and the blog host straight to this server, so only
    // requests to the first show up in AccountHostTargets().
    settings.seesaa.account_host = AccountHost();
    settings.seesaa.blog_host = BlogHost();
}

std::vector<FakeSeesaa::Blog> FakeSeesaa::Blogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blogs_;
}

std::string FakeSeesaa::ReturnUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return returnUrl_;
}

std::string FakeSeesaa::LogoutNextPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nextPath_;
}

// The caller must hold mutex_ for as long as it uses the reference, and the account needs at least
// one blog, since the index starts at 0 and is not checked.
FakeSeesaa::Blog& FakeSeesaa::Current() { return blogs_[current_]; }

// Called with mutex_ held. Choosing a blog makes the browser open the given page with "?blog_id="
// and the chosen id, which is the parameter the page handlers switch current_ on.
std::string FakeSeesaa::SelectorHtml(const std::string& page) const {
    std::string options;
    for (std::size_t i = 0; i < blogs_.size(); ++i) {
        options += "  <option title=\"" + Escape(blogs_[i].title) + "\" value=\"" + Escape(blogs_[i].id) + "\"" +
                   (i == current_ ? " selected" : "") + ">" + Escape(blogs_[i].title) + "</option>\n";
    }
    return "<p>ブログ <select name=\"blog_id\" onchange=\"location.href='" + page + "?blog_id=' + this.value\">\n" +
           options + "</select></p>\n";
}

}  // namespace velkarin::test
