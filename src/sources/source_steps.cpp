#include "sources/source_steps.h"

#include "xmlrpc/http_request.h"

namespace velkarin {

std::string FetchAnswerText(const RunContext& ctx, const std::string& method, const std::string& url) {
    HttpRequest req(ctx);
    req.Open(method, url);
    req.Send();
    return req.ResponseText();
}

}  // namespace velkarin
