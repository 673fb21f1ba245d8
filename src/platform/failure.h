#pragma once
// What the person at the desk is told when something fails. Every such message has three parts:
// a Japanese sentence saying what failed, the same on every blog kind for the same fault; a
// sentence saying what to do, which a protocol may replace with advice of its own (an application
// password instead of a password, the XML-RPC address instead of the blog's); then the technical
// account (libcurl's, the server's or the browser's own words) in parentheses. The kinds and the
// sentences live here; each protocol maps its own codes to a kind beside its own code.
#include <string>
#include <string_view>

namespace velkarin {

enum class Failure {
    Other,              // a failure with no kind of its own (a file, a setting, a reply's content)
    WrongLogin,         // the blog refused the login ID or the password
    NotAllowed,         // logged in, but the user may not do this
    ConnectionRefused,  // nothing answers at that address and port
    HostNotFound,       // the server's name does not resolve
    TimedOut,           // no answer in time
    TlsCertificate,     // the server's certificate cannot be trusted
    BadAddress,         // the text is no http:// or https:// address
    NotAnEndpoint,      // the address answers, but it is not where the blog takes posts
    AccessDenied,       // the server refuses the request as such (the interface turned off, a firewall)
    ServerError,        // the server failed (HTTP 5xx)
    HttpError,          // any other HTTP error status
    Refused,            // the blog answered with an error that is none of the above
    ConnectionFailed,   // any other transfer failure
    PageChanged,        // the service's page lacks what the browser looks for
    BrowserClosed,      // the browser went away in the middle of a run
    BrowserNotStarted,  // the browser could not be started (Chromium or chromedriver missing or failing)
    BrowserFailed,      // any other failure of the browser
    EmptyField,         // a field the run needs was left empty
    ArticleGone,        // the blog has no article by the ID or address it was asked about
};

// What failed, one sentence, the same whichever blog kind met the fault. `subject` is the server's
// host, the address, or (for EmptyField) the caption of the field; when it is empty the sentence
// reads without it.
std::string FailureSentence(Failure failure, const std::string& subject);

// What failed and the general advice on what to do.
std::string PlainSentence(Failure failure, const std::string& subject);

// What failed, then `advice` (a protocol's own; the general advice when empty), then "（detail）"
// when there is a detail.
std::string PlainMessage(Failure failure, const std::string& subject, const std::string& detail,
                         std::string_view advice = {});

// True when the text holds a Japanese character (kana, kanji, Japanese punctuation or a full-width form).
bool HasJapanese(const std::string& text);

// A message for the user from any error's text: a Japanese message stays as it is; a library's
// English-only words get a Japanese sentence in front and stand in parentheses.
std::string InPlainJapanese(const std::string& what);

}  // namespace velkarin
