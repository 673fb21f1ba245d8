#include "net/wsse.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <ctime>

#include "platform/error.h"
#include "platform/secrets.h"

namespace velkarin {

namespace {

// Long enough that two requests never share one, as the token's replay check expects.
constexpr int kNonceBytes = 20;

// A header value is cut by a double quote; the user ID goes in as it is otherwise.
std::string Unquoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '"' && c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

}  // namespace

std::string WsseToken(const std::string& user, const std::string& password, const std::string& nonce,
                      const std::string& created) {
    const std::string material = nonce + created + password;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
    return "UsernameToken Username=\"" + Unquoted(user) + "\", PasswordDigest=\"" +
           Base64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "\", Nonce=\"" +
           Base64(nonce) + "\", Created=\"" + created + "\"";
}

std::string WsseToken(const std::string& user, const std::string& password) {
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, sizeof nonce) != 1) {
        throw VelkarinError("WSSE の乱数を作れません。", "wsse");
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char created[32];
    std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return WsseToken(user, password, std::string(reinterpret_cast<const char*>(nonce), sizeof nonce), created);
}

}  // namespace velkarin
