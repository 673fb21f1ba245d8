#include "platform/settings.h"

#include <toml++/toml.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/text_file.h"

namespace velkarin {

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

template <typename T>
void Read(const toml::table& tbl, const fs::path& file, const char* section, const char* key, T& out) {
    const toml::node* node = tbl.at_path(std::string(section) + "." + key).node();
    if (!node) return;
    if (auto v = node->value<T>()) {
        out = *v;
        return;
    }
    const auto& src = node->source();
    throw VelkarinError("設定ファイルの値の型が違います: " + file.string() + " の [" + section + "] " + key +
                            " (" + std::to_string(src.begin.line) + "行目)",
                        "settings");
}

template <typename T>
void ReadInRange(const toml::table& tbl, const fs::path& file, const char* section, const char* key, T& out,
                 int64_t lo, int64_t hi) {
    Read(tbl, file, section, key, out);
    if (out < lo || out > hi) {
        throw VelkarinError("設定ファイルの値が範囲外です: " + file.string() + " の [" + section + "] " + key + " = " +
                                std::to_string(out) + "（" + std::to_string(lo) + "〜" + std::to_string(hi) + "）",
                            "settings");
    }
}

// A key whose value is one of a few words: a misspelt choice would otherwise quietly select the
// classic service.
void ReadChoice(const toml::table& tbl, const fs::path& file, const char* section, const char* key,
                std::initializer_list<const char*> choices, std::string& out) {
    std::string value = out;
    Read(tbl, file, section, key, value);
    std::string allowed;
    for (const char* c : choices) {
        if (value == c) {
            out = value;
            return;
        }
        allowed += std::string(allowed.empty() ? "" : " / ") + "\"" + c + "\"";
    }
    throw VelkarinError("設定ファイルの値が選べるものではありません: " + file.string() + " の [" + section + "] " + key +
                            " = \"" + value + "\"（" + allowed + " のどれか）",
                        "settings");
}

// Every section and key the program reads; anything else in the file is reported.
const std::vector<std::pair<std::string, std::vector<std::string>>>& KnownKeys() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
        {"driver", {"feed_address", "fc2_domain", "dtiblog_domain"}},
        {"sources",
         {"extra_feed_address", "yahoo_blog_search_host", "amazon_host", "amazon_subscription_id", "amazon_default_tag",
          "rakuten_host", "rakuten_developer_id", "rakuten_default_affiliate_id", "youtube_home", "rakuten_api",
          "rakuten_openapi_address", "rakuten_application_id", "rakuten_access_key", "rakuten_origin", "amazon_api",
          "amazon_creators_address", "amazon_token_address", "amazon_client_id", "amazon_client_secret",
          "amazon_marketplace", "youtube_api", "youtube_api_address", "youtube_api_key", "blog_search",
          "hatena_bookmark_address"}},
        {"disclosure", {"label", "sponsored_links"}},
        {"seesaa", {"account_host", "blog_host"}},
        {"browser", {"chromedriver", "chromium", "visible", "page_timeout_s"}},
        {"timing", {"pause_after_browser_run_ms", "seesaa_pause_before_logout_ms"}},
        {"http", {"user_agent", "connect_timeout_s", "timeout_s", "max_response_bytes"}}};
    return keys;
}

std::vector<std::string> UnknownKeys(const toml::table& tbl, const fs::path& file) {
    std::vector<std::string> out;
    for (const auto& [sectionKey, node] : tbl) {
        const std::string section(sectionKey.str());
        const auto& known = KnownKeys();
        auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == section; });
        const auto line = std::to_string(node.source().begin.line);
        if (it == known.end() || !node.is_table()) {
            out.push_back("設定ファイルに知らない項目があります（無視します）: " + file.string() + " の [" + section + "] (" +
                          line + "行目)");
            continue;
        }
        for (const auto& [key, value] : *node.as_table()) {
            const std::string name(key.str());
            if (std::find(it->second.begin(), it->second.end(), name) == it->second.end()) {
                out.push_back("設定ファイルに知らない項目があります（無視します）: " + file.string() + " の [" + section +
                              "] " + name + " (" + std::to_string(value.source().begin.line) + "行目)");
            }
        }
    }
    return out;
}

}  // namespace

