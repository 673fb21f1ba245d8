#pragma once
// velkarin.toml, the service settings: every host, service ID, default affiliate ID, feed address,
// pause length, timeout and browser option. Written with defaults on first run; a missing key
// takes its default.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velkarin {

struct Settings {
    struct Driver {
        std::string feed_address = "https://example.jugem.jp/?mode=rss";
        std::string fc2_domain = "fc2.com";
        std::string dtiblog_domain = "dtiblog.com";
    } driver;
    struct Sources {
        std::string extra_feed_address = "https://example.jugem.jp/index.rdf";
        std::string yahoo_blog_search_host = "https://blog-search.yahoo.co.jp";
        std::string amazon_host = "https://ecs.amazonaws.jp";
        std::string amazon_subscription_id;
        std::string amazon_default_tag;
        std::string rakuten_host = "https://api.rakuten.co.jp";
        std::string rakuten_developer_id;
        std::string rakuten_default_affiliate_id;
        std::string youtube_home = "https://www.youtube.com/?gl=JP&hl=ja";
    } sources;
    struct Seesaa {
        std::string account_host = "https://ssl.seesaa.jp";
        std::string blog_host = "https://blog.seesaa.jp";
    } seesaa;
    struct Browser {
        std::string chromedriver = "/usr/bin/chromedriver";
        std::string chromium = "/usr/bin/chromium";
        bool visible = true;
        int64_t page_timeout_s = 60;
    } browser;
    struct Timing {
        int64_t pause_after_browser_run_ms = 10000;
        int64_t seesaa_pause_before_logout_ms = 40000;
    } timing;
    struct Http {
        std::string user_agent = "Velkarin/0.2.0";
        int64_t connect_timeout_s = 15;
        int64_t timeout_s = 60;
        int64_t max_response_bytes = 16 * 1024 * 1024;
    } http;
    // Keys and sections of the file that the program does not know (a misspelt key keeps its
    // default): one readable line each, for the front ends to show.
    std::vector<std::string> warnings;
};

// Reads the file; when it does not exist, writes it with the defaults first. Throws
// VelkarinError naming the file and line on a syntax error, a value of the wrong type, a number out
// of its range and a user_agent holding a line break; unknown keys become warnings.
Settings LoadSettings(const std::filesystem::path& file);

// The file's text for the given settings (every key, with comments).
std::string SettingsToToml(const Settings& s);

}  // namespace velkarin
