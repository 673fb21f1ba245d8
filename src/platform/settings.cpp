/*
 * Ties each key of the TOML settings file to a field of Settings through one table, kKeys, which
 * also holds the defaults, ranges, allowed words and comments. The constructor, SettingsToToml and
 * ReadSettingsFile all walk that table and visit a typed pointer to the field, so defaults,
 * written text and checks stay in step. Loading starts from the defaults, lays the file over them,
 * checks each value, replaces two outdated defaults and gathers warnings. The secrets of the
 * environment come last, after any save, so that loading does not write them to disk.
 */
#include "platform/settings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <iomanip>
#include <iterator>
#include <locale>
#include <sstream>
#include <type_traits>

#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/text_file.h"
#include "platform/version.h"

namespace velkarin {

namespace fs = std::filesystem;

using namespace std::string_view_literals;

// A decimal for a time: written without trailing zeros ("2", "0.5").
std::string DecimalText(double value) {
    std::ostringstream o;
    // Under a global locale with a decimal comma the stream would otherwise write "0,5", which is
    // no TOML number.
    o.imbue(std::locale::classic());
    // The stream's usual six digits would turn 86399.75 into 86399.8; fifteen keep it, and 0.1
    // still comes out as "0.1".
    o << std::setprecision(15) << value;
    return o.str();
}

namespace {

// The member `field` of the section struct `section` of a settings object.
template <auto section, auto field>
SettingKey::Member At(Settings& s) {
    // Both template arguments are pointers to members fixed at compile time, so each row of the
    // table gets its own plain function that finds its field in whatever object it is given.
    auto& member = s.*section.*field;
    using T = std::remove_reference_t<decltype(member)>;
    if constexpr (std::is_enum_v<T>) {
        // The enum's address travels as a void pointer, and only these two functions know its
        // type, so the table can treat different enums alike as positions. A position is cast
        // straight to the enum: the words of a choice and the values of its enum must keep the
        // same order, starting at zero.
        return ChoiceMember{&member, [](const void* p) { return static_cast<std::size_t>(*static_cast<const T*>(p)); },
                            [](void* p, std::size_t position) { *static_cast<T*>(p) = static_cast<T>(position); }};
    } else {
        return &member;
    }
}

// The words of the choices, in the order of their enums.
constexpr std::string_view kRakutenApiWords[] = {"classic", "openapi"};
constexpr std::string_view kAmazonApiWords[] = {"classic", "creators"};
// The field of this key is a text and not an enum, so these words serve to check the value and are
// not cast to anything.
constexpr std::string_view kCredentialVersionWords[] = {"3.3", "2.3"};
constexpr std::string_view kYouTubeApiWords[] = {"browser", "data-api"};
constexpr std::string_view kBlogSearchWords[] = {"yahoo", "hatena-bookmark"};
constexpr int64_t kAny = INT64_MIN, kAll = INT64_MAX;  // no range: the key is no number

// Rows in the order of the written file. Constant-initialised, so settings objects made while
// the program starts up see it filled.
// Zero or less would mean "wait forever" to the layers below, and a day is longer than any page or
// answer is worth waiting for; the ranges also keep every conversion to milliseconds exact.
constexpr int64_t kDay = 24 * 60 * 60;

// The Creators API's token endpoints by credential version (as Amazon's own SDK has them): Login
// with Amazon for 3.3, Cognito for 2.3. Files written before the version key hold the 3.3 one.
constexpr std::string_view kAmazonTokenAddress33 = "https://api.amazon.co.jp/auth/o2/token";
constexpr std::string_view kAmazonTokenAddress23 = "https://creatorsapi.auth.us-west-2.amazoncognito.com/oauth2/token";
// The user_agent default that every file saved before the default followed the version holds: the
// user never chose it, so it reads as today's default.
constexpr std::string_view kFixedDefaultUserAgent = "Velkarin/0.2.0";
// The default that earlier first runs wrote; Rakuten refuses that version now ("API Configuration
// not found"), so a file still holding it gets today's default.
constexpr std::string_view kRetiredRakutenAddress =
    "https://openapi.rakuten.co.jp/ichibams/api/IchibaItem/Search/20220601";

// Each row gives section, key, field, default and the comment written behind the value, then the
// lowest and highest number allowed, then the words of a choice. Rows of one section must stay
// together, because SettingsToToml opens a new heading whenever the section changes and TOML
// refuses a table defined twice. A default must have exactly the type of its field, hence
// int64_t{2} for retries but 2.0 for backoff_s.
constexpr SettingKey kKeys[] = {
    {"driver", "feed_address", At<&Settings::driver, &Settings::Driver::feed_address>,
     "https://example.jugem.jp/?mode=rss"sv, "the feed whose success opens the material gate"},
    {"driver", "fc2_domain", At<&Settings::driver, &Settings::Driver::fc2_domain>, "fc2.com"sv, ""},
    {"driver", "dtiblog_domain", At<&Settings::driver, &Settings::Driver::dtiblog_domain>, "dtiblog.com"sv, ""},
    {"sources", "extra_feed_address", At<&Settings::sources, &Settings::Sources::extra_feed_address>,
     "https://example.jugem.jp/index.rdf"sv, ""},
    {"sources", "yahoo_blog_search_host", At<&Settings::sources, &Settings::Sources::yahoo_blog_search_host>,
     "https://blog-search.yahoo.co.jp"sv, ""},
    {"sources", "amazon_host", At<&Settings::sources, &Settings::Sources::amazon_host>, "https://ecs.amazonaws.jp"sv,
     ""},
    {"sources", "amazon_subscription_id", At<&Settings::sources, &Settings::Sources::amazon_subscription_id>, ""sv,
     "20 capitals and digits"},
    {"sources", "amazon_default_tag", At<&Settings::sources, &Settings::Sources::amazon_default_tag>, ""sv,
     "name + \"-22\""},
    {"sources", "rakuten_host", At<&Settings::sources, &Settings::Sources::rakuten_host>, "https://api.rakuten.co.jp"sv,
     ""},
    {"sources", "rakuten_developer_id", At<&Settings::sources, &Settings::Sources::rakuten_developer_id>, ""sv,
     "32 lower-case hex digits"},
    {"sources", "rakuten_default_affiliate_id",
     At<&Settings::sources, &Settings::Sources::rakuten_default_affiliate_id>, ""sv,
     "four groups of 8 hex digits joined by \".\""},
    {"sources", "youtube_home", At<&Settings::sources, &Settings::Sources::youtube_home>,
     "https://www.youtube.com/?gl=JP&hl=ja"sv, ""},
    {"sources", "rakuten_api", At<&Settings::sources, &Settings::Sources::rakuten_api>, "classic"sv, "or \"openapi\"",
     kAny, kAll, kRakutenApiWords},
    {"sources", "rakuten_openapi_address", At<&Settings::sources, &Settings::Sources::rakuten_openapi_address>,
     "https://openapi.rakuten.co.jp/ichibams/api/IchibaItem/Search/20260701"sv,
     "the last part is the API version (from public client code)"},
    {"sources", "rakuten_application_id", At<&Settings::sources, &Settings::Sources::rakuten_application_id>, ""sv, ""},
    {"sources", "rakuten_access_key", At<&Settings::sources, &Settings::Sources::rakuten_access_key>, ""sv, ""},
    {"sources", "rakuten_origin", At<&Settings::sources, &Settings::Sources::rakuten_origin>, ""sv,
     "the site registered with the app, sent as Origin and Referer"},
    {"sources", "amazon_api", At<&Settings::sources, &Settings::Sources::amazon_api>, "classic"sv, "or \"creators\"",
     kAny, kAll, kAmazonApiWords},
    {"sources", "amazon_creators_address", At<&Settings::sources, &Settings::Sources::amazon_creators_address>,
     "https://creatorsapi.amazon/catalog/v1/searchItems"sv, ""},
    {"sources", "amazon_credential_version", At<&Settings::sources, &Settings::Sources::amazon_credential_version>,
     "3.3"sv, "of the Creators API credentials: \"3.3\" (created since 2026-02) or \"2.3\"", kAny, kAll,
     kCredentialVersionWords},
    {"sources", "amazon_token_address", At<&Settings::sources, &Settings::Sources::amazon_token_address>, ""sv,
     "empty: the one of amazon_credential_version"},
    {"sources", "amazon_client_id", At<&Settings::sources, &Settings::Sources::amazon_client_id>, ""sv, ""},
    {"sources", "amazon_client_secret", At<&Settings::sources, &Settings::Sources::amazon_client_secret>, ""sv, ""},
    {"sources", "amazon_marketplace", At<&Settings::sources, &Settings::Sources::amazon_marketplace>,
     "www.amazon.co.jp"sv, ""},
    {"sources", "youtube_api", At<&Settings::sources, &Settings::Sources::youtube_api>, "browser"sv, "or \"data-api\"",
     kAny, kAll, kYouTubeApiWords},
    {"sources", "youtube_api_address", At<&Settings::sources, &Settings::Sources::youtube_api_address>,
     "https://www.googleapis.com/youtube/v3/search"sv, ""},
    {"sources", "youtube_api_key", At<&Settings::sources, &Settings::Sources::youtube_api_key>, ""sv, ""},
    {"sources", "blog_search", At<&Settings::sources, &Settings::Sources::blog_search>, "yahoo"sv,
     "or \"hatena-bookmark\"", kAny, kAll, kBlogSearchWords},
    {"sources", "hatena_bookmark_address", At<&Settings::sources, &Settings::Sources::hatena_bookmark_address>,
     "https://b.hatena.ne.jp/search/text"sv, ""},
    {"disclosure", "label", At<&Settings::disclosure, &Settings::Disclosure::label>,
     "本ページはプロモーションが含まれています"sv, "empty: no label"},
    {"disclosure", "sponsored_links", At<&Settings::disclosure, &Settings::Disclosure::sponsored_links>, true,
     "rel=\"sponsored noopener\" on every link of a product block of today's shops"},
    {"seesaa", "account_host", At<&Settings::seesaa, &Settings::Seesaa::account_host>, "https://ssl.seesaa.jp"sv, ""},
    {"seesaa", "blog_host", At<&Settings::seesaa, &Settings::Seesaa::blog_host>, "https://blog.seesaa.jp"sv, ""},
    {"browser", "chromedriver", At<&Settings::browser, &Settings::Browser::chromedriver>, "/usr/bin/chromedriver"sv,
     ""},
    {"browser", "chromium", At<&Settings::browser, &Settings::Browser::chromium>, "/usr/bin/chromium"sv, ""},
    {"browser", "visible", At<&Settings::browser, &Settings::Browser::visible>, true,
     "show the browser window of the publishers when a display exists"},
    {"browser", "page_timeout_s", At<&Settings::browser, &Settings::Browser::page_timeout_s>, int64_t{60},
     "a page wait gives up with a clear error after this long", 1, kDay},
    {"timing", "pause_after_browser_run_ms", At<&Settings::timing, &Settings::Timing::pause_after_browser_run_ms>,
     int64_t{10000}, "", 0, kDay * 1000},
    {"timing", "seesaa_pause_before_logout_ms", At<&Settings::timing, &Settings::Timing::seesaa_pause_before_logout_ms>,
     int64_t{40000}, "", 0, kDay * 1000},
    {"images", "strip_location", At<&Settings::images, &Settings::Images::strip_location>, true,
     "remove the place a photo was taken (GPS) and the camera owner before it is sent"},
    {"images", "max_bytes", At<&Settings::images, &Settings::Images::max_bytes>, int64_t{10 * 1024 * 1024},
     "a larger local picture is refused", 1, int64_t{1} << 30},
    {"images", "hatena_fotolife_address", At<&Settings::images, &Settings::Images::hatena_fotolife_address>,
     "https://f.hatena.ne.jp/atom/post"sv, "where Hatena Blog's pictures go (Hatena Fotolife)"},
    {"http", "user_agent", At<&Settings::http, &Settings::Http::user_agent>, std::string_view(kDefaultUserAgent),
     "the program and its version, unless set"},
    {"http", "connect_timeout_s", At<&Settings::http, &Settings::Http::connect_timeout_s>, int64_t{15}, "", 1, kDay},
    {"http", "timeout_s", At<&Settings::http, &Settings::Http::timeout_s>, int64_t{60}, "", 1, kDay},
    {"http", "fc2_timeout_s", At<&Settings::http, &Settings::Http::fc2_timeout_s>, int64_t{300},
     "instead of timeout_s for hosts under [driver] fc2_domain, whose XML-RPC can take minutes", 1, kDay},
    {"http", "max_response_bytes", At<&Settings::http, &Settings::Http::max_response_bytes>, int64_t{16 * 1024 * 1024},
     "a longer answer is refused", 1, int64_t{1} << 30},
    {"security", "passwords_in_keyring", At<&Settings::security, &Settings::Security::passwords_in_keyring>, false,
     "the window's 設定保存 keeps blog passwords in the desktop's keyring"},
    {"window", "load_last", At<&Settings::window, &Settings::Window::load_last>, false,
     "the main window opens with the last record of wp.csv loaded"},
    {"loop", "keep_going", At<&Settings::loop, &Settings::Loop::keep_going>, false,
     "a failed record does not stop the loop; the run ends with a summary"},
    {"loop", "retries", At<&Settings::loop, &Settings::Loop::retries>, int64_t{2},
     "tries again of a record that is safe to send again", 0, 20},
    {"loop", "backoff_s", At<&Settings::loop, &Settings::Loop::backoff_s>, 2.0,
     "wait before the first try again, doubled each time, at most 60", 0, 60},
    {"loop", "retry_after_max_s", At<&Settings::loop, &Settings::Loop::retry_after_max_s>, 120.0,
     "a longer Retry-After fails the record, saying when to try again", 0, kDay},
    {"loop", "min_gap_s", At<&Settings::loop, &Settings::Loop::min_gap_s>, 0.0,
     "least time between two posts to one host, plus up to 20 % more", 0, kDay},
    {"loop", "parallel", At<&Settings::loop, &Settings::Loop::parallel>, int64_t{1},
     "records posted at once, never two to one host; 1 posts them one by one in the list's order", 1, 16},
    {"loop", "browser_parallel", At<&Settings::loop, &Settings::Loop::browser_parallel>, int64_t{1},
     "records of the browser blogs posted at once (each browser takes about 1 GB)", 1, 4},
};

// Puts a backslash before each quote and backslash, so that a"b is written as "a\"b" and reads
// back unchanged.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Changes `out` only when the key is present, so the caller puts the default there first and a
// missing key or section keeps it. value_exact converts nothing: a quoted "60" for a whole-number
// key is an error that names the line, not a 60.
template <typename T>
void Read(const toml::table& tbl, const fs::path& file, std::string_view section, std::string_view key, T& out) {
    const toml::node* node = tbl.at_path(std::string(section) + "." + std::string(key)).node();
    if (!node) return;
    if (auto v = node->value_exact<T>()) {
        out = *v;
        return;
    }
    // A decimal key takes a whole number as well ("2" for 2.0).
    if constexpr (std::is_same_v<T, double>) {
        if (auto whole = node->value_exact<int64_t>()) {
            out = static_cast<double>(*whole);
            return;
        }
    }
    const auto& src = node->source();
    throw VelkarinError("設定ファイルの値の型が違います: " + file.string() + " の [" + std::string(section) + "] " +
                            std::string(key) + " (" + std::to_string(src.begin.line) + "行目)",
                        "settings");
}

// Whether the table has the section, and the key within it.
bool KnownSection(std::string_view section) {
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const SettingKey& k) { return k.section == section; });
}
bool KnownKey(std::string_view section, std::string_view key) {
    return std::any_of(std::begin(kKeys), std::end(kKeys),
                       [&](const SettingKey& k) { return k.section == section && k.key == key; });
}

