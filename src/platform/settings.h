#pragma once
// velkarin.toml, the service settings: every host, service ID, default affiliate ID, feed address,
// pause length, timeout and browser option. Written with defaults on first run; a missing key
// takes its default.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkarin {

// The services [sources] chooses between. Each value stands for the word of the file at its
// position in the key's `choices` column of the settings table, so the order here is the table's.
enum class RakutenApi { Classic, OpenApi };       // "classic", "openapi"
enum class AmazonApi { Classic, Creators };       // "classic", "creators"
enum class YouTubeApi { Browser, DataApi };       // "browser", "data-api"
enum class BlogSearch { Yahoo, HatenaBookmark };  // "yahoo", "hatena-bookmark"

// The values of velkarin.toml. A new object holds the defaults of SettingKeys().
struct Settings {
    Settings();

    struct Driver {
        std::string feed_address;
        std::string fc2_domain;
        std::string dtiblog_domain;
    } driver;
    struct Sources {
        std::string extra_feed_address;
        std::string yahoo_blog_search_host;
        std::string amazon_host;
        std::string amazon_subscription_id;
        std::string amazon_default_tag;
        std::string rakuten_host;
        std::string rakuten_developer_id;
        std::string rakuten_default_affiliate_id;
        std::string youtube_home;
        // Today's services beside the classic ones; the classic choices keep the classic requests
        // and files as they were.
        RakutenApi rakuten_api = RakutenApi::Classic;
        std::string rakuten_openapi_address;
        std::string rakuten_application_id;
        std::string rakuten_access_key;  // secret; VELKARIN_RAKUTEN_ACCESS_KEY wins
        std::string rakuten_origin;
        AmazonApi amazon_api = AmazonApi::Classic;
        std::string amazon_creators_address;
        std::string amazon_credential_version;  // "3.3" or "2.3"
        std::string amazon_token_address;       // empty: AmazonTokenAddress() picks it
        std::string amazon_client_id;
        std::string amazon_client_secret;  // secret; VELKARIN_AMAZON_CLIENT_SECRET wins
        std::string amazon_marketplace;
        YouTubeApi youtube_api = YouTubeApi::Browser;
        std::string youtube_api_address;
        std::string youtube_api_key;  // secret; VELKARIN_YOUTUBE_API_KEY wins
        BlogSearch blog_search = BlogSearch::Yahoo;
        std::string hatena_bookmark_address;
    } sources;
    // The advertising disclosure of articles that carry product blocks of today's shops.
    struct Disclosure {
        std::string label;
        bool sponsored_links = true;
    } disclosure;
    struct Seesaa {
        std::string account_host;
        std::string blog_host;
    } seesaa;
    struct Browser {
        std::string chromedriver;
        std::string chromium;
        bool visible = true;
        int64_t page_timeout_s = 0;
    } browser;
    struct Timing {
        int64_t pause_after_browser_run_ms = 0;
        int64_t seesaa_pause_before_logout_ms = 0;
    } timing;
    // Local pictures of an article, sent to each blog's own media.
    struct Images {
        bool strip_location = true;
        int64_t max_bytes = 0;
        std::string hatena_fotolife_address;
    } images;
    struct Http {
        std::string user_agent;
        int64_t connect_timeout_s = 0;
        int64_t timeout_s = 0;
        // For hosts under [driver] fc2_domain instead of timeout_s: FC2's servers, its XML-RPC
        // endpoint most of all, can take minutes to answer.
        int64_t fc2_timeout_s = 0;
        int64_t max_response_bytes = 0;
    } http;
    struct Security {
        // 設定保存 keeps the blog password in the desktop's keyring, the record's field empty.
        bool passwords_in_keyring = false;
    } security;
    struct Window {
        bool load_last = false;
    } window;
    // The loop over wploop.csv: whether it goes on after a failed record, how it retries what is
    // safe to send again, and how far apart two posts to one host lie. Times in seconds, decimals allowed.
    struct Loop {
        bool keep_going = false;
        int64_t retries = 0;
        double backoff_s = 0;
        double retry_after_max_s = 0;
        double min_gap_s = 0;
        int64_t parallel = 1;
        int64_t browser_parallel = 1;
    } loop;
    // Keys and sections of the file that the program does not know (a misspelt key keeps its
    // default): one readable line each, for the front ends to show.
    std::vector<std::string> warnings;
};

// A member held as one of the enums above: read and set as the position of its word.
struct ChoiceMember {
    void* field;
    std::size_t (*get)(const void* field);
    void (*set)(void* field, std::size_t position);
};

// One key of velkarin.toml: where it sits, the member it fills, its default and the comment the
// written file gives it. The one table that the defaults, the writer, the reader and the first-run
// file all follow; a new key is one new row.
struct SettingKey {
    using Member = std::variant<std::string*, bool*, int64_t*, double*, ChoiceMember>;
    using Value = std::variant<std::string_view, bool, int64_t, double>;

    std::string_view section;
    std::string_view key;
    Member (*member)(Settings&);  // the member of a settings object the key fills
    Value defaultValue;           // of the member's type; a choice's default is its word
    std::string_view comment;     // empty for none
    // The range a number (a whole one or a decimal) must lie in; a value outside it is refused when the file is read.
    int64_t lo = INT64_MIN;
    int64_t hi = INT64_MAX;
    // The words a text value must be one of (none: any text). A ChoiceMember holds the position of
    // its word here.
    std::span<const std::string_view> choices = {};
};

// Every key, in the order of the written file.
std::span<const SettingKey> SettingKeys();

// Reads the file; when it does not exist, writes it with the defaults first (readable by its owner
// only). The secrets set in the environment (VELKARIN_RAKUTEN_ACCESS_KEY,
// VELKARIN_AMAZON_CLIENT_SECRET, VELKARIN_YOUTUBE_API_KEY) win over the file's. Throws
// VelkarinError naming the file and line on a syntax error, a value of the wrong type, a number out
// of its range, a choice that is not one of its words and a user_agent holding a line break;
// unknown keys become warnings. A run loads its settings with LoadSettings (keyring/keyring.h),
// which adds the keyring's secrets; the keyring is a floor above this one.
Settings LoadSettingsWithoutKeyring(const std::filesystem::path& file);

// The Creators API's token address: amazon_token_address when set to an address of its own, else
// the endpoint of amazon_credential_version.
std::string AmazonTokenAddress(const Settings::Sources& s);

// The file's values alone, checked as LoadSettingsWithoutKeyring checks them, with no secret taken
// from the environment or the keyring: what a settings editor shows and writes back. A missing file gives
// the defaults and is not created.
Settings ReadSettingsFile(const std::filesystem::path& file);

// A decimal setting as the file writes it, without trailing zeros ("2", "0.5").
std::string DecimalText(double value);

// The file's text for the given settings (every key, with comments).
std::string SettingsToToml(const Settings& s);

// Replaces the file with the settings' text, readable by its owner only.
void SaveSettings(const std::filesystem::path& file, const Settings& s);

}  // namespace velkarin
