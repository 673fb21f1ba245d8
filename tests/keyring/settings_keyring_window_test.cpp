// The settings window (ファイル → 設定…) and 設定保存 against a real Secret Service, on Qt's offscreen
// platform: each test runs in a private D-Bus session with a GNOME Keyring of its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "fakes/fake_material_apis.h"
#include "keyring/keyring.h"
#include "platform/settings_records.h"
#include "platform/text_file.h"
#include "support/test_support.h"
#include "ui/form2.h"
#include "ui/settings_dialog.h"
#include "ui/window_test_support.h"

namespace velkarin::test {
namespace {

using ui::SettingsDialog;

const char kAccessKey[] = "pk_typed-in-the-window-0123";
const char kAppId[] = "1012345678901234567";
const char kOrigin[] = "https://myblog.example";

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        SendServicesNowhere(dir.settings);
        WriteSettingsFile(dir, dir.settings);
        answerer = std::make_unique<ModalAnswerer>();
    }
    void TearDown() override {
        answerer.reset();
        dialog.reset();
    }
    void Open() {
        dialog = std::make_unique<SettingsDialog>(File());
        dialog->show();
    }
    std::filesystem::path File() const { return dir.Path() / "velkarin.toml"; }
    template <class T>
    T* Find(const char* name) {
        return test::Find<T>(dialog.get(), name);
    }
    void Type(const char* name, const QString& text) { Find<QLineEdit>(name)->setText(text); }
    void Choose(const char* name, const QString& value) {
        auto* combo = Find<QComboBox>(name);
        combo->setCurrentIndex(combo->findData(value));
    }
    QString TestResult(const char* button) {
        const QString resultName = QString::fromUtf8(button) + "Result";
        QLabel* result = dialog->findChild<QLabel*>(resultName);
        Find<QPushButton>(button)->click();
        WaitUntil([&] { return result->text() != QStringLiteral("問い合わせています…"); });
        return result->text();
    }

    TempAppFolder dir;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<SettingsDialog> dialog;
};

TEST_F(SettingsWindowTest, AKeyTypedIsTestedThenSavedInTheKeyringAndNotInTheFile) {
    FakeRakutenOpenApi rakuten{kAppId, kAccessKey, kOrigin};
    nlohmann::json items = nlohmann::json::array();
    for (int i = 1; i <= 5; ++i) {
        items.push_back({{"itemName", "品" + std::to_string(i)},
                         {"itemPrice", 100 * i},
                         {"affiliateUrl", ""},
                         {"itemUrl", "https://item.example/" + std::to_string(i)},
                         {"mediumImageUrls", {"https://img.example/r.jpg"}},
                         {"shopName", "店"},
                         {"shopUrl", "https://shop.example/"}});
    }
    rakuten.SetItems(items);
    const std::string workFileBefore = "earlier block";
    dir.WriteBytes("rakuten.txt", workFileBefore);
    Open();
    Choose("rakuten_api", "openapi");
    Type("rakuten_openapi_address", QString::fromStdString(rakuten.Address()));
    Type("rakuten_application_id", kAppId);
    Type("rakuten_origin", kOrigin);

    Type("rakuten_access_key", "pk_wrong-key");
    const QString refused = TestResult("testRakuten");
    EXPECT_FALSE(refused.contains(QStringLiteral("件見つかりました"))) << refused.toStdString();
    EXPECT_FALSE(refused.isEmpty());
    Type("rakuten_access_key", kAccessKey);
    EXPECT_EQ(TestResult("testRakuten").toStdString(), "3 件見つかりました");
    // One request a test, and the application folder's work files are left alone.
    EXPECT_EQ(rakuten.Requests().size(), 2u);
    EXPECT_EQ(dir.ReadBytes("rakuten.txt"), workFileBefore);

    Find<QPushButton>("saveSettings")->click();
    EXPECT_TRUE(answerer->messages.empty()) << answerer->messages.front().text.toStdString();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(KeyringLookup({"rakuten_access_key", {}, {}}), std::optional<std::string>(kAccessKey));
    const std::string text = ReadFileBytes(File());
    EXPECT_EQ(text.find(kAccessKey), std::string::npos) << text;
    const Settings saved = ReadSettingsFile(File());
    EXPECT_EQ(saved.sources.rakuten_api, RakutenApi::OpenApi);
    EXPECT_EQ(saved.sources.rakuten_application_id, kAppId);
    // A run finds the key where the window put it.
    EXPECT_EQ(LoadSettings(File()).sources.rakuten_access_key, kAccessKey);
    // Opened again, the field stays empty and says the key is kept.
    Open();
    EXPECT_TRUE(Find<QLineEdit>("rakuten_access_key")->text().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>("rakuten_access_key")->placeholderText().contains(QStringLiteral("保存済み")));
}