// Gives warnings and no error, so a file with a misspelt or foreign key still loads, with that key
// ignored. Within a table toml++ sorts by key, so the warnings follow the names and not the order
// of the file.
std::vector<std::string> UnknownKeys(const toml::table& tbl, const fs::path& file) {
    std::vector<std::string> out;
    for (const auto& [sectionKey, node] : tbl) {
        const std::string section(sectionKey.str());
        const auto line = std::to_string(node.source().begin.line);
        // A known name that holds a plain value, as in `http = 1`, is reported too, and as_table()
        // below can rely on having a table.
        if (!KnownSection(section) || !node.is_table()) {
            out.push_back("設定ファイルに知らない項目があります（無視します）: " + file.string() + " の [" + section +
                          "] (" + line + "行目)");
            // One warning covers an unknown section; its keys are not listed one by one.
            continue;
        }
        for (const auto& [key, value] : *node.as_table()) {
            const std::string name(key.str());
            if (!KnownKey(section, name)) {
                out.push_back("設定ファイルに知らない項目があります（無視します）: " + file.string() + " の [" +
                              section + "] " + name + " (" + std::to_string(value.source().begin.line) + "行目)");
            }
        }
    }
    return out;
}

// The position of `value` among the key's words. A misspelt choice would otherwise quietly select
// the classic service: it is refused, naming the words there are.
std::size_t ChoicePosition(const fs::path& file, const SettingKey& k, const std::string& value) {
    std::string allowed;
    for (std::size_t i = 0; i < k.choices.size(); ++i) {
        // The comparison is exact, so "OpenAPI" is refused. The words passed on the way collect
        // for the message, as in "classic" / "openapi".
        if (value == k.choices[i]) return i;
        allowed += std::string(allowed.empty() ? "" : " / ") + "\"" + std::string(k.choices[i]) + "\"";
    }
    throw VelkarinError("設定ファイルの値が選べるものではありません: " + file.string() + " の [" +
                            std::string(k.section) + "] " + std::string(k.key) + " = \"" + value + "\"（" + allowed +
                            " のどれか）",
                        "settings");
}

