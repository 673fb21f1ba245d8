/*
 * Sorts libcurl result codes and HTTP statuses into Failure values, with a switch for each and a
 * default that catches whatever is not listed.
 */
#include "net/transfer_failure.h"

#include <curl/curl.h>

namespace velkarin {

// Call it only for a transfer that failed: CURLE_OK would fall to the default and become
// ConnectionFailed.
Failure FailureOfCurlCode(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return Failure::HostNotFound;
        case CURLE_COULDNT_CONNECT: return Failure::ConnectionRefused;
        case CURLE_OPERATION_TIMEDOUT: return Failure::TimedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return Failure::TlsCertificate;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return Failure::BadAddress;
        default: return Failure::ConnectionFailed;
    }
}

Failure FailureOfHttpStatus(long status) {
    switch (status) {
        case 401: return Failure::WrongLogin;
        case 403: return Failure::AccessDenied;
        // No such page, or a page that takes no POST: the address is not the endpoint.
        case 404:
        case 405:
        case 410: return Failure::NotAnEndpoint;
        // 504 has to be listed here, or the default would make it a ServerError.
        case 408:
        case 504: return Failure::TimedOut;
        // 503 becomes ServerError and 418 HttpError; a status below 400 would come out as
        // HttpError too.
        default: return status >= 500 ? Failure::ServerError : Failure::HttpError;
    }
}

}  // namespace velkarin
