// The failures behind WebDriver's error answers, and the browser's own advice.
#include <gtest/gtest.h>

#include <string>

#include "browser/webdriver_client.h"

namespace velkarin {
namespace {

// Feeds WebDriver error codes and messages into the browser client and checks which Failure comes
// out. The first test calls FailureOfWebDriverError on a table of pairs, and the second builds
// WebDriverError from such a pair and reads back both its failure() and its what() text.
TEST(WebDriverFailureTest, ErrorsMapToTheirKinds) {
    struct Row {
        const char* error;
        const char* message;
        Failure failure;
    };
    // Five rows share the code "unknown error", so only the net::ERR_ name inside the message can
    // tell them apart; the remaining rows each have a code of their own.
    const Row rows[] = {
        {"unknown error", "unknown error: net::ERR_NAME_NOT_RESOLVED", Failure::HostNotFound},
        {"unknown error", "unknown error: net::ERR_CONNECTION_REFUSED", Failure::ConnectionRefused},
        {"unknown error", "unknown error: net::ERR_CONNECTION_TIMED_OUT", Failure::TimedOut},
        {"unknown error", "unknown error: net::ERR_CERT_AUTHORITY_INVALID", Failure::TlsCertificate},
        {"unknown error", "unknown error: net::ERR_EMPTY_RESPONSE", Failure::ConnectionFailed},
        {"no such element", "no such element: Unable to locate element", Failure::PageChanged},
        {"stale element reference", "stale element reference: element is not attached", Failure::PageChanged},
        {"timeout", "timeout: Timed out receiving message from renderer", Failure::TimedOut},
        {"no such window", "no such window: target window already closed", Failure::BrowserClosed},
        {"invalid session id", "invalid session id", Failure::BrowserClosed},
        {"javascript error", "javascript error: x is not defined", Failure::BrowserFailed},
    };
    for (const Row& r : rows) EXPECT_EQ(FailureOfWebDriverError(r.error, r.message), r.failure) << r.message;
}

TEST(WebDriverFailureTest, AnErrorAnswerReadsAsItsKindWithChromiumsWordsAfterIt) {
    const WebDriverError refused("unknown error", "unknown error: net::ERR_CONNECTION_REFUSED\n  (Session info: x)");
    EXPECT_EQ(refused.failure(), Failure::ConnectionRefused);
    // rfind with position 0 can match only at the very start, so a result of 0 means that what()
    // begins with the sentence for the failure.
    EXPECT_EQ(std::string(refused.what()).rfind(FailureSentence(Failure::ConnectionRefused, ""), 0), 0u)
        << refused.what();
    EXPECT_EQ(std::string(refused.what()).find("Session info"), std::string::npos) << "only the first line";
    // Only a failure of the browser itself points at the versions of Chromium and chromedriver.
    const WebDriverError failed("javascript error", "javascript error: x is not defined");
    EXPECT_EQ(failed.failure(), Failure::BrowserFailed);
    // The Japanese phrase asks whether the versions match. It is looked for in both texts, so
    // advice added to every error would fail on the refused connection.
    EXPECT_NE(std::string(failed.what()).find("版が合っているか"), std::string::npos) << failed.what();
    EXPECT_EQ(std::string(refused.what()).find("版が合っているか"), std::string::npos) << refused.what();
}

}  // namespace
}  // namespace velkarin
