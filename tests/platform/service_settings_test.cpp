// The settings of the shop APIs that follow what the services answer now: the Creators API's token
// address by credential version, and the Rakuten version that earlier first runs wrote.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/error.h"
#include "platform/settings.h"
#include "platform/settings_edit.h"
#include "platform/version.h"
#include "support/test_support.h"

namespace velkarin {
namespace {

namespace fs = std::filesystem;

// The two known addresses count as not set, so the credential version picks between them. Any
// other address is the user's own and wins over the version.
TEST(ServiceSettingsTest, TheTokenAddressFollowsTheCredentialVersionUnlessSetToOneOfItsOwn) {
    const std::string lwa = "https://api.amazon.co.jp/auth/o2/token";
    const std::string cognito = "https://creatorsapi.auth.us-west-2.amazoncognito.com/oauth2/token";
    struct Case {
        const char* version;
        // The address in the settings; empty means that none was given.
        std::string set;
        std::string expected;
    };
    // In the third row the settings hold the first address with version 2.3. As that address is
    // one of the two known ones it is passed over, and 2.3 leads to the second. The fourth row is
    // the same the other way round.
    const Case cases[] = {
        {"3.3", "", lwa},
        {"2.3", "", cognito},
        // Files from before the version key hold the 3.3 address: it still follows the version.
        {"2.3", lwa, cognito},
        {"3.3", cognito, lwa},
        {"2.3", "http://127.0.0.1:9/token", "http://127.0.0.1:9/token"},
        {"3.3", "http://127.0.0.1:9/token", "http://127.0.0.1:9/token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.set);
        Settings s;
        s.sources.amazon_credential_version = c.version;
        s.sources.amazon_token_address = c.set;
        EXPECT_EQ(AmazonTokenAddress(s.sources), c.expected);
    }
    // Untouched settings lead to the same address as version 3.3.
    EXPECT_EQ(AmazonTokenAddress(Settings().sources), lwa);
}

// The User-Agent names the version that sends it; the fixed default older files saved reads as
// today's default, and a value the user chose stays.
TEST(ServiceSettingsTest, TheUserAgentFollowsTheVersion) {
    test::TempAppFolder app;
    const fs::path file = app.Path() / "velkarin.toml";
    // Built from the constant, so a new release needs no change here.
    const std::string current = std::string("Velkarin/") + kVersionText;
    EXPECT_EQ(Settings().http.user_agent, current);
    struct Case {
        const char* name;
        std::string written, read;
    } cases[] = {
        {"the old fixed default", "Velkarin/0.2.0", current},
        {"a value of the user's", "MyAgent/1.0", "MyAgent/1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the stream empties the file, so each case starts without the one before it.
        std::ofstream(file) << "[http]\nuser_agent = \"" << c.written << "\"\n";
        const Settings s = LoadSettingsWithoutKeyring(file);
        EXPECT_EQ(s.http.user_agent, c.read);
        // The old default is exchanged silently, unlike the retired Rakuten address in the next
        // test, which brings a warning.
        EXPECT_TRUE(s.warnings.empty());
    }
}

// Here the user is told, because the file still holds an address that is no longer the one used.
TEST(ServiceSettingsTest, TheRetiredRakutenVersionOfEarlierFilesGivesWayToTheCurrentOneWithAWarning) {
    test::TempAppFolder app;
    const fs::path file = app.Path() / "velkarin.toml";
    std::ofstream(file) << "[sources]\nrakuten_openapi_address = "
                           "\"https://openapi.rakuten.co.jp/ichibams/api/IchibaItem/Search/20220601\"\n";
    Settings s = LoadSettingsWithoutKeyring(file);
    // The expected value comes from a new Settings object, so this line follows the default when
    // it moves; the next one fixes its ending and must be changed along with it.
    EXPECT_EQ(s.sources.rakuten_openapi_address, Settings().sources.rakuten_openapi_address);
    // Nine characters are the slash and the eight digits after it.
    EXPECT_EQ(s.sources.rakuten_openapi_address.substr(s.sources.rakuten_openapi_address.size() - 9), "/20260701");
    // Checked before warnings[0] is read, which needs at least one entry.
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_NE(s.warnings[0].find("rakuten_openapi_address"), std::string::npos) << s.warnings[0];

    // Any other address is the user's choice and stays.
    std::ofstream(file) << "[sources]\nrakuten_openapi_address = \"http://127.0.0.1:9/Search/20260401\"\n";
    // The address ends in a different number and has a different host, so it is left alone and s,
    // loaded anew, holds no warning from before.
    s = LoadSettingsWithoutKeyring(file);
    EXPECT_EQ(s.sources.rakuten_openapi_address, "http://127.0.0.1:9/Search/20260401");
    EXPECT_TRUE(s.warnings.empty());
}

TEST(ServiceSettingsTest, OnlyTheKnownCredentialVersionsAreTaken) {
    test::TempAppFolder app;
    const fs::path file = app.Path() / "velkarin.toml";
    for (const char* version : {"3.3", "2.3"}) {
        std::ofstream(file) << "[sources]\namazon_credential_version = \"" << version << "\"\n";
        EXPECT_EQ(LoadSettingsWithoutKeyring(file).sources.amazon_credential_version, version);
    }
    // The first line is a string with an unknown version; the second lacks the quotes, so TOML
    // reads 3.3 as a number, and it is refused although the digits are right.
    for (const char* line : {"amazon_credential_version = \"3.1\"", "amazon_credential_version = 3.3"}) {
        SCOPED_TRACE(line);
        std::ofstream(file) << "[sources]\n" << line << "\n";
        try {
            LoadSettingsWithoutKeyring(file);
            // ADD_FAILURE notes the failure and goes on, so the second line is still tried; FAIL
            // would leave the test.
            ADD_FAILURE() << "taken";
        } catch (const VelkarinError& e) {
            // The user has to learn which key is wrong, so the message must hold its name.
            EXPECT_NE(std::string(e.what()).find("amazon_credential_version"), std::string::npos) << e.what();
        }
    }
}

// Each word of a choice reads into the service it names, and writes back as the same word: the
// enums and the words of the table stay in step.
TEST(ServiceSettingsTest, EveryWordOfAChoiceReadsAsItsServiceAndWritesBack) {
    test::TempAppFolder app;
    const fs::path file = app.Path() / "velkarin.toml";
    // Each row ties a key and a word to the enum value they must produce. A new word needs a row
    // here, as the loop checks only what is listed.
    struct Case {
        const char* key;
        const char* word;
        // A plain function pointer is enough because the lambdas below capture nothing.
        bool (*chosen)(const Settings&);
    };
    const Case cases[] = {
        {"rakuten_api", "classic", [](const Settings& s) { return s.sources.rakuten_api == RakutenApi::Classic; }},
        {"rakuten_api", "openapi", [](const Settings& s) { return s.sources.rakuten_api == RakutenApi::OpenApi; }},
        {"amazon_api", "classic", [](const Settings& s) { return s.sources.amazon_api == AmazonApi::Classic; }},
        {"amazon_api", "creators", [](const Settings& s) { return s.sources.amazon_api == AmazonApi::Creators; }},
        {"youtube_api", "browser", [](const Settings& s) { return s.sources.youtube_api == YouTubeApi::Browser; }},
        {"youtube_api", "data-api", [](const Settings& s) { return s.sources.youtube_api == YouTubeApi::DataApi; }},
        {"blog_search", "yahoo", [](const Settings& s) { return s.sources.blog_search == BlogSearch::Yahoo; }},
        {"blog_search", "hatena-bookmark",
         [](const Settings& s) { return s.sources.blog_search == BlogSearch::HatenaBookmark; }},
    };
    // Each word takes four ways: from the file into the enum, from the enum to the text shown,
    // into the written TOML, and from edited text back into the enum.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.word);
        std::ofstream(file) << "[sources]\n" << c.key << " = \"" << c.word << "\"\n";
        const Settings s = ReadSettingsFile(file);
        EXPECT_TRUE(c.chosen(s));
        const SettingKey& key = FindSettingKey("sources", c.key);
        EXPECT_EQ(SettingText(s, key), c.word);
        const std::string text = SettingsToToml(s);
        // The line break before the key and the blank after it make sure that a whole key at the
        // start of a line is found, not part of a comment or of a longer key.
        const std::size_t at = text.find("\n" + std::string(c.key) + " ");
        ASSERT_NE(at, std::string::npos);
        // Cuts out the one line: at is the line break before it, so the text starts at at + 1 and
        // runs to the next line break.
        const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
        // The quotes belong to the match, so a longer word that merely begins or ends with this
        // one fails.
        EXPECT_NE(line.find(std::string("= \"") + c.word + "\""), std::string::npos) << line;
        Settings edited;
        SetSettingText(edited, key, c.word);
        EXPECT_TRUE(c.chosen(edited));
        // The whole word has to match: "classicx" is refused although it begins with a known word.
        EXPECT_THROW(SetSettingText(edited, key, std::string(c.word) + "x"), VelkarinError);
    }
    // A new settings object holds the classic services, as a first-run file says.
    const Settings fresh;
    // The classic choices are the starting point, so a newer service is used only when the
    // settings ask for it.
    EXPECT_EQ(fresh.sources.rakuten_api, RakutenApi::Classic);
    EXPECT_EQ(fresh.sources.amazon_api, AmazonApi::Classic);
    EXPECT_EQ(fresh.sources.youtube_api, YouTubeApi::Browser);
    EXPECT_EQ(fresh.sources.blog_search, BlogSearch::Yahoo);
}

}  // namespace
}  // namespace velkarin
