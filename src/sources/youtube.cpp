// The video embed lookup: search the video site in a hidden browser, open the first video found
// and read its embed code.
#include <algorithm>
#include <cstdint>

#include "browser/browser.h"
#include "platform/error.h"
#include "sources/sources.h"

namespace velkarin {

const char kNoVideoMessage[] = "該当画像はありませんでした。";

namespace {

void PauseAfterRun(const RunContext& ctx) {
    Pause(ctx, static_cast<int32_t>(std::clamp<int64_t>(ctx.settings.timing.pause_after_browser_run_ms, 0, INT32_MAX)));
}
}  // namespace

std::string GetYouTubeEmbed(const RunContext& ctx, const std::string& keyword) {
    const std::string& home = ctx.settings.sources.youtube_home;
    // A browser that cannot start is a setup fault the user has to fix, not "no video": it ends
    // the run with the message saying what to install (also when Chromium starts late, at the
    // first page, because a window could be shown).
    std::unique_ptr<Browser> browser = CreateBrowser(ctx);
    std::string result;
    try {
        std::string next = home;
        browser->navigate(next);
        WaitForPage(ctx, *browser);
        {
            auto search = browser->document().Forms("searchForm");
            search->elements("search_query")->SetValue(keyword);
            search->submit();
        }
        WaitForPage(ctx, *browser);
        const int count = browser->document().linksLength();
        for (int i = 0; i < count; ++i) {
            Link link = browser->document().links(i);
            if (link.OuterHTML.find("/watch?") != std::string::npos) {
                next = link.href;
                break;
            }
        }
        // With no video link this is the home page again, which has no embed form: the failure
        // path below gives the message.
        browser->navigate(next);
        WaitForPage(ctx, *browser);
        result = browser->document().Forms("embedForm")->elements("embed_code")->Value();
        WaitForPage(ctx, *browser);
    } catch (const Cancelled&) {
        throw;
    } catch (const VelkarinError& e) {
        if (e.step() == "browser-start") throw;
        result = kNoVideoMessage;
    }
    browser->Quit();
    browser.reset();
    PauseAfterRun(ctx);
    return result;
}

}  // namespace velkarin