std::string SettingsToToml(const Settings& s) {
    std::ostringstream o;
    o << "# Velkarin service settings. A missing key takes its default.\n\n"
      << "[driver]\n"
      << "feed_address   = " << Quote(s.driver.feed_address) << "   # the feed whose success opens the material gate\n"
      << "fc2_domain     = " << Quote(s.driver.fc2_domain) << "\n"
      << "dtiblog_domain = " << Quote(s.driver.dtiblog_domain) << "\n\n"
      << "[sources]\n"
      << "extra_feed_address           = " << Quote(s.sources.extra_feed_address) << "\n"
      << "yahoo_blog_search_host       = " << Quote(s.sources.yahoo_blog_search_host) << "\n"
      << "amazon_host                  = " << Quote(s.sources.amazon_host) << "\n"
      << "amazon_subscription_id       = " << Quote(s.sources.amazon_subscription_id) << "     # 20 capitals and digits\n"
      << "amazon_default_tag           = " << Quote(s.sources.amazon_default_tag) << "     # name + \"-22\"\n"
      << "rakuten_host                 = " << Quote(s.sources.rakuten_host) << "\n"
      << "rakuten_developer_id         = " << Quote(s.sources.rakuten_developer_id) << "     # 32 lower-case hex digits\n"
      << "rakuten_default_affiliate_id = " << Quote(s.sources.rakuten_default_affiliate_id)
      << "     # four groups of 8 hex digits joined by \".\"\n"
      << "youtube_home                 = " << Quote(s.sources.youtube_home) << "\n"
      << "# Today's services beside the classic ones (README: \"Material today\"). The three secrets may\n"
      << "# also come from VELKARIN_RAKUTEN_ACCESS_KEY, VELKARIN_AMAZON_CLIENT_SECRET and\n"
      << "# VELKARIN_YOUTUBE_API_KEY, which win over this file.\n"
      << "rakuten_api                = " << Quote(s.sources.rakuten_api) << "   # or \"openapi\"\n"
      << "rakuten_openapi_address    = " << Quote(s.sources.rakuten_openapi_address) << "\n"
      << "rakuten_application_id     = " << Quote(s.sources.rakuten_application_id) << "\n"
      << "rakuten_access_key         = " << Quote(s.sources.rakuten_access_key) << "\n"
      << "rakuten_origin             = " << Quote(s.sources.rakuten_origin)
      << "          # the site registered with the app, sent as Origin and Referer\n"
      << "amazon_api                 = " << Quote(s.sources.amazon_api) << "   # or \"creators\"\n"
      << "amazon_creators_address    = " << Quote(s.sources.amazon_creators_address) << "\n"
      << "amazon_token_address       = " << Quote(s.sources.amazon_token_address) << "\n"
      << "amazon_client_id           = " << Quote(s.sources.amazon_client_id) << "\n"
      << "amazon_client_secret       = " << Quote(s.sources.amazon_client_secret) << "\n"
      << "amazon_marketplace         = " << Quote(s.sources.amazon_marketplace) << "\n"
      << "youtube_api                = " << Quote(s.sources.youtube_api) << "   # or \"data-api\"\n"
      << "youtube_api_address        = " << Quote(s.sources.youtube_api_address) << "\n"
      << "youtube_api_key            = " << Quote(s.sources.youtube_api_key) << "\n"
      << "blog_search                = " << Quote(s.sources.blog_search) << "     # or \"hatena-bookmark\"\n"
      << "hatena_bookmark_address    = " << Quote(s.sources.hatena_bookmark_address) << "\n\n"
      << "[disclosure]\n"
      << "label           = " << Quote(s.disclosure.label) << "   # empty: no label\n"
      << "sponsored_links = " << (s.disclosure.sponsored_links ? "true" : "false") << "\n\n"
      << "[seesaa]\n"
      << "account_host = " << Quote(s.seesaa.account_host) << "\n"
      << "blog_host    = " << Quote(s.seesaa.blog_host) << "\n\n"
      << "[browser]\n"
      << "chromedriver   = " << Quote(s.browser.chromedriver) << "\n"
      << "chromium       = " << Quote(s.browser.chromium) << "\n"
      << "visible        = " << (s.browser.visible ? "true" : "false")
      << "      # show the browser window of the publishers when a display exists\n"
      << "page_timeout_s = " << s.browser.page_timeout_s << "        # a page wait gives up with a clear error after this long\n\n"
      << "[timing]\n"
      << "pause_after_browser_run_ms = " << s.timing.pause_after_browser_run_ms << "\n"
      << "seesaa_pause_before_logout_ms = " << s.timing.seesaa_pause_before_logout_ms << "\n\n"
      << "[http]\n"
      << "user_agent         = " << Quote(s.http.user_agent) << "\n"
      << "connect_timeout_s  = " << s.http.connect_timeout_s << "\n"
      << "timeout_s          = " << s.http.timeout_s << "\n"
      << "max_response_bytes = " << s.http.max_response_bytes << "   # a longer answer is refused\n";
    return o.str();
}

