// The option lookups of the four publishers and the Seesaa blog index on any markup. The input
// is the category (or title) up to the first NUL byte, then the markup.
#include <cstdlib>
#include <string>

#include "browser/fc2_publisher.h"
#include "browser/option_lookup.h"
#include "platform/text.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    const std::string category = velkarin::SanitizeUtf8(input.substr(0, cut));
    const std::string markup = velkarin::SanitizeUtf8(cut == std::string::npos ? "" : input.substr(cut + 1));

    if (auto v = velkarin::FindFc2CategoryValue(markup, category); v && v->find(' ') != std::string::npos) std::abort();
    if (auto v = velkarin::SelectorOptionValue(markup, category); v && v->find(' ') != std::string::npos) std::abort();
    (void)velkarin::JugemCategoryValue(velkarin::SplitClassicLines(markup), category);
    if (auto label = velkarin::JugemCategoryLabel(markup, category)) {
        (void)velkarin::OptionIndexWithLabel(markup, *label);
    }
    if (auto index = velkarin::SeesaaBlogIndex(markup, category); index && *index < 0) std::abort();
    (void)velkarin::TrimBlanks(markup);
    return 0;
}
