// Seesaa: one account may hold several blogs, so the blog is picked by its title in the blog
// selector of the category page and the article page; a missing category is created first.
#include "browser/browser_run.h"
#include "browser/option_lookup.h"
#include "browser/publishers.h"
#include "platform/error.h"
#include "platform/work_files.h"

namespace velkarin {

namespace {

// Hosts are written with their scheme; the root address has no trailing slash.
std::string HostRoot(std::string host) {
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

struct SeesaaAddresses {
    std::string login;
    std::string categoryPage;
    std::string articlePage;
    std::string logout;
};

// The query values are written out plainly, as the service expects them.
SeesaaAddresses MakeAddresses(const Settings& settings) {
    const std::string account = HostRoot(settings.seesaa.account_host);
    const std::string blog = HostRoot(settings.seesaa.blog_host);
    return {account + "/www/pages/wizard/start?load=/pages/welcome/login/input&return_url=" + blog +
                "/pages/my/home/?now_logined=1",
            blog + "/pages/my/blog/category/edit/list", blog + "/pages/my/blog/article/regist/input",
            account + "/www/pages/my/home/logout?next_path=" + blog};
}

void PickBlog(BrowserRun& run, int16_t blogIndex) {
    auto selector = run.document().All("blog_id");
    selector->SetSelectedIndex(blogIndex);
    selector->fireEvent("onchange");
}

std::optional<std::string> LookUpArticleCategory(BrowserRun& run, const std::string& category) {
    return SelectorOptionValue(TrimBlanks(run.document().All("article__category_id")->InnerHTML()), category);
}

}  // namespace

Published PostToSeesaa(const RunContext& ctx, const PublisherArgs& args) {
    const SeesaaAddresses at = MakeAddresses(ctx.settings);

    ctx.Step("Seesaa のブログを開いています…");
    BrowserRun run(ctx);
    OpenLoginPage(
        run, args.blogUrl, [](Document& page) { page.Forms(0)->elements("member__password"); },
        [&] {
            ctx.Step("Seesaa にログインしています…");
            run.Open(at.login);
        });
    {
        auto login = run.document().Forms(0);
        login->elements("member__email")->SetValue(args.loginId);
        login->elements("member__password")->SetValue(args.password);
        login->submit();
    }
    run.Wait();
    // The login form has no name: its password box marks it.
    RequireLoginFormLeft(
        run.browser(), [](Document& page) { page.Forms(0)->elements("member__password"); }, "Seesaa",
        "ログイン ID（Seesaa に登録したメールアドレス）とパスワードを確かめてください。");

    ctx.Step("Seesaa のブログを選んでいます…");
    run.Open(at.categoryPage);
    const std::string selectorMarkup = TrimBlanks(run.document().All("blog_id")->InnerHTML());
    WriteMarkupFile(ctx, work_files::kSiteMarkup, selectorMarkup);
    const std::optional<int> found = SeesaaBlogIndex(selectorMarkup, args.blogTitle);
    // Another blog of the account must never receive the article.
    if (!found) {
        throw VelkarinError("Seesaa のブログ選択欄に「" + args.blogTitle +
                                "」というタイトルのブログが見つかりません。ブログタイトルを確かめてください。（" +
                                at.categoryPage + "）",
                            "seesaa-blog");
    }
    if (*found > INT16_MAX) {
        throw VelkarinError("Seesaa のブログ選択欄で「" + args.blogTitle + "」の位置を選べません。", "seesaa-blog");
    }
    const auto blogIndex = static_cast<int16_t>(*found);
    PickBlog(run, blogIndex);

    ctx.Step("Seesaa の記事を書いています…");
    run.Open(at.articlePage);
    PickBlog(run, blogIndex);
    run.Wait();

    std::optional<std::string> value = LookUpArticleCategory(run, args.category);
    if (!value) {
        ctx.Step("Seesaa にカテゴリー「" + args.category + "」を作っています…");
        run.Open(at.categoryPage);
        PickBlog(run, blogIndex);
        run.Wait();
        {
            auto form = run.document().Forms("input_form");
            form->elements("category__name")->SetValue(args.category);
            form->submit();
        }
        run.Wait();
        run.Open(at.articlePage);
        run.browser().Refresh();
        run.Wait();
        PickBlog(run, blogIndex);
        run.Wait();
        value = LookUpArticleCategory(run, args.category);
    }
    if (value) run.document().All("article__category_id")->SetValue(*value);

    {
        auto form = run.document().Forms("myform");
        form->elements("article__subject")->SetValue(args.articleTitle);
        form->elements("article__body")->SetValue(args.body);
        form->submit();
    }
    run.Wait();
    RequireEntryFormLeft(run.browser(), "myform", "Seesaa");
    PauseFor(ctx, ctx.settings.timing.seesaa_pause_before_logout_ms);

    ctx.Step("Seesaa からログアウトしています…");
    run.Open(at.logout);
    run.Finish();
    // The browser publishers learn neither the article's address nor its ID.
    return {};
}

}  // namespace velkarin