TEST_F(SettingsWindowTest, AValueOutOfItsRangeIsRefusedNamingItsKey) {
    const std::string before = ReadFileBytes(File());
    struct Case {
        const char* field;
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"timeout_s", "0", "[http] timeout_s"},
        {"page_timeout_s", "86401", "[browser] page_timeout_s"},
        {"max_response_bytes", "十", "[http] max_response_bytes"},
        {"pause_after_browser_run_ms", "-1", "[timing] pause_after_browser_run_ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        answerer->messages.clear();
        Open();
        Type(c.field, c.text);
        Find<QPushButton>("saveSettings")->click();
        ASSERT_EQ(answerer->messages.size(), 1u);
        EXPECT_TRUE(answerer->messages[0].text.contains(QString::fromUtf8(c.key)))
            << answerer->messages[0].text.toStdString();
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(ReadFileBytes(File()), before);
    }
    // In range, the value is written.
    Open();
    Type("timeout_s", "86400");
    Find<QPushButton>("saveSettings")->click();
    EXPECT_EQ(ReadSettingsFile(File()).http.timeout_s, 86400);
}

TEST_F(SettingsWindowTest, JapanesePagesWhoseFieldsHaveNamesAndTakeTheKeyboard) {
    Open();
    auto* pages = Find<QTabWidget>("settingsPages");
    QStringList titles;
    for (int i = 0; i < pages->count(); ++i) titles << pages->tabText(i);
    EXPECT_EQ(titles, (QStringList{"素材", "広告の表示", "ブラウザ", "待ち時間", "通信", "ループ投稿"}));
    int fields = 0;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QCheckBox*>(w) &&
            !qobject_cast<QPushButton*>(w))
            continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
        ++fields;
        SCOPED_TRACE(w->objectName().toStdString());
        const auto* button = qobject_cast<QPushButton*>(w);
        EXPECT_TRUE(!w->accessibleName().isEmpty() || (button && !button->text().isEmpty()));
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
    }
    EXPECT_GT(fields, 30);
    // The secrets are typed in password fields.
    for (const char* name : {"rakuten_access_key", "amazon_client_secret", "youtube_api_key"}) {
        EXPECT_EQ(Find<QLineEdit>(name)->echoMode(), QLineEdit::Password) << name;
    }
}

TEST_F(SettingsWindowTest, SecretsOfTheFileMoveToTheKeyring) {
    Settings s = dir.settings;
    s.sources.youtube_api_key = "AIza-kept-in-the-file";
    s.sources.youtube_api = YouTubeApi::DataApi;
    WriteSettingsFile(dir, s);
    Open();
    Find<QPushButton>("moveSecrets")->click();
    ASSERT_EQ(answerer->messages.size(), 1u);
    EXPECT_TRUE(answerer->messages[0].text.contains("youtube_api_key"));
    EXPECT_EQ(ReadFileBytes(File()).find("AIza-kept-in-the-file"), std::string::npos);
    EXPECT_EQ(KeyringLookup({"youtube_api_key", {}, {}}), std::optional<std::string>("AIza-kept-in-the-file"));
    // Saving afterwards does not bring it back into the file.
    Find<QPushButton>("saveSettings")->click();
    EXPECT_EQ(ReadFileBytes(File()).find("AIza-kept-in-the-file"), std::string::npos);
    EXPECT_EQ(ReadSettingsFile(File()).sources.youtube_api, YouTubeApi::DataApi);
}

TEST_F(SettingsWindowTest, MainWindowSavesThePasswordInTheKeyringWhenTheSettingSaysSo) {
    ui::Form2 window(dir.Path());
    window.show();
    // The menu item opens the settings window.
    answerer->onDialog = [](QWidget* d) { d->close(); };
    QAction* menu = window.findChild<QAction*>("menuSettings");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(), QStringLiteral("設定…"));
    menu->trigger();
    EXPECT_EQ(answerer->dialogsSeen, 1);

    auto save = [&] {
        window.findChild<QLineEdit*>("id")->setText("alice");
        window.findChild<QLineEdit*>("pass")->setText("blog-pass-in-window");
        window.findChild<QLineEdit*>("url")->setText("https://blog.example/xmlrpc.php");
        window.findChild<QPushButton*>("Command2")->click();
        return ReadSettingsRecords(dir.Path() / "wp.csv").back();
    };
    // Off (the default): the record keeps the password as before.
    EXPECT_EQ(save().password, "blog-pass-in-window");
    Settings s = dir.settings;
    s.security.passwords_in_keyring = true;
    WriteSettingsFile(dir, s);
    const SettingsRecord record = save();
    EXPECT_EQ(record.password, "");
    EXPECT_EQ(record.loginId, "alice");
    EXPECT_EQ(KeyringLookup({"password", "https://blog.example/xmlrpc.php", "alice"}),
              std::optional<std::string>("blog-pass-in-window"));
}

}  // namespace
}  // namespace velkarin::test
