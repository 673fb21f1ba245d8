// DTI blog: login form with its button, the new-entry editor and its own script commands.
#include "browser/browser_run.h"
#include "browser/option_lookup.h"
#include "browser/publishers.h"
#include "platform/work_files.h"

namespace velkarin {

namespace {
// These act on the page open at the time, so each must be sent while the page it refers to is
// loaded.
const char kAddCategoryCommand[] = "JavaScript:Editor.commands.submit('category').execute()";
const char kSaveCommand[] = "JavaScript:Editor.commands.submit('save').execute()";
const char kLogoutCommand[] = "javascript:document.logout.submit().execute()";
}  // namespace

// The steps depend on their order, each working on the page the previous one left open. An error
// skips the rest, logout included, and the destructor of run quits the browser.
Published PostToDtiBlog(const RunContext& ctx, const PublisherArgs& args) {
    ctx.Step("DTI ブログのログインページを開いています…");
    BrowserRun run(ctx);
    OpenLoginPage(run, args.blogUrl, [](Document& page) { page.Forms("form1")->elements("pass"); });

    ctx.Step("DTI ブログにログインしています…");
    {
        auto login = run.document().Forms("form1");
        login->elements("id")->SetValue(args.loginId);
        login->elements("pass")->SetValue(args.password);
        login->elements("submit")->Click();
    }
    run.Wait();
    RequireLoginFormLeft(
        run.browser(), [](Document& page) { page.Forms("form1")->elements("pass"); }, "DTI blog");

    ctx.Step("DTI ブログの記事を書いています…");
    // The editor's address is built from the page the login landed on, so no other navigation may
    // come in between.
    run.Open(run.browser().locationurl() + "?mode=editor&process=new");

    const std::string markup = run.document().All("entry[category]")->InnerHTML();
    WriteMarkupFile(ctx, work_files::kSiteMarkup, markup);
    // For 日記, the option <OPTION value=12 selected>日記</OPTION> yields "12": the text after the
    // last "value=" up to the first blank.
    if (const std::optional<std::string> value = SelectorOptionValue(markup, args.category)) {
        run.document().All("entry[category]")->SetValue(*value);
    } else {
        ctx.Step("DTI ブログにカテゴリー「" + args.category + "」を作っています…");
        run.document().All("name")->SetValue(args.category);
        run.browser().navigate2(kAddCategoryCommand);
        run.Wait();
    }

    {
        // Filled in after the category step, because adding a category submits a command and waits
        // for the page again; the form is therefore looked up afresh.
        auto form = run.document().Forms("entry");
        form->elements("entry[title]")->SetValue(args.articleTitle);
        form->elements("entry[body]")->SetValue(args.body);
    }
    run.browser().navigate2(kSaveCommand);
    run.Wait();
    // Must come before the logout, which leaves the page whose form is checked here.
    RequireEntryFormLeft(run.browser(), "entry", "DTI ブログ");

    ctx.Step("DTI ブログからログアウトしています…");
    run.browser().navigate2(kLogoutCommand);
    run.Wait();
    run.Finish();
    // The browser publishers learn neither the article's address nor its ID.
    return {};
}

}  // namespace velkarin
