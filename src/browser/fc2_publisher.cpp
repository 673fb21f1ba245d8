#include "browser/fc2_publisher.h"

#include "browser/browser_run.h"
#include "browser/option_lookup.h"
#include "browser/publishers.h"
#include "platform/error.h"
#include "platform/text.h"

namespace velkarin {

namespace {
const char kCategoryCommand[] = "JavaScript:Editor.commands.submit('category').execute()";
const char kSaveCommand[] = "JavaScript:Editor.commands.submit('save').execute()";
const char kLogoutSuffix[] = "?mode=logging&process=out";
const char kIdeographicSpace[] = "\xE3\x80\x80";  // U+3000
}  // namespace

std::optional<std::string> FindFc2CategoryValue(const std::string& bodyMarkup, const std::string& category) {
    // The whole option text, as the page shows it escaped: "日記" beside "旅日記" must not yield the
    // junk between the tag and the key, and "Q&A" must be found as "Q&amp;A".
    const std::string key = EscapeElementText(AsciiUpper(category)) + kIdeographicSpace + "</OPTION>";
    const std::size_t at = FindWholeOptionText(bodyMarkup, key);
    if (at == std::string::npos || at == 0) return std::nullopt;
    // Everything before the option text but its last character, the closing bracket of the
    // option tag.
    const std::string before = bodyMarkup.substr(0, Utf8PrevChar(bodyMarkup, at));
    const std::string marker = "<OPTION value=";
    const std::size_t open = before.rfind(marker);
    if (open == std::string::npos) return std::nullopt;
    std::string value = before.substr(open + marker.size());
    if (auto blank = value.find(' '); blank != std::string::npos) value.resize(blank);
    return value;
}

Published PostToFc2(const RunContext& ctx, const PublisherArgs& args) {
    ctx.Step("FC2 にログインしています…");
    BrowserRun run(ctx);
    Browser* browser = &run.browser();
    OpenLoginPage(run, args.blogUrl, [](Document& page) { page.Forms("login")->elements("pass"); });

    {
        auto login = browser->document().Forms("login");
        login->elements("id")->SetValue(args.loginId);
        login->elements("pass")->SetValue(args.password);
        login->submit();
    }
    run.Wait();
    // Back on a page without the entry form means the service refused the login.
    try {
        browser->document().Forms("entry");
    } catch (const Cancelled&) {
        throw;
    } catch (const VelkarinError&) {
        throw VelkarinError(
            Failure::WrongLogin,
            PlainMessage(Failure::WrongLogin, "FC2",
                         "ログイン後のページ " + browser->locationurl() + " に投稿フォーム \"entry\" がありません"),
            "FC2");
    }

    ctx.Step("FC2 のカテゴリーを選んでいます…");
    std::optional<std::string> value = FindFc2CategoryValue(browser->document().BodyInnerHTML(), args.category);
    if (value) {
        browser->document().All("entry[category]")->SetValue(*value);
    } else {
        browser->document().All("name")->SetValue(args.category);
        browser->navigate2(kCategoryCommand);
        run.Wait();
        value = FindFc2CategoryValue(browser->document().BodyInnerHTML(), args.category);
        if (value) browser->document().All("entry[category]")->SetValue(*value);
    }

    ctx.Step("FC2 に記事を保存しています…");
    {
        auto entry = browser->document().Forms("entry");
        entry->elements("entry[title]")->SetValue(args.articleTitle);
        entry->elements("entry[body]")->SetValue(args.body);
    }
    browser->navigate2(kSaveCommand);
    run.Wait();
    RequireEntryFormLeft(*browser, "entry", "FC2");

    ctx.Step("FC2 からログアウトしています…");
    run.Open(browser->locationurl() + kLogoutSuffix);
    run.Finish();
    // The browser publishers learn neither the article's address nor its ID.
    return {};
}

}  // namespace velkarin