// Turns the default word into the position that ChoiceMember stores: "yahoo" gives 0. A default
// missing from its own words would give the number of words, which is no valid position, so each
// choice row must list its default.
std::size_t DefaultPosition(const SettingKey& k) {
    const auto word = std::get<std::string_view>(k.defaultValue);
    return static_cast<std::size_t>(std::find(k.choices.begin(), k.choices.end(), word) - k.choices.begin());
}

}  // namespace

std::span<const SettingKey> SettingKeys() { return kKeys; }

// An address of the user's own wins. An empty one, or either of the two built-in endpoints,
// follows the credential version instead, so a file that still holds the 3.3 endpoint but says
// version "2.3" gets the 2.3 endpoint.
std::string AmazonTokenAddress(const Settings::Sources& s) {
    const std::string_view set = s.amazon_token_address;
    if (!set.empty() && set != kAmazonTokenAddress33 && set != kAmazonTokenAddress23) return s.amazon_token_address;
    return std::string(s.amazon_credential_version == "2.3" ? kAmazonTokenAddress23 : kAmazonTokenAddress33);
}

// Takes each default out of its row in the way the type of the field asks for: a choice as a
// position, a text as a copy, the rest by exact type. A row whose default has another type than
// its field makes std::get throw here, for every Settings object made. Fields without a row, such
// as the warnings, are not touched.
Settings::Settings() {
    for (const SettingKey& k : kKeys) {
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, ChoiceMember>) {
                    member.set(member.field, DefaultPosition(k));
                } else if constexpr (std::is_same_v<M, std::string*>) {
                    *member = std::string(std::get<std::string_view>(k.defaultValue));
                } else {
                    *member = std::get<std::remove_pointer_t<M>>(k.defaultValue);
                }
            },
            k.member(*this));
    }
}

