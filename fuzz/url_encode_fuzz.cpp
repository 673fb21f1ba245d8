// Both keyword encoders: the output holds only safe characters, "+" and %XX escapes.
#include <cstdlib>
#include <string>

#include "sources/url_encode.h"

namespace {
// Each encoder's output is scanned byte by byte, and the first byte outside the accepted set
// aborts the run, which the fuzzer reports as a crash.
void Check(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= '@' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                  c == '.' || c == '_' || c == '+' || c == '%';
        if (!ok) std::abort();
        if (c == '%') {
            // A "%" needs two more bytes: in "%8", i is 0 and the size 2, so this aborts.
            if (i + 2 >= out.size()) std::abort();
            for (std::size_t k = i + 1; k <= i + 2; ++k) {
                if (!((out[k] >= '0' && out[k] <= '9') || (out[k] >= 'A' && out[k] <= 'F'))) std::abort();
            }
            // Skips the two digits already checked.
            i += 2;
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(velkarin::UrlEncodeEuc(text));
    Check(velkarin::UrlEncodeUtf8(text));
    return 0;
}
