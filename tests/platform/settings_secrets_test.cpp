// The settings file and its secrets: the first-run file is the owner's only and holds every key,
// a key in the environment wins over the file, a file holding a secret that others can read is
// warned about, and a choice that is none of its values is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <toml++/toml.h>

#include <optional>

#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/settings.h"
#include "support/test_support.h"

namespace velkarin::test {
namespace {

// Gives each test a fresh folder and guards the three environment keys. Because googletest builds
// a new fixture for every test, a test may call setenv without undoing it; a test that sets
// another key needs a ScopedEnv for it here.
class SettingsSecretsTest : public ::testing::Test {
protected:
    TempAppFolder app;
    // The keys a test sets go back to what they were when it ends.
    ScopedEnv rakuten{"VELKARIN_RAKUTEN_ACCESS_KEY", std::nullopt};
    ScopedEnv amazon{"VELKARIN_AMAZON_CLIENT_SECRET", std::nullopt};
    ScopedEnv youtube{"VELKARIN_YOUTUBE_API_KEY", std::nullopt};
    unsigned Mode(const std::string& name) {
        struct stat st {};
        ::stat((app.Path() / name).c_str(), &st);
        // st_mode also carries the file type, which the mask drops: 0100600 for a regular file
        // becomes 0600.
        return st.st_mode & 0777;
    }
};

TEST_F(SettingsSecretsTest, FirstRunFileIsOwnerOnlyAndHoldsEveryNewKeyWithItsDefault) {
    // Under this mask a file created with the usual 0666 would end up 0644, so finding 0600 below
    // shows that the loader narrows the mode itself. The mask belongs to the whole process and is
    // put back straight after the load.
    const mode_t old = ::umask(022);
    ::setenv("VELKARIN_YOUTUBE_API_KEY", "from-the-environment", 1);
    Settings s = LoadSettingsWithoutKeyring(app.Path() / "velkarin.toml");
    ::umask(old);
    EXPECT_EQ(Mode("velkarin.toml"), 0600u);
    EXPECT_EQ(s.sources.youtube_api_key, "from-the-environment");
    const std::string text = app.ReadBytes("velkarin.toml");
    // The environment's key reaches the loaded settings but must not be copied into the file that
    // the same load creates.
    EXPECT_EQ(text.find("from-the-environment"), std::string::npos);
    const toml::table file = toml::parse(text);
    const std::pair<const char*, const char*> keys[] = {
        {"sources.rakuten_api", "classic"},
        {"sources.rakuten_openapi_address", "https://openapi.rakuten.co.jp/ichibams/api/IchibaItem/Search/20260701"},
        {"sources.rakuten_application_id", ""},
        {"sources.rakuten_access_key", ""},
        {"sources.rakuten_origin", ""},
        {"sources.amazon_api", "classic"},
        {"sources.amazon_creators_address", "https://creatorsapi.amazon/catalog/v1/searchItems"},
        {"sources.amazon_credential_version", "3.3"},
        {"sources.amazon_token_address", ""},
        {"sources.amazon_client_id", ""},
        {"sources.amazon_client_secret", ""},
        {"sources.amazon_marketplace", "www.amazon.co.jp"},
        {"sources.youtube_api", "browser"},
        {"sources.youtube_api_address", "https://www.googleapis.com/youtube/v3/search"},
        {"sources.youtube_api_key", ""},
        {"sources.blog_search", "yahoo"},
        {"sources.hatena_bookmark_address", "https://b.hatena.ne.jp/search/text"},
        {"disclosure.label", "本ページはプロモーションが含まれています"},
    };
    for (const auto& [key, value] : keys) {
        // value() gives an empty optional for a key that is absent, so a key missing from the file
        // is told apart from one written as an empty string.
        EXPECT_EQ(file.at_path(key).value<std::string>(), std::optional<std::string>(value)) << key;
    }
    EXPECT_EQ(file.at_path("disclosure.sponsored_links").value<bool>(), std::optional<bool>(true));
}

TEST_F(SettingsSecretsTest, EnvironmentWinsOverTheFile) {
    Settings file;
    file.sources.rakuten_access_key = "in-the-file";
    file.sources.amazon_client_secret = "also-in-the-file";
    // Both secrets are in the file first, so the loaded values tell which source won for each key.
    WriteSettingsFile(app, file);
    ::setenv("VELKARIN_RAKUTEN_ACCESS_KEY", "from-the-environment", 1);
    ::setenv("VELKARIN_AMAZON_CLIENT_SECRET", "", 1);  // set but empty: the file's value stays
    Settings s = LoadSettingsWithoutKeyring(app.Path() / "velkarin.toml");
    EXPECT_EQ(s.sources.rakuten_access_key, "from-the-environment");
    EXPECT_EQ(s.sources.amazon_client_secret, "also-in-the-file");
}

TEST_F(SettingsSecretsTest, WarningWhenAFileHoldingASecretIsReadableByOthers) {
    Settings file;
    WriteSettingsFile(app, file);
    ::chmod((app.Path() / "velkarin.toml").c_str(), 0644);
    // Mode 0644 lets group and others read, yet a file of defaults has nothing to expose, so the
    // mode alone gives no warning.
    EXPECT_TRUE(ExposedSecretFileWarnings(app.Folder()).empty()) << "no secret in it";
    file.sources.youtube_api_key = "k";
    WriteSettingsFile(app, file);
    ::chmod((app.Path() / "velkarin.toml").c_str(), 0644);
    auto warnings = ExposedSecretFileWarnings(app.Folder());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("velkarin.toml"), std::string::npos);
    // The warning names the file but must not quote the secret. The search includes the quotation
    // marks because a bare k could occur in ordinary words or in the path.
    EXPECT_EQ(warnings[0].find("\"k\""), std::string::npos);
    ::chmod((app.Path() / "velkarin.toml").c_str(), 0600);
    // Every password in the keyring: the list holds none, and nothing is said.
    app.WriteLines("wploop.csv", {"id,,http://b/xmlrpc.php,t,t,c,b,k,1", "id2,,http://c/xmlrpc.php,t,t,c,b,k,1"});
    ::chmod((app.Path() / "wploop.csv").c_str(), 0604);
    // The second field is the password, empty in both rows. The settings file was set back to 0600
    // above, so from here on a warning can come only from the list.
    EXPECT_TRUE(ExposedSecretFileWarnings(app.Folder()).empty());
    app.WriteLines("wploop.csv", {"id,,http://b/xmlrpc.php,t,t,c,b,k,1", "id,pw,http://c/xmlrpc.php,t,t,c,b,k,1"});
    ::chmod((app.Path() / "wploop.csv").c_str(), 0604);
    warnings = ExposedSecretFileWarnings(app.Folder());
    // One row with a password is enough, and the read bit for others in 0604 counts without the
    // group's. The mode is set again after each write, so the result does not rest on what the
    // write leaves.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("wploop.csv"), std::string::npos);
}

TEST_F(SettingsSecretsTest, AChoiceThatIsNotOneOfItsValuesIsRefused) {
    WriteSettingsFile(app, Settings{});
    std::string text = app.ReadBytes("velkarin.toml");
    const std::string from = "\"yahoo\"";
    // The quotation marks make the search match a whole value, not an address containing the word.
    // If the default were no longer "yahoo", find would give npos and replace would throw
    // std::out_of_range, failing the test.
    text.replace(text.find(from), from.size(), "\"hatena\"");
    app.WriteBytes("velkarin.toml", text);
    try {
        LoadSettingsWithoutKeyring(app.Path() / "velkarin.toml");
        FAIL() << "accepted";
    } catch (const VelkarinError& e) {
        EXPECT_NE(std::string(e.what()).find("blog_search"), std::string::npos) << e.what();
        // "hatena" is only the beginning of an accepted value, so a choice must match in full, and
        // the message lists what would have been taken.
        EXPECT_NE(std::string(e.what()).find("\"hatena-bookmark\""), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace velkarin::test
