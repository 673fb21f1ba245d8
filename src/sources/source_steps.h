#pragma once
// What the content sources share: one request with no body whose answer is kept as text, and
// the rule that a failing step of a source is skipped while Cancel still ends the run.
#include <exception>
#include <string>

#include "net/xml_document.h"
#include "platform/context.h"
#include "platform/error.h"

namespace velkarin {

// Runs one step of a source. A failure skips the step (false); Cancel is never swallowed.
template <class Step>
bool TrySourceStep(Step&& step) {
    try {
        step();
        return true;
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// Sends `method` to `url` without a body and returns the answer as text, whatever its status.
// Throws VelkarinError when the request cannot be made.
std::string FetchAnswerText(const RunContext& ctx, const std::string& method, const std::string& url);

// The shops' exchange: the POST whose raw answer goes to `rawFile`, then the document's own fetch
// of the same address. Each step that fails is skipped; true when the document loaded.
bool FetchShopDocument(const RunContext& ctx, const std::string& address, const std::string& rawFile,
                       XmlDocument& doc);

}  // namespace velkarin