Settings LoadSettings(const fs::path& file) {
    Settings s;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        std::string text = SettingsToToml(s);
        fs::path tmp;
        {
            // Owner only: the file is where a user puts the services' secrets.
            int fd = CreateTempBeside(file, tmp, 0600);
            std::size_t done = 0;
            while (done < text.size()) {
                ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    ::close(fd);
                    ::unlink(tmp.c_str());
                    throw VelkarinError("設定ファイルを作成できません: " + file.string(), "settings");
                }
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
        // Two first runs may race here; both write the same defaults, so whichever lands is right.
        fs::rename(tmp, file, ec);
        if (ec) ::unlink(tmp.c_str());
        if (ec) throw VelkarinError("設定ファイルを作成できません: " + file.string() + " (" + ec.message() + ")", "settings");
        ApplySecretEnvironment(s);
        return s;
    }
    toml::table tbl;
    try {
        tbl = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        throw VelkarinError("設定ファイルを読めません: " + file.string() + " (" + std::to_string(e.source().begin.line) +
                                "行目: " + std::string(e.description()) + ")",
                            "settings");
    }
    Read(tbl, file, "driver", "feed_address", s.driver.feed_address);
    Read(tbl, file, "driver", "fc2_domain", s.driver.fc2_domain);
    Read(tbl, file, "driver", "dtiblog_domain", s.driver.dtiblog_domain);
    Read(tbl, file, "sources", "extra_feed_address", s.sources.extra_feed_address);
    Read(tbl, file, "sources", "yahoo_blog_search_host", s.sources.yahoo_blog_search_host);
    Read(tbl, file, "sources", "amazon_host", s.sources.amazon_host);
    Read(tbl, file, "sources", "amazon_subscription_id", s.sources.amazon_subscription_id);
    Read(tbl, file, "sources", "amazon_default_tag", s.sources.amazon_default_tag);
    Read(tbl, file, "sources", "rakuten_host", s.sources.rakuten_host);
    Read(tbl, file, "sources", "rakuten_developer_id", s.sources.rakuten_developer_id);
    Read(tbl, file, "sources", "rakuten_default_affiliate_id", s.sources.rakuten_default_affiliate_id);
    Read(tbl, file, "sources", "youtube_home", s.sources.youtube_home);
    ReadChoice(tbl, file, "sources", "rakuten_api", {"classic", "openapi"}, s.sources.rakuten_api);
    Read(tbl, file, "sources", "rakuten_openapi_address", s.sources.rakuten_openapi_address);
    Read(tbl, file, "sources", "rakuten_application_id", s.sources.rakuten_application_id);
    Read(tbl, file, "sources", "rakuten_access_key", s.sources.rakuten_access_key);
    Read(tbl, file, "sources", "rakuten_origin", s.sources.rakuten_origin);
    ReadChoice(tbl, file, "sources", "amazon_api", {"classic", "creators"}, s.sources.amazon_api);
    Read(tbl, file, "sources", "amazon_creators_address", s.sources.amazon_creators_address);
    Read(tbl, file, "sources", "amazon_token_address", s.sources.amazon_token_address);
    Read(tbl, file, "sources", "amazon_client_id", s.sources.amazon_client_id);
    Read(tbl, file, "sources", "amazon_client_secret", s.sources.amazon_client_secret);
    Read(tbl, file, "sources", "amazon_marketplace", s.sources.amazon_marketplace);
    ReadChoice(tbl, file, "sources", "youtube_api", {"browser", "data-api"}, s.sources.youtube_api);
    Read(tbl, file, "sources", "youtube_api_address", s.sources.youtube_api_address);
    Read(tbl, file, "sources", "youtube_api_key", s.sources.youtube_api_key);
    ReadChoice(tbl, file, "sources", "blog_search", {"yahoo", "hatena-bookmark"}, s.sources.blog_search);
    Read(tbl, file, "sources", "hatena_bookmark_address", s.sources.hatena_bookmark_address);
    Read(tbl, file, "disclosure", "label", s.disclosure.label);
    Read(tbl, file, "disclosure", "sponsored_links", s.disclosure.sponsored_links);
    Read(tbl, file, "seesaa", "account_host", s.seesaa.account_host);
    Read(tbl, file, "seesaa", "blog_host", s.seesaa.blog_host);
    Read(tbl, file, "browser", "chromedriver", s.browser.chromedriver);
    Read(tbl, file, "browser", "chromium", s.browser.chromium);
    Read(tbl, file, "browser", "visible", s.browser.visible);
    // Zero or less would mean "wait forever" to the layers below, and a day is longer than any page
    // or answer is worth waiting for; the ranges also keep every conversion to milliseconds exact.
    constexpr int64_t kDay = 24 * 60 * 60;
    ReadInRange(tbl, file, "browser", "page_timeout_s", s.browser.page_timeout_s, 1, kDay);
    ReadInRange(tbl, file, "timing", "pause_after_browser_run_ms", s.timing.pause_after_browser_run_ms, 0, kDay * 1000);
    ReadInRange(tbl, file, "timing", "seesaa_pause_before_logout_ms", s.timing.seesaa_pause_before_logout_ms, 0,
                kDay * 1000);
    Read(tbl, file, "http", "user_agent", s.http.user_agent);
    if (s.http.user_agent.find_first_of("\r\n") != std::string::npos) {
        throw VelkarinError("設定ファイルの [http] user_agent に改行があります: " + file.string(), "settings");
    }
    ReadInRange(tbl, file, "http", "connect_timeout_s", s.http.connect_timeout_s, 1, kDay);
    ReadInRange(tbl, file, "http", "timeout_s", s.http.timeout_s, 1, kDay);
    ReadInRange(tbl, file, "http", "max_response_bytes", s.http.max_response_bytes, 1, int64_t{1} << 30);
    s.warnings = UnknownKeys(tbl, file);
    ApplySecretEnvironment(s);
    return s;
}

}  // namespace velkarin
