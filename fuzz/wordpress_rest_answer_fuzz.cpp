// The WordPress REST answers: a page of the category search, the create's answer and the error
// message made from any answer, for any status (the first byte picks one of the statuses a blog
// or a proxy in front of it gives).
#include <string>

#include "platform/error.h"
#include "wprest/wordpress_rest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const long kStatuses[] = {200, 201, 202, 204, 301, 400, 401, 403, 404, 500, 503, 0};
    const long status = size > 0 ? kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])] : 201;
    const std::string text = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    (void)velkarin::RestError(status, text, "fuzz", "記事の作成", "fuzz");
    try {
        (void)velkarin::CategoryOnPage(status, text, "日記 & <b>", "fuzz");
    } catch (const velkarin::VelkarinError&) {
    }
    try {
        (void)velkarin::ReadCreateAnswer(status, text, "fuzz");
    } catch (const velkarin::VelkarinError&) {
    }
    return 0;
}
