#pragma once
// What the content sources share: one request with no body whose answer is kept as text, and
// the rule that a failing step of a source is skipped while Cancel still ends the run.
#include <exception>
#include <string>

#include "net/xml_document.h"
#include "platform/context.h"
#include "platform/error.h"
#include "sources/source_outcome.h"

namespace velkarin {

// Runs one step of a source. A failure skips the step (false, with its message in `why` when
// given); Cancel is never swallowed.
template <class Step>
bool TrySourceStep(Step&& step, std::string* why = nullptr) {
    try {
        step();
        return true;
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return false;
    }
}

// Sends `method` to `url` without a body and returns the answer as text, whatever its status.
// Throws VelkarinError when the request cannot be made.
std::string FetchAnswerText(const RunContext& ctx, const std::string& method, const std::string& url);

// The shops' exchange: the POST whose raw answer goes to `rawFile`, then the document's own fetch
// of the same address. Each step that fails is skipped; true when the document loaded.
bool FetchShopDocument(const RunContext& ctx, const std::string& address, const std::string& rawFile, XmlDocument& doc);

// The summary's words for a shop whose box is not ticked.
extern const char kNotTicked[];

// A classic source that got no usable answer: the driver reads the earlier work file.
SourceOutcome ClassicFailure(const XmlDocument& doc);
SourceOutcome ClassicFailure(std::string reason);

}  // namespace velkarin
