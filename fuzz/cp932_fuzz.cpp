// CP932 conversion both ways and the work-file line reader.
#include <cstdlib>
#include <string>

#include "platform/encoding.h"
#include "platform/text.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = velkarin::Cp932ToUtf8(bytes);
    // Whatever came in, what comes out is valid UTF-8 that converts back without error.
    if (velkarin::SanitizeUtf8(utf8) != utf8) std::abort();
    (void)velkarin::Utf8ToCp932(utf8);
    (void)velkarin::Utf8ToCp932(bytes);
    (void)velkarin::EscapeNonCp932AsHtml(velkarin::SanitizeUtf8(bytes));
    auto lines = velkarin::SplitClassicLines(utf8);
    for (const auto& l : lines) {
        if (l.find('\r') != std::string::npos) std::abort();
    }
    return 0;
}
