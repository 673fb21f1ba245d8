#pragma once
// The failure behind a transfer that went wrong: a libcurl result code or an HTTP error status,
// mapped here beside the transfer so no protocol above reads libcurl's codes.
#include "platform/failure.h"

namespace velkarin {

// The failures behind a libcurl result code (a CURLcode) and an HTTP status of 400 or more.
Failure FailureOfCurlCode(int curlCode);
Failure FailureOfHttpStatus(long status);

}  // namespace velkarin
