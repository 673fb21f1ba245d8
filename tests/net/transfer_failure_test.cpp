// The failures behind libcurl's result codes and HTTP error statuses.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "net/transfer_failure.h"

namespace velkarin {
namespace {

TEST(FailureMappingTest, LibcurlCodes) {
    const std::pair<CURLcode, Failure> rows[] = {
        {CURLE_COULDNT_RESOLVE_HOST, Failure::HostNotFound}, {CURLE_COULDNT_CONNECT, Failure::ConnectionRefused},
        {CURLE_OPERATION_TIMEDOUT, Failure::TimedOut},       {CURLE_PEER_FAILED_VERIFICATION, Failure::TlsCertificate},
        {CURLE_SSL_CONNECT_ERROR, Failure::TlsCertificate},  {CURLE_URL_MALFORMAT, Failure::BadAddress},
        {CURLE_UNSUPPORTED_PROTOCOL, Failure::BadAddress},   {CURLE_GOT_NOTHING, Failure::ConnectionFailed},
        {CURLE_RECV_ERROR, Failure::ConnectionFailed},
    };
    for (const auto& [code, failure] : rows) EXPECT_EQ(FailureOfCurlCode(code), failure) << curl_easy_strerror(code);
}

TEST(FailureMappingTest, HttpStatuses) {
    const std::pair<long, Failure> rows[] = {
        {401, Failure::WrongLogin},    {403, Failure::AccessDenied}, {404, Failure::NotAnEndpoint},
        {405, Failure::NotAnEndpoint}, {408, Failure::TimedOut},     {504, Failure::TimedOut},
        {500, Failure::ServerError},   {503, Failure::ServerError},  {400, Failure::HttpError},
    };
    for (const auto& [status, failure] : rows) EXPECT_EQ(FailureOfHttpStatus(status), failure) << status;
}

}  // namespace
}  // namespace velkarin
