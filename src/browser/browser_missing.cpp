// Stand-ins until the WebDriver browser is merged; weak, so its definitions take their place.
#include "browser/browser.h"
#include "platform/error.h"

namespace velkarin {

__attribute__((weak)) std::unique_ptr<Browser> CreateBrowser(const RunContext&) {
    throw VelkarinError("ブラウザーを起動できません（この版にはまだ組み込まれていません）。", "browser");
}
__attribute__((weak)) void WaitForPage(const RunContext&, Browser&) {}
__attribute__((weak)) void Pause(const RunContext& ctx, int32_t ms) {
    if (ms > 0) ctx.cancel.SleepFor(std::chrono::milliseconds(ms));
}

}  // namespace velkarin
