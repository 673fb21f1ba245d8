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
        // Today's services beside the classic ones; "classic" / "browser" / "yahoo" keep the
        // classic requests and files as they were.
        std::string rakuten_api = "classic";  // or "openapi"
        std::string rakuten_openapi_address = "https://openapi.rakuten.co.jp/ichibams/api/IchibaItem/Search/20220601";
        std::string rakuten_application_id;
        std::string rakuten_access_key;  // secret; VELKARIN_RAKUTEN_ACCESS_KEY wins
        std::string rakuten_origin;      // the site registered with the app: Origin and Referer
        std::string amazon_api = "classic";  // or "creators"
        std::string amazon_creators_address = "https://creatorsapi.amazon/catalog/v1/searchItems";
        std::string amazon_token_address = "https://api.amazon.co.jp/auth/o2/token";
        std::string amazon_client_id;
        std::string amazon_client_secret;  // secret; VELKARIN_AMAZON_CLIENT_SECRET wins
        std::string amazon_marketplace = "www.amazon.co.jp";
        std::string youtube_api = "browser";  // or "data-api"
        std::string youtube_api_address = "https://www.googleapis.com/youtube/v3/search";
        std::string youtube_api_key;  // secret; VELKARIN_YOUTUBE_API_KEY wins
        std::string blog_search = "yahoo";  // or "hatena-bookmark"
        std::string hatena_bookmark_address = "https://b.hatena.ne.jp/search/text";
    } sources;
    // The advertising disclosure of articles that carry product blocks of today's shops.
    struct Disclosure {
        std::string label = "本ページはプロモーションが含まれています";  // empty: no label
        bool sponsored_links = true;  // rel="sponsored noopener" on every product link
    } disclosure;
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

// Reads the file; when it does not exist, writes it with the defaults first (readable by its owner
// only). The secrets set in the environment (VELKARIN_RAKUTEN_ACCESS_KEY,
// VELKARIN_AMAZON_CLIENT_SECRET, VELKARIN_YOUTUBE_API_KEY) win over the file's. Throws
// VelkarinError naming the file and line on a syntax error, a value of the wrong type, a number out
// of its range, a choice that is not one of its words and a user_agent holding a line break;
// unknown keys become warnings.
Settings LoadSettings(const std::filesystem::path& file);

// The file's text for the given settings (every key, with comments).
std::string SettingsToToml(const Settings& s);

}  // namespace velkarin
