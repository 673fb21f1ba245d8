// The settings record reader on any bytes: records or a clear error, nothing else.
#include <string>

#include "platform/error.h"
#include "platform/settings_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkarin::SettingsRecordReader reader("fuzz.csv", std::string(reinterpret_cast<const char*>(data), size));
    velkarin::SettingsRecord r;
    try {
        int n = 0;
        while (reader.Next(r) && ++n < 100000) {
        }
    } catch (const velkarin::VelkarinError&) {
    }
    return 0;
}
