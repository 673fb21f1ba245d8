// The XML-RPC answer extraction (post ID, category IDs and names) and the category list reader.
#include <string>

#include "platform/error.h"
#include "xmlrpc/category_list.h"
#include "xmlrpc/xmlrpc_publisher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        velkarin::XmlRpcAnswer a = velkarin::ParseXmlRpcAnswer(text, "fuzz", "fuzz");
        for (const auto& c : a.categories) (void)velkarin::DecodeCategoryName(c.name);
    } catch (const velkarin::VelkarinError&) {
    }
    (void)velkarin::CategoryNamesFromAnswer(text);
    return 0;
}
