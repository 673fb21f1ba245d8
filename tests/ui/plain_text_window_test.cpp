// Every window's labels show what they are given as written: services' and servers' words never
// become markup, a link or an image there.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "fakes/fake_material_apis.h"
#include "platform/settings_records.h"
#include "support/test_support.h"
#include "ui/form2.h"
#include "ui/frm_about.h"
#include "ui/history_dialog.h"
#include "ui/saved_blogs_dialog.h"
#include "ui/schedule_dialog.h"
#include "ui/settings_dialog.h"
#include "window_test_support.h"

namespace velkarin::test {
namespace {

// The labels of `root` that would read their text as markup when it looks like some.
std::vector<std::string> LabelsReadingMarkup(QWidget* root) {
    std::vector<std::string> found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // AutoText is QLabel's default, where Qt guesses from the text whether it is rich. A label
        // left on it is reported whatever it says now, because a later text could look like
        // markup.
        if (label->textFormat() == Qt::AutoText)
            found.push_back(label->objectName().toStdString() + " \"" + label->text().toStdString() + "\"");
    }
    return found;
}

TEST(PlainTextWindowTest, NoWindowReadsALabelAsMarkup) {
    TestApplication();
    TempAppFolder dir;
    SendServicesNowhere(dir.settings);
    WriteSettingsFile(dir, dir.settings);
    // Declared ahead of the loop so that it outlives the schedule dialog, whose factory captures
    // it by reference.
    const FixedClock clock(1'800'000'000);
    // Holds a factory instead of a widget, so each window is built in its own turn of the loop and
    // destroyed before the next one.
    struct Window {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const std::vector<Window> windows = {
        {"main window", [&] { return std::make_unique<ui::Form2>(dir.Path()); }},
        {"settings", [&] { return std::make_unique<ui::SettingsDialog>(dir.Path() / "velkarin.toml"); }},
        {"history", [&] { return std::make_unique<ui::HistoryDialog>(dir.Path() / "history.csv"); }},
        {"schedule", [&] { return std::make_unique<ui::ScheduleDialog>(clock); }},
        {"saved blogs", [&] { return std::make_unique<ui::SavedBlogsDialog>(std::vector<SettingsRecord>(1)); }},
        {"about", [&] { return std::make_unique<ui::frmAbout>(); }},
    };
    qsizetype labels = 0;
    for (const Window& w : windows) {
        // Adds the window's name to a failure, which would otherwise name only the label.
        SCOPED_TRACE(w.name);
        std::unique_ptr<QWidget> window = w.make();
        labels += window->findChildren<QLabel*>().size();
        EXPECT_EQ(LabelsReadingMarkup(window.get()), std::vector<std::string>());
    }
    // Guards against an empty pass: if findChildren found no labels, every comparison above would
    // still succeed.
    EXPECT_GT(labels, 20);
}

// A connection test whose service answers with markup: the result shows the markup's characters,
// and loads nothing (an "image" of /dev/zero once grew the window until the system killed it).
TEST(PlainTextWindowTest, AConnectionTestShowsTheServicesAnswerAsWritten) {
    TestApplication();
    TempAppFolder dir;
    SendServicesNowhere(dir.settings);
    WriteSettingsFile(dir, dir.settings);
    // Built with the same application id, access key and origin that are typed into the dialog
    // below.
    FakeRakutenOpenApi rakuten{"1012345678901234567", "pk_key", "https://myblog.example"};
    const std::string markup = R"(x<img src="file:///dev/zero"><h1>当選</h1>)";
    // dump() escapes the quotes inside the markup; parsing the JSON gives the same characters
    // back, so the label can be compared with `markup` itself. The answer has to be set before the
    // button is clicked.
    rakuten.Force(ForcedAnswer{400, nlohmann::json{{"error", "wrong"}, {"error_description", markup}}.dump()});
    // Polls until the test ends, so a message box raised on the way is answered and cannot block
    // it.
    ModalAnswerer answerer;
    ui::SettingsDialog dialog(dir.Path() / "velkarin.toml");
    dialog.show();
    auto* api = dialog.findChild<QComboBox*>("rakuten_api");
    ASSERT_NE(api, nullptr);
    // Chooses the entry by its data, not its visible text. findData gives -1 for an unknown value,
    // which would leave the box with no selection.
    api->setCurrentIndex(api->findData(QStringLiteral("openapi")));
    // Points the dialog at the fake, so the test's question goes there.
    dialog.findChild<QLineEdit*>("rakuten_openapi_address")->setText(QString::fromStdString(rakuten.Address()));
    dialog.findChild<QLineEdit*>("rakuten_application_id")->setText(QStringLiteral("1012345678901234567"));
    dialog.findChild<QLineEdit*>("rakuten_origin")->setText(QStringLiteral("https://myblog.example"));
    dialog.findChild<QLineEdit*>("rakuten_access_key")->setText(QStringLiteral("pk_key"));
    auto* result = dialog.findChild<QLabel*>("testRakutenResult");
    ASSERT_NE(result, nullptr);
    dialog.findChild<QPushButton*>("testRakuten")->click();
    // Holds as soon as the label differs from the waiting text, so it relies on click() having set
    // that text before it returns; an older text would end the wait at once.
    ASSERT_TRUE(WaitUntil([&] { return result->text() != QStringLiteral("問い合わせています…"); }));
    EXPECT_TRUE(result->text().contains(QString::fromStdString(markup))) << result->text().toStdString();
    EXPECT_EQ(result->textFormat(), Qt::PlainText);
    // A second check by size: the answer drawn as plain text needs only a few lines, while a
    // rendered image could make the label far taller.
    EXPECT_LT(result->sizeHint().height(), 400);
}

}  // namespace
}  // namespace velkarin::test