// Writes every key of the table, also those still at their default, as "key = value   # comment".
// Secrets appear in plain text, including those that ApplySecretEnvironment put into the object,
// so the result belongs in the owner's file and not in a message.
std::string SettingsToToml(const Settings& settings) {
    Settings s = settings;  // the table reaches members of a settings object it may change
    std::ostringstream o;
    o << "# Velkarin service settings. A missing key takes its default.\n";
    std::string_view section;
    std::size_t width = 0;
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const SettingKey& k = kKeys[i];
        // The name starts out empty, so the first row opens the first heading by the same test.
        if (k.section != section) {
            section = k.section;
            // The keys of a section are aligned on their "=".
            width = 0;
            for (std::size_t j = i; j < std::size(kKeys) && kKeys[j].section == section; ++j) {
                width = std::max(width, kKeys[j].key.size());
            }
            o << "\n[" << section << "]\n";
        }
        // In [seesaa] the width is 12 from account_host, so blog_host with its 9 letters gets
        // three blanks before the "=".
        std::string line = std::string(k.key) + std::string(width - k.key.size(), ' ') + " = ";
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, ChoiceMember>) {
                    // The position indexes the words directly, so the enum must hold one of its
                    // listed values.
                    line += Quote(std::string(k.choices[member.get(member.field)]));
                } else if constexpr (std::is_same_v<M, std::string*>) {
                    line += Quote(*member);
                } else if constexpr (std::is_same_v<M, bool*>) {
                    line += *member ? "true" : "false";
                } else if constexpr (std::is_same_v<M, double*>) {
                    // 2.0 is written as "2", a whole number in TOML, which Read accepts for a
                    // decimal key.
                    line += DecimalText(*member);
                } else {
                    line += std::to_string(*member);
                }
            },
            k.member(s));
        if (!k.comment.empty()) line += "   # " + std::string(k.comment);
        o << line << "\n";
    }
    return o.str();
}

