/*
 * Sends a request and reduces whatever comes back to one JsonAnswer, whose error text is empty
 * only on success. SendForJson parses the body, looks for a service error through JsonErrorText
 * and puts any failure on one redacted line. The lookups rest on JsonAt, which walks a document
 * without assuming its shape. SendWaitingOnceWhenAsked wraps such a request and repeats it at most
 * once, guided by the retryAfter that SendForJson fills in.
 */
#include "sources/json_answer.h"

#include <cmath>
#include <cstdio>

#include "net/http_date.h"
#include "net/json_text.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/text.h"
#include "platform/time_text.h"

namespace velkarin {

using nlohmann::json;

// The returned pointer points into `doc`, so it is valid only while that document lives unchanged.
// An empty path gives the document itself.
const json* JsonAt(const json& doc, std::initializer_list<std::string_view> path) {
    const json* at = &doc;
    for (std::string_view step : path) {
        if (at->is_object()) {
            auto it = at->find(std::string(step));
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array() && !step.empty() && step.find_first_not_of("0123456789") == std::string_view::npos) {
            const std::size_t index = std::stoul(std::string(step));
            if (index >= at->size()) return nullptr;
            at = &(*at)[index];
        } else {
            return nullptr;
        }
    }
    return at;
}

std::string JsonText(const json& doc, std::initializer_list<std::string_view> path) {
    const json* v = JsonAt(doc, path);
    if (!v) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return std::to_string(v->get<long long>());
    if (v->is_number_unsigned()) return std::to_string(v->get<unsigned long long>());
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (!std::isfinite(d)) return {};
        // A whole value loses its fraction, so 1200.0 gives "1200" while 12.5 gives "12.50". The
        // 1e15 bound keeps the cast within the range of long long.
        if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", d);
        return buf;
    }
    return {};
}

std::string OneLine(std::string_view text) {
    // The text is cut as code points, so the limit of 200 cannot split a multi-byte UTF-8
    // character.
    std::u32string chars = Utf8ToUtf32(SanitizeUtf8(text));
    for (char32_t& c : chars) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = U' ';
    }
    if (chars.size() > 200) chars = chars.substr(0, 200) + U"…";
    return Utf32ToUtf8(chars);
}

std::string JsonErrorText(const json& doc) {
    if (!doc.is_object()) return {};
    // The separator appears only when both parts have text: "400" and "Bad" give "400: Bad", and
    // "400" alone stays "400".
    auto join = [](std::string a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + ": " + b; };
    if (const json* e = JsonAt(doc, {"error"})) {
        if (e->is_string()) return join(e->get<std::string>(), JsonText(doc, {"error_description"}));
        if (e->is_object()) {
            std::string text = join(JsonText(*e, {"code"}), JsonText(*e, {"message"}));
            // An error object with neither code nor message must still give some text, because
            // callers take an empty result as "no error".
            return text.empty() ? "error" : text;
        }
    }
    if (const json* e = JsonAt(doc, {"errors"})) {
        if (e->is_object()) return join(JsonText(*e, {"errorCode"}), JsonText(*e, {"errorMessage"}));
        if (e->is_array() && !e->empty()) return join(JsonText(*e, {"0", "code"}), JsonText(*e, {"0", "message"}));
    }
    const std::string type = JsonText(doc, {"type"});
    // A "type" alone is not taken as an error, since ordinary answers may carry that key;
    // "message" must be present too.
    if (!type.empty() && JsonAt(doc, {"message"})) {
        const std::string reason = JsonText(doc, {"reason"});
        return join(reason.empty() ? type : type + "/" + reason, JsonText(doc, {"message"}));
    }
    return {};
}

JsonAnswer SendForJson(const RunContext& ctx, HttpRequest& req, const std::string& body, const std::string& hide) {
    JsonAnswer out;
    // Only `error` is set here, so the status, document and retryAfter stored before the failure
    // still reach the caller.
    auto fail = [&](const std::string& why) {
        out.error = OneLine(RedactSecrets(why, ctx.settings, {hide}));
        return out;
    };
    try {
        req.Send(body);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    out.status = req.Status();
    if (out.status == 429 || out.status == 503)
        out.retryAfter = RetryAfterSeconds(req.ResponseHeader("Retry-After"), ctx.clock.Now());
    out.doc = ParseJsonAnswer(req.ResponseText());
    // Unparsable text becomes null, which JsonErrorText accepts and the null check below
    // recognises.
    if (out.doc.is_discarded()) out.doc = json();
    const std::string serviceError = JsonErrorText(out.doc);
    // The status is checked before the missing JSON, so a 502 with an HTML body is reported as
    // "HTTP 502".
    if (out.status < 200 || out.status >= 300) {
        return fail("HTTP " + std::to_string(out.status) + (serviceError.empty() ? "" : " " + serviceError));
    }
    if (out.doc.is_null()) return fail("応答が JSON ではありません");
    if (!serviceError.empty()) return fail(serviceError);
    return out;
}

JsonAnswer SendWaitingOnceWhenAsked(const RunContext& ctx, const std::function<JsonAnswer()>& send) {
    JsonAnswer answer = send();
    if (!answer.retryAfter) return answer;
    if (*answer.retryAfter <= kLongestShopWaitS) {
        ctx.Step("サービスが混んでいます。" + std::to_string(*answer.retryAfter) + " 秒待ってもう一度問い合わせます…");
        ctx.cancel.SleepFor(std::chrono::seconds(*answer.retryAfter));
        answer = send();
        // The second answer is final even if it is still busy with a short wait. Only a long wait
        // goes on to get a time for trying again.
        if (!answer.retryAfter || *answer.retryAfter <= kLongestShopWaitS) return answer;
    }
    answer.tryAgainAfter = LocalTimeText(ctx.clock.Now() + *answer.retryAfter);
    return answer;
}

std::string TryAgainNote(const JsonAnswer& a) {
    return a.tryAgainAfter.empty() ? std::string() : " " + a.tryAgainAfter + " 以降にもう一度投稿してください。";
}

}  // namespace velkarin
