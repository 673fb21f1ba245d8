// The classic markup serialiser on any node tree the page script could hand over (and on JSON
// that is no such tree): markup or a clean exception, never a crash.
#include <string>

#include <nlohmann/json.hpp>

#include "browser/classic_markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json nodes = nlohmann::json::parse(text, nullptr, false);
    if (nodes.is_discarded()) return 0;
    try {
        if (nodes.is_array())
            (void)velkarin::SerializeClassicNodes(nodes);
        else
            (void)velkarin::SerializeClassicNode(nodes);
        (void)velkarin::SerializeClassicNodes(nodes, "PRE");
    } catch (const std::exception&) {
    }
    return 0;
}