void SaveSettings(const fs::path& file, const Settings& s) {
    // Owner only: the file is where a user puts the services' secrets.
    WriteFileAtomically(file, SettingsToToml(s), 0600);
}

// Gives the defaults when there is no file, and throws on a syntax error, a wrong type, an unknown
// word or a number out of range. The environment is left out here, so the result holds what the
// file says and can be saved again without its secrets.
Settings ReadSettingsFile(const fs::path& file) {
    Settings s;
    std::error_code ec;
    // This form of exists does not throw; a lookup that fails reads as a missing file.
    if (!fs::exists(file, ec)) return s;
    toml::table tbl;
    try {
        tbl = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        throw VelkarinError("設定ファイルを読めません: " + file.string() + " (" +
                                std::to_string(e.source().begin.line) + "行目: " + std::string(e.description()) + ")",
                            "settings");
    }
    for (const SettingKey& k : kKeys) {
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, ChoiceMember>) {
                    // The default position is turned into its word first, so that Read can leave
                    // it alone when the key is missing. Without a blog_search key the word stays
                    // "yahoo" and goes back in as position 0.
                    std::string word(k.choices[member.get(member.field)]);
                    Read(tbl, file, k.section, k.key, word);
                    member.set(member.field, ChoicePosition(file, k, word));
                    // Leaves only the visitor, so the loop goes on with the next row.
                    return;
                } else {
                    Read(tbl, file, k.section, k.key, *member);
                }
                if constexpr (std::is_same_v<M, std::string*>) {
                    // Called for its refusal only: amazon_credential_version = "3.0" throws here,
                    // and the position it returns for a good word is not needed.
                    if (!k.choices.empty()) ChoicePosition(file, k, *member);
                }
                if constexpr (std::is_same_v<M, double*>) {
                    // Asks for "not inside the range" because TOML has a nan, which compares false
                    // with everything: a test for below or above would let it pass. Both ends are
                    // allowed, so backoff_s may be 60.
                    if (!(*member >= static_cast<double>(k.lo) && *member <= static_cast<double>(k.hi))) {
                        throw VelkarinError("設定ファイルの値が範囲外です: " + file.string() + " の [" +
                                                std::string(k.section) + "] " + std::string(k.key) + " = " +
                                                DecimalText(*member) + "（" + std::to_string(k.lo) + "〜" +
                                                std::to_string(k.hi) + "）",
                                            "settings");
                    }
                }
                if constexpr (std::is_same_v<M, int64_t*>) {
                    // Both ends are allowed here too: retries takes 0 to 20, and 21 is refused
                    // with the range in the message.
                    if (*member < k.lo || *member > k.hi) {
                        throw VelkarinError("設定ファイルの値が範囲外です: " + file.string() + " の [" +
                                                std::string(k.section) + "] " + std::string(k.key) + " = " +
                                                std::to_string(*member) + "（" + std::to_string(k.lo) + "〜" +
                                                std::to_string(k.hi) + "）",
                                            "settings");
                    }
                }
            },
            k.member(s));
    }
    // The value becomes a header line of every request: a line break would start a header of its own.
    if (s.http.user_agent.find_first_of("\r\n") != std::string::npos) {
        // TOML texts can hold line breaks, through escapes or multi-line strings, so the parser
        // does not stop them.
        throw VelkarinError("設定ファイルの [http] user_agent に改行があります: " + file.string(), "settings");
    }
    // Only this exact text is replaced; any other agent stays as the user wrote it. The change is
    // in memory, and the file keeps its line until it is saved again.
    if (s.http.user_agent == kFixedDefaultUserAgent) s.http.user_agent = kDefaultUserAgent;
    // This assignment replaces the whole list, so it must come before the warning that is appended
    // below.
    s.warnings = UnknownKeys(tbl, file);
    if (s.sources.rakuten_openapi_address == kRetiredRakutenAddress) {
        // A fresh Settings object supplies the default, so a newer address in the table is picked
        // up here by itself. The message names the refused version in its own words and must
        // change together with kRetiredRakutenAddress.
        s.sources.rakuten_openapi_address = Settings().sources.rakuten_openapi_address;
        s.warnings.push_back(
            "設定ファイルの [sources] rakuten_openapi_address は楽天が受け付けなくなった版 20220601 "
            "です。" +
            s.sources.rakuten_openapi_address + " を使います（" + file.string() +
            " の値を書き換えると、この警告は出なくなります）");
    }
    return s;
}

// A first run creates the file with every key at its default, ready to be edited; later runs read
// it. Both ways end with the environment's secrets laid over the result, so a variable that is set
// wins over the file.
Settings LoadSettingsWithoutKeyring(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        Settings s;
        // Two first runs may race here; both write the same defaults, so whichever lands is right.
        try {
            SaveSettings(file, s);
        } catch (const VelkarinError& e) {
            // A file that cannot be created ends the loading, rather than letting the run go on
            // with defaults; the cause follows in the message.
            throw VelkarinError(std::string("設定ファイルを作成できません: ") + e.what(), "settings");
        }
        // Must stay behind the save: applied earlier, the secrets of the environment would be
        // written into the new file.
        ApplySecretEnvironment(s);
        return s;
    }
    Settings s = ReadSettingsFile(file);
    ApplySecretEnvironment(s);
    return s;
}

}  // namespace velkarin
