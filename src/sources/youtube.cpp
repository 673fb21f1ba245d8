// The video embed lookup: search the video site in a hidden browser, open the first video found
// and read its embed code.
#include "browser/browser_run.h"
#include "platform/error.h"
#include "sources/sources.h"

namespace velkarin {

const char kNoVideoMessage[] = "該当画像はありませんでした。";

std::string GetYouTubeEmbed(const RunContext& ctx, const std::string& keyword) {
    const std::string& home = ctx.settings.sources.youtube_home;
    // A browser that cannot start is a setup fault the user has to fix, not "no video": it ends
    // the run with the message saying what to install (also when Chromium starts late, at the
    // first page, because a window could be shown).
    BrowserRun run(ctx);
    Browser* browser = &run.browser();
    std::string result;
    try {
        std::string next = home;
        run.Open(next);
        {
            auto search = browser->document().Forms("searchForm");
            search->elements("search_query")->SetValue(keyword);
            search->submit();
        }
        run.Wait();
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
        run.Open(next);
        result = browser->document().Forms("embedForm")->elements("embed_code")->Value();
        run.Wait();
    } catch (const Cancelled&) {
        throw;
    } catch (const VelkarinError& e) {
        if (e.failure() == Failure::BrowserNotStarted) throw;
        result = kNoVideoMessage;
    }
    run.Finish();
    return result;
}

}  // namespace velkarin
