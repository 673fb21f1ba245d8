#include "platform/settings.h"

#include <toml++/toml.h>

#include <fstream>
#include <sstream>

#include "platform/error.h"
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
      << "youtube_home                 = " << Quote(s.sources.youtube_home) << "\n\n"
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
        fs::path tmp = file;
        tmp += ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out) throw VelkarinError("設定ファイルを作成できません: " + file.string(), "settings");
        }
        fs::rename(tmp, file, ec);
        if (ec) throw VelkarinError("設定ファイルを作成できません: " + file.string() + " (" + ec.message() + ")", "settings");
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
    Read(tbl, file, "seesaa", "account_host", s.seesaa.account_host);
    Read(tbl, file, "seesaa", "blog_host", s.seesaa.blog_host);
    Read(tbl, file, "browser", "chromedriver", s.browser.chromedriver);
    Read(tbl, file, "browser", "chromium", s.browser.chromium);
    Read(tbl, file, "browser", "visible", s.browser.visible);
    Read(tbl, file, "browser", "page_timeout_s", s.browser.page_timeout_s);
    Read(tbl, file, "timing", "pause_after_browser_run_ms", s.timing.pause_after_browser_run_ms);
    Read(tbl, file, "timing", "seesaa_pause_before_logout_ms", s.timing.seesaa_pause_before_logout_ms);
    Read(tbl, file, "http", "user_agent", s.http.user_agent);
    Read(tbl, file, "http", "connect_timeout_s", s.http.connect_timeout_s);
    Read(tbl, file, "http", "timeout_s", s.http.timeout_s);
    Read(tbl, file, "http", "max_response_bytes", s.http.max_response_bytes);
    return s;
}

}  // namespace velkarin
