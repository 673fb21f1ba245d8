// The JSON answers of today's sources, read the way the sources read them: the bounded parse, the
// services' error shapes, Rakuten's item search, the Creators API's search and its token, and the
// YouTube Data API's search.
#include <string>

#include "net/json_text.h"
#include "platform/settings.h"
#include "sources/json_answer.h"
#include "sources/today_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const velkarin::Settings settings;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const nlohmann::json& doc : {velkarin::ParseJsonAnswer(text), velkarin::FirstJsonObject(text)}) {
        if (doc.is_discarded()) continue;
        (void)velkarin::JsonErrorText(doc);
        (void)velkarin::RakutenOpenApiLines(doc, settings);
        (void)velkarin::AmazonCreatorsLines(doc, settings);
        (void)velkarin::JsonText(doc, {"access_token"});
        (void)velkarin::JsonText(doc, {"expires_in"});
        (void)velkarin::YouTubeEmbedFromAnswer(doc);
        (void)velkarin::OneLine(velkarin::JsonText(doc, {"error", "message"}));
    }
    return 0;
}
