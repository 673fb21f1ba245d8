/*
 * Finds, overrides and hides the service secrets, with one table of keys behind the environment
 * override, the list of values and the look into the TOML file. RedactSecrets collects those
 * values and the caller's extras in a SecretMask, which turns each into the spellings a server may
 * echo and then replaces them in a text. The exposure warnings pair a permission test with a look
 * at the content, and a file is named only when both say yes.
 */
#include "platform/secrets.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/encoding.h"
#include "platform/settings_records.h"
#include "platform/text.h"
#include "platform/work_files.h"

namespace velkarin {

namespace fs = std::filesystem;

namespace {

// `key` is looked up under [sources] of the file and `member` points to the field of the same
// setting, so one new row gets a secret overridden, masked and checked.
struct SecretKey {
    const char* key;
    const char* environment;
    std::string Settings::Sources::*member;
};

const SecretKey kSecretKeys[] = {
    {"rakuten_access_key", "VELKARIN_RAKUTEN_ACCESS_KEY", &Settings::Sources::rakuten_access_key},
    {"amazon_client_secret", "VELKARIN_AMAZON_CLIENT_SECRET", &Settings::Sources::amazon_client_secret},
    {"youtube_api_key", "VELKARIN_YOUTUBE_API_KEY", &Settings::Sources::youtube_api_key},
};

// Looks only at the read bits of group and others. A file that cannot be examined, such as a
// missing one, counts as not readable and so gives no warning.
bool ReadableByOthers(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

// Reads the file itself and not a Settings object, whose secrets may have come from the
// environment and not stand in the file at all.
bool TomlHoldsSecret(const fs::path& file) {
    try {
        toml::table tbl = toml::parse_file(file.string());
        for (const SecretKey& k : kSecretKeys) {
            auto v = tbl.at_path(std::string("sources.") + k.key).value<std::string>();
            if (v && !v->empty()) return true;
        }
    } catch (const toml::parse_error&) {
        // The run reports the syntax error itself.
    }
    return false;
}

std::string Warning(const fs::path& file, const std::string& what) {
    return file.filename().string() + " は" + what + "を含みますが、ほかのユーザーも読めます。chmod 600 " +
           file.string() + " で持ち主だけが読めるようにしてください。";
}

}  // namespace

void ApplySecretEnvironment(Settings& s) {
    for (const SecretKey& k : kSecretKeys) {
        const char* v = std::getenv(k.environment);
        if (v && *v) s.sources.*k.member = v;
    }
}

std::vector<std::string> SecretValues(const Settings& s) {
    std::vector<std::string> out;
    for (const SecretKey& k : kSecretKeys) {
        if (!(s.sources.*k.member).empty()) out.push_back(s.sources.*k.member);
    }
    return out;
}

// Packs three bytes into a 24-bit number and cuts it into four 6-bit digits; bytes past the end
// count as zero and their digits become "=". For "ab", n is 2 and v is 0x616200, which gives
// "YWI=".
std::string Base64(std::string_view in) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

namespace {

// JSON's escapes; `slash` and `ascii` are what PHP's json_encode does by default.
std::string JsonEscaped(std::string_view s, bool slash, bool ascii) {
    static const char kHex[] = "0123456789abcdef";
    auto u = [](std::string& out, unsigned v) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '/' && slash) {
            out += "\\/";
        } else if (c < 0x20) {
            u(out, c);
        } else if (c >= 0x80 && ascii) {
            // One UTF-8 sequence as its code point (a pair of surrogates beyond the BMP).
            std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // A sequence cut off by the end of the text is taken as a single byte, so the loop
            // below does not read past the end.
            if (i + len > s.size()) len = 1;
            unsigned cp = len == 1 ? c : c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                u(out, 0xD800 + (cp >> 10));
                u(out, 0xDC00 + (cp & 0x3FF));
            } else {
                u(out, cp);
            }
            i += len - 1;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace

void SecretMask::AddSpelling(std::string spelling) {
    // A secret with nothing to escape comes out of several encoders unchanged, and the copies are
    // dropped here. An empty spelling would match at every position of a text.
    if (spelling.empty() || std::find(spellings_.begin(), spellings_.end(), spelling) != spellings_.end()) return;
    // Longest first, so no spelling is cut into by a shorter one that it contains.
    auto at = std::find_if(spellings_.begin(), spellings_.end(),
                           [&](const std::string& s) { return s.size() < spelling.size(); });
    spellings_.insert(at, std::move(spelling));
}

void SecretMask::Add(const std::string& secret) {
    if (secret.empty()) return;
    AddSpelling(secret);
    AddSpelling(PercentEncoded(secret, IsUrlUnreserved));
    AddSpelling(PercentEncoded(secret, IsUrlUnreserved, {.smallDigits = true}));
    AddSpelling(PercentEncoded(secret, IsUrlUnreserved, {.plusForBlank = true}));
    // A server may escape the slash and the non-ASCII characters independently of each other,
    // hence all four combinations.
    for (bool slash : {false, true}) {
        for (bool ascii : {false, true}) AddSpelling(JsonEscaped(secret, slash, ascii));
    }
    AddSpelling(EscapeMarkup(secret));
    AddSpelling(ReplaceAll(EscapeMarkup(secret), "&#39;", "&apos;"));
    // As PHP's htmlspecialchars and WordPress's esc_html write a quote, and as element text that
    // escapes only "&", "<" and ">".
    AddSpelling(ReplaceAll(EscapeMarkup(secret), "&#39;", "&#039;"));
    AddSpelling(EscapeElementText(secret));
}

// Without a password nothing is added, not even the base64 of "user:". The base64 goes through Add
// because its own "+", "/" and "=" change when it is percent-encoded or JSON-escaped.
void SecretMask::AddBasic(const std::string& user, const std::string& password) {
    if (password.empty()) return;
    Add(password);
    Add(Base64(user + ":" + password));
}

std::string SecretMask::Apply(std::string text) const {
    static const std::string kMasked = "********";
    for (const std::string& secret : spellings_) {
        // Searching on behind the inserted stars makes the loop end even for a secret that
        // consists of asterisks.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMasked.size())) {
            text.replace(at, secret.size(), kMasked);
        }
    }
    return text;
}

std::string RedactSecrets(std::string text, const Settings& s, const std::vector<std::string>& extra) {
    // One mask takes the secrets of all sources before Apply runs, so the longest-first order also
    // holds between different secrets, where one may contain another.
    SecretMask mask;
    for (const std::string& secret : SecretValues(s)) mask.Add(secret);
    for (const std::string& secret : extra) mask.Add(secret);
    // The token request of Amazon's Creators API may go out with the client's ID and secret as HTTP Basic.
    if (!s.sources.amazon_client_secret.empty())
        mask.AddBasic(s.sources.amazon_client_id, s.sources.amazon_client_secret);
    return mask.Apply(std::move(text));
}

namespace {

// A blog list whose every password field is empty (the passwords are in the keyring) holds no
// secret; one that cannot be read is taken to hold some.
bool RecordsHoldPassword(const fs::path& file) {
    try {
        for (const SettingsRecord& r : ReadSettingsRecords(file)) {
            if (!r.password.empty()) return true;
        }
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

void KeepSecretsOutOfCoreDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

std::vector<std::string> ExposedSecretFileWarnings(const AppFolder& folder) {
    std::vector<std::string> out;
    const fs::path toml = folder.File(work_files::kServiceSettings);
    if (ReadableByOthers(toml) && TomlHoldsSecret(toml)) out.push_back(Warning(toml, "サービスの秘密の値"));
    for (const char* list : {work_files::kSettings, work_files::kBlogList}) {
        const fs::path file = folder.File(list);
        // The permission test has to come first: it turns away a missing list, while
        // RecordsHoldPassword answers true for whatever it fails to read.
        if (ReadableByOthers(file) && RecordsHoldPassword(file)) out.push_back(Warning(file, "パスワード"));
    }
    return out;
}

}  // namespace velkarin
