// The WordPress REST answers to an edit: the media upload's, the update's and the trash's, for any
// status (the first byte picks one of the statuses a blog or a proxy in front of it gives).
#include <string>

#include "platform/error.h"
#include "wprest/media_upload.h"
#include "wprest/wordpress_rest_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const long kStatuses[] = {200, 201, 202, 204, 301, 400, 401, 403, 404, 500, 501, 503, 0};
    const long status = size > 0 ? kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])] : 200;
    const std::string text = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    try {
        (void)velkarin::ReadMediaAnswer(status, text, "fuzz", "写真.png");
    } catch (const velkarin::VelkarinError&) {
    }
    try {
        (void)velkarin::ReadUpdateAnswer(status, text, "fuzz", "77");
    } catch (const velkarin::VelkarinError&) {
    }
    try {
        velkarin::ReadDeleteAnswer(status, text, "fuzz", "77");
    } catch (const velkarin::VelkarinError&) {
    }
    return 0;
}
