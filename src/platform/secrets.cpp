#include "platform/secrets.h"

#include <sys/stat.h>
#include <toml++/toml.h>

#include <cstdlib>

#include "platform/work_files.h"

namespace velkarin {

namespace fs = std::filesystem;

namespace {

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

bool ReadableByOthers(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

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

std::string RedactSecrets(std::string text, const Settings& s, const std::vector<std::string>& extra) {
    std::vector<std::string> secrets = SecretValues(s);
    secrets.insert(secrets.end(), extra.begin(), extra.end());
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8)) {
            text.replace(at, secret.size(), "********");
        }
    }
    return text;
}

std::vector<std::string> ExposedSecretFileWarnings(const AppFolder& folder) {
    std::vector<std::string> out;
    const fs::path toml = folder.File("velkarin.toml");
    if (ReadableByOthers(toml) && TomlHoldsSecret(toml)) out.push_back(Warning(toml, "サービスの秘密の値"));
    for (const char* list : {work_files::kSettings, work_files::kBlogList}) {
        const fs::path file = folder.File(list);
        if (ReadableByOthers(file)) out.push_back(Warning(file, "パスワード"));
    }
    return out;
}

}  // namespace velkarin
