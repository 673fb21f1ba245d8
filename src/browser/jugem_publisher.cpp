// JUGEM: login form, the new-entry page with its category select, the logout address.
#include "browser/browser_run.h"
#include "browser/option_lookup.h"
#include "browser/publishers.h"
#include "platform/text_file.h"
#include "platform/work_files.h"

namespace velkarin {

namespace {

// Selects the entry's category on the entry page: first over the page markup as written to
// bbb.txt, then, for pages that write their options in lower case, by the option's label.
void SelectJugemCategory(const RunContext& ctx, BrowserRun& run, const std::string& category) {
    WriteMarkupFile(ctx, work_files::kJugemEntryMarkup, run.document().BodyInnerHTML());
    const std::optional<std::string> value =
        JugemCategoryValue(ReadTextLines(ctx.folder.File(work_files::kJugemEntryMarkup)), category);
    auto select = run.document().All("category_id");
    select->SetValue(value.value_or(""));
    if (value) return;

    const std::optional<std::string> label = JugemCategoryLabel(run.document().BodyInnerHTML(), category);
    if (label) {
        if (const std::optional<int> index = OptionIndexWithLabel(select->InnerHTML(), *label)) {
            select->SetSelectedIndex(static_cast<int16_t>(*index));
            return;
        }
    }
    // JUGEM creates no category here: the article goes out without one, and the user is told.
    ctx.Warning("JUGEM にカテゴリー「" + category + "」が見つかりません。カテゴリーなしで投稿します。");
}

}  // namespace

Published PostToJugem(const RunContext& ctx, const PublisherArgs& args) {
    ctx.Step("JUGEM のログインページを開いています…");
    BrowserRun run(ctx);
    OpenLoginPage(run, args.blogUrl, [](Document& page) { page.Forms("login_form")->elements("password"); });

    ctx.Step("JUGEM にログインしています…");
    {
        auto login = run.document().Forms("login_form");
        login->elements("account_name")->SetValue(args.loginId);
        login->elements("password")->SetValue(args.password);
        login->submit();
    }
    run.Wait();
    RequireLoginFormLeft(
        run.browser(), [](Document& page) { page.Forms("login_form")->elements("password"); }, "JUGEM");

    const std::string home = run.browser().locationurl();
    ctx.Step("JUGEM の記事を書いています…");
    run.Open(home + "?mode=entry");

    SelectJugemCategory(ctx, run, args.category);

    {
        auto form = run.document().Forms("form1");
        form->elements("title")->SetValue(args.articleTitle);
        form->elements("description")->SetValue(args.body);
        form->submit();
    }
    run.Wait();
    RequireEntryFormLeft(run.browser(), "form1", "JUGEM");

    ctx.Step("JUGEM からログアウトしています…");
    run.Open(home + "?mode=logout");
    run.Finish();
    // The browser publishers learn neither the article's address nor its ID.
    return {};
}

}  // namespace velkarin
