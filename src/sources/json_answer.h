#pragma once
// Reading the JSON answers of today's services: one request whose failure becomes a reason for the
// run's summary, the services' error shapes, and safe lookups in a document of any shape.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_request.h"
#include "platform/context.h"

namespace velkarin {

struct JsonAnswer {
    nlohmann::json doc;  // the answer as JSON, error answers too; null when it was none
    long status = 0;     // the HTTP status; 0 when no answer came
    std::string error;   // empty when `doc` is a usable answer
    // A busy or unavailable service's (429, 503) Retry-After, in seconds from when it answered.
    std::optional<std::int64_t> retryAfter;
    // When a busy service asked for a wait too long to keep within a run: the local time after which
    // to try again ("2026-12-18 15:04:05").
    std::string tryAgainAfter;
    bool ok() const { return error.empty(); }
};

// Sends the prepared request and reads its answer as JSON. A request that cannot be made, an HTTP
// error status, an answer that is not JSON and an answer in one of the error shapes below all
// give `error`, with every secret of the settings (and `hide`) blanked out; the caller may still
// read a service's own meaning from `status` and `doc` (a 404 that says "no items"). Cancel passes.
//   {"error": "code", "error_description": "…"}              OAuth2, Rakuten's classic style
//   {"error": {"code": 400, "message": "…"}}                  Google
//   {"errors": {"errorCode": 403, "errorMessage": "…"}}       Rakuten's gateway
//   {"errors": [{"code": "…", "message": "…"}]}               Amazon, partial errors beside items
//   {"type": "…Exception", "reason": "…", "message": "…"}     Amazon Creators API failures
JsonAnswer SendForJson(const RunContext& ctx, HttpRequest& req, const std::string& body = {},
                       const std::string& hide = {});

// A shop's 429 or 503 whose Retry-After asks for at most this wait is asked once more after it. A
// longer wait is never cut short: the source fails, saying when to try again.
inline constexpr std::int64_t kLongestShopWaitS = 10;

// `send` once, and once more after the wait when the answer is 429 or 503 with a Retry-After of at
// most kLongestShopWaitS (a cancel ends the wait). A longer wait sets `tryAgainAfter`.
JsonAnswer SendWaitingOnceWhenAsked(const RunContext& ctx, const std::function<JsonAnswer()>& send);

// " 2026-12-18 15:04:05 以降にもう一度投稿してください。" for an answer with `tryAgainAfter`, else empty.
std::string TryAgainNote(const JsonAnswer& a);

// The error text of a document in one of the shapes above; empty when it holds none.
std::string JsonErrorText(const nlohmann::json& doc);

// The value at a path of object keys and array positions ("0"); nullptr where the path leads
// nowhere or through a value of another kind.
const nlohmann::json* JsonAt(const nlohmann::json& doc, std::initializer_list<std::string_view> path);

// A text or number at the path as text (whole numbers without a fraction); empty otherwise.
std::string JsonText(const nlohmann::json& doc, std::initializer_list<std::string_view> path);

// Text from a service for a one-line message: control characters (C0, DEL and C1) as blanks, at
// most 200 characters.
std::string OneLine(std::string_view text);

}  // namespace velkarin
