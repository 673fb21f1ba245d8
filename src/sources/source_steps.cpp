/*
 * Makes the body-less requests of the sources and builds the shops' two-request exchange from
 * them, passing over each failed step while Cancelled still goes through.
 */
#include "sources/source_steps.h"

#include "net/http_request.h"
#include "platform/text_file.h"

namespace velkarin {

std::string FetchAnswerText(const RunContext& ctx, const std::string& method, const std::string& url) {
    HttpRequest req(ctx);
    req.Open(method, url);
    req.Send();
    return req.ResponseText();
}

bool FetchShopDocument(const RunContext& ctx, const std::string& address, const std::string& rawFile,
                       XmlDocument& doc) {
    std::string answer;
    TrySourceStep([&] { answer = FetchAnswerText(ctx, "POST", address); });
    // Runs even after a failed POST, in which case `answer` is empty and so is the text kept.
    TrySourceStep([&] { WriteTextLines(ctx.folder.File(rawFile), {answer}); });
    bool loaded = false;
    // Load can also report failure by returning false, so not throwing is not enough.
    return TrySourceStep([&] { loaded = doc.Load(ctx, address); }) && loaded;
}

}  // namespace velkarin
