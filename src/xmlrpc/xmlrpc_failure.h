#pragma once
// XML-RPC's side of the failure vocabulary: which kind a fault is, and the advice for the faults
// whose fix lies in the XML-RPC address or the blog's XML-RPC setting.
#include <string>
#include <string_view>

#include "platform/error.h"

namespace velkarin {

// The failure behind an XML-RPC fault (its faultCode and faultString).
Failure FailureOfXmlRpcFault(const std::string& faultCode, const std::string& faultString);

// What to do about a failure met on an XML-RPC blog; empty where the general advice fits.
std::string_view XmlRpcAdvice(Failure failure);

// The error for a failure met on an XML-RPC blog at `host`: the common sentence, XML-RPC's advice
// and `detail` (the server's words) after it.
VelkarinError XmlRpcError(Failure failure, const std::string& host, const std::string& detail, std::string step);

}  // namespace velkarin
