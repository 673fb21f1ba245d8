#pragma once
// What the person at the desk is told when something fails: a Japanese sentence saying what failed
// and what to do, then the technical account (libcurl's, the server's or the browser's own words)
// in parentheses. This is the one table from a failure to its sentence; every message about a
// server, a login or an empty field is made here, so the same fault always reads the same way.
#include <string>

namespace velkarin {

enum class Failure {
    WrongLogin,         // the blog refused the login ID or the password
    NotAllowed,         // logged in, but the user may not do this
    ConnectionRefused,  // nothing answers at that address and port
    HostNotFound,       // the server's name does not resolve
    TimedOut,           // no answer in time
    TlsCertificate,     // the server's certificate cannot be trusted
    BadAddress,         // the text is no http:// or https:// address
    NotAnEndpoint,      // the address answers, but it is not the blog's XML-RPC endpoint
    AccessDenied,       // the server refuses the request as such (XML-RPC turned off, a firewall)
    ServerError,        // the server failed (HTTP 5xx)
    HttpError,          // any other HTTP error status
    Refused,            // the blog answered with a fault that is none of the above
    ConnectionFailed,   // any other transfer failure
    PageChanged,        // the service's page lacks what the browser looks for
    BrowserClosed,      // the browser went away in the middle of a run
    BrowserFailed,      // any other failure of the browser
    EmptyField,         // a field the run needs was left empty
};

// The sentence: what failed and what to do. `subject` is the server's host, the address, or (for
// EmptyField) the caption of the field; when it is empty the sentence reads without it.
std::string PlainSentence(Failure failure, const std::string& subject);

// The sentence followed by "（detail）" when there is a detail.
std::string PlainMessage(Failure failure, const std::string& subject, const std::string& detail);

// The failures behind a libcurl result code (a CURLcode), an HTTP status of 400 or more, an
// XML-RPC fault and a WebDriver error (its "error" code and "message").
Failure FailureOfCurlCode(int curlCode);
Failure FailureOfHttpStatus(long status);
Failure FailureOfXmlRpcFault(const std::string& faultCode, const std::string& faultString);
Failure FailureOfWebDriverError(const std::string& error, const std::string& message);

// True when the text holds a Japanese character (kana, kanji, Japanese punctuation or a full-width form).
bool HasJapanese(const std::string& text);

// A message for the user from any error's text: a Japanese message stays as it is; a library's
// English-only words get a Japanese sentence in front and stand in parentheses.
std::string InPlainJapanese(const std::string& what);

}  // namespace velkarin
