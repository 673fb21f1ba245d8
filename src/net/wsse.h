#pragma once
// WSSE UsernameToken, the login of Hatena's AtomPub services that take no Basic authentication:
// the password never travels, only a digest of a fresh nonce, the time and the password.
#include <string>
#include <string_view>

namespace velkarin {

// The value of an X-WSSE header: UsernameToken Username="…", PasswordDigest="…", Nonce="…",
// Created="…" with PasswordDigest = base64(sha1(nonce + created + password)) and the nonce sent
// base64-encoded. `nonce` holds raw bytes, `created` the time as "2026-12-17T01:02:03Z".
std::string WsseToken(const std::string& user, const std::string& password, const std::string& nonce,
                      const std::string& created);

// As above with a fresh random nonce and the time now. Throws VelkarinError when the system gives
// no random bytes.
std::string WsseToken(const std::string& user, const std::string& password);

// The Authorization header that goes with X-WSSE.
inline constexpr char kWsseAuthorization[] = "WSSE profile=\"UsernameToken\"";

}  // namespace velkarin
