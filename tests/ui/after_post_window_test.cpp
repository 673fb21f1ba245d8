// The window's part in an article's life after posting: ファイル → 下書きとして投稿 and 予約投稿…, and
// the history window's 更新 and 削除, on Qt's offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <fstream>

#include "driver/post_history.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "support/test_support.h"
#include "ui/form2.h"
#include "ui/schedule_dialog.h"
#include "window_test_support.h"

namespace velkarin::test {
namespace {

using ::testing::HasSubstr;

class AfterPostWindowTest : public ::testing::Test, protected MainWindowControls<ui::Form2> {
protected:
    struct ApplicationFirst {
        ApplicationFirst() { TestApplication(); }
    } applicationFirst_;
    void SetUp() override {
        Settings s = dir.settings;
        SendServicesNowhere(s);
        // A "browser" that leaves a mark when anything starts it.
        const auto fakeBrowser = dir.Path() / "fake-browser.sh";
        std::ofstream(fakeBrowser) << "#!/bin/sh\ntouch '" << (dir.Path() / "browser-started").string()
                                   << "'\nexit 1\n";
        std::filesystem::permissions(fakeBrowser, std::filesystem::perms::owner_all);
        s.browser.chromedriver = fakeBrowser.string();
        s.browser.chromium = fakeBrowser.string();
        WriteSettingsFile(dir, s);
        blog.AddCategory("7", "日記");
        window = std::make_unique<ui::Form2>(dir.Path());
        window->show();
        FillArticle(window.get(), blog.Endpoint());
    }
    void TearDown() override { window.reset(); }

    ui::Form2* MainWindow() const override { return window.get(); }
    // Waits for the run and its closing message; false when they did not come in time.
    [[nodiscard]] bool WaitForMessages(std::size_t count) {
        return WaitUntil([&] { return answerer.messages.size() >= count && Idle(); });
    }

    TempAppFolder dir;
    FakeXmlRpcBlog blog{"hanako", "pw"};
    std::unique_ptr<ui::Form2> window;
    ModalAnswerer answerer;
};

TEST_F(AfterPostWindowTest, DraftAndScheduledPostsFromTheMenu) {
    Trigger("menuDraft");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(answerer.messages[0].text, "下書きとして保存しました");
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_FALSE(blog.Posts()[0].published);
    EXPECT_EQ(blog.Posts()[0].categoryId, "7");

    // The picker: first a time already past (refused, the dialog stays), then two days ahead.
    int dialogs = 0;
    QString refusal;
    answerer.onDialog = [&](QWidget* w) {
        auto* dialog = qobject_cast<ui::ScheduleDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        ++dialogs;
        auto* time = dialog->findChild<QDateTimeEdit*>("scheduleTime");
        time->setDateTime(QDateTime::currentDateTime().addDays(-1));
        // The refusal is a message box of its own, answered here: the answerer is busy with the dialog.
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refusal = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible());
        time->setDateTime(QDateTime::currentDateTime().addDays(2));
        dialog->accept();
    };
    Box("title")->setText("秋の京都");
    Trigger("menuSchedule");
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(dialogs, 1);
    EXPECT_THAT(refusal.toStdString(), HasSubstr("過去の時刻です"));
    EXPECT_THAT(answerer.messages[1].text.toStdString(), HasSubstr("予約投稿しました（公開: "));
    ASSERT_EQ(blog.Posts().size(), 2u);
    EXPECT_TRUE(blog.Posts()[1].published);
    const auto requests = blog.Requests();
    bool dated = false;
    for (const auto& r : requests) dated = dated || r.body.find("date_created_gmt") != std::string::npos;
    EXPECT_TRUE(dated);
}

// Less than five minutes ahead the blog would publish at once: the picker says so and stays open.
TEST(ScheduleDialogTest, ATimeLessThanFiveMinutesAheadIsRefusedInAMessage) {
    const std::int64_t later = NowSeconds() / 60 * 60 + 30 * 24 * 60 * 60;
    FixedClock clock(later);
    TestApplication();
    ui::ScheduleDialog dialog(clock);
    auto* time = dialog.findChild<QDateTimeEdit*>("scheduleTime");
    QString refusal;
    const auto answerRefusal = [&] {
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refusal = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
    };
    time->setDateTime(QDateTime::fromSecsSinceEpoch(later + 4 * 60));
    answerRefusal();
    dialog.accept();
    EXPECT_THAT(refusal.toStdString(), HasSubstr("5 分以上先の日時を指定してください"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    refusal.clear();
    time->setDateTime(QDateTime::fromSecsSinceEpoch(later + 5 * 60));
    dialog.accept();
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The time offered first is an hour after the clock's now, whatever the machine's clock says.
TEST(ScheduleDialogTest, TheTimeOfferedComesFromTheClock) {
    const std::int64_t later = NowSeconds() / 60 * 60 + 30 * 24 * 60 * 60;
    FixedClock clock(later);
    TestApplication();
    ui::ScheduleDialog dialog(clock);
    EXPECT_EQ(dialog.PublishAt(), later + 60 * 60);
}

TEST_F(AfterPostWindowTest, ADraftToABrowserBlogIsRefusedBeforeAnyBrowserStarts) {
    Box("url")->setText("https://example.blog.fc2.com/");
    Trigger("menuDraft");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_THAT(answerer.messages[0].text.toStdString(), HasSubstr("下書きに対応していません"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "browser-started"));
}

TEST_F(AfterPostWindowTest, TheHistoryWindowUpdatesAndDeletesTheChosenArticle) {
    Click("Command1");
    ASSERT_TRUE(WaitForMessages(1));
    ASSERT_EQ(blog.Posts().size(), 1u);

    Box("title")->setText("春の京都（訂正）");
    Note()->setPlainText("直した本文");
    Trigger("menuHistory");
    auto* dialog = window->findChild<QDialog*>("historyDialog");
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>("historyTable");
    ASSERT_EQ(table->rowCount(), 1);
    table->selectRow(0);
    dialog->findChild<QPushButton*>("updateButton")->click();
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_THAT(answerer.messages[1].text.toStdString(), HasSubstr("更新しました: " + blog.Endpoint()));
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_EQ(blog.Posts()[0].edits, 1);
    EXPECT_EQ(blog.Posts()[0].title, "春の京都（訂正）");
    EXPECT_EQ(blog.Posts()[0].description, "直した本文");
    ASSERT_EQ(table->rowCount(), 2);  // the history was read again: the update is its newest row
    EXPECT_EQ(table->item(0, 1)->text(), "更新済み");

    // 削除 asks first: No leaves the article; Yes moves it to the trash.
    table->selectRow(1);
    answerer.answer = QMessageBox::No;
    dialog->findChild<QPushButton*>("deleteButton")->click();
    ASSERT_TRUE(WaitUntil([&] { return answerer.messages.size() >= 3; }));
    EXPECT_THAT(answerer.messages[2].text.toStdString(), HasSubstr("削除します"));
    EXPECT_FALSE(blog.Posts()[0].trashed);
    answerer.answer = QMessageBox::Yes;
    table->selectRow(1);
    dialog->findChild<QPushButton*>("deleteButton")->click();
    ASSERT_TRUE(WaitForMessages(5));
    EXPECT_THAT(answerer.messages[4].text.toStdString(), HasSubstr("削除しました: " + blog.Endpoint()));
    EXPECT_TRUE(blog.Posts()[0].trashed);
    EXPECT_EQ(table->item(0, 1)->text(), "削除済み");
}

// The main window's password was typed for the blog its URL field names: a chosen row of another
// blog that shares the title fails for want of its own password and is sent nothing.
TEST_F(AfterPostWindowTest, TheWindowsPasswordGoesOnlyToTheBlogItsUrlFieldNames) {
    Click("Command1");
    ASSERT_TRUE(WaitForMessages(1));
    ASSERT_EQ(blog.Posts().size(), 1u);
    FakeXmlRpcBlog other{"hanako", "other-pw"};
    HistoryEntry row;
    row.time = NowSeconds();
    row.blogUrl = other.Endpoint();
    row.blogKind = "xmlrpc";
    row.title = Box("title")->text().toStdString();
    row.outcome = kOutcomePosted;
    row.postId = "1";
    row.loginId = "hanako";
    PostHistory(dir.Path() / work_files::kPostHistory).Add(row);

    Trigger("menuHistory");
    auto* dialog = window->findChild<QDialog*>("historyDialog");
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>("historyTable");
    ASSERT_EQ(table->rowCount(), 2);
    table->selectAll();
    dialog->findChild<QPushButton*>("updateButton")->click();
    ASSERT_TRUE(WaitForMessages(2));
    const std::string said = answerer.messages[1].text.toStdString();
    EXPECT_THAT(said, HasSubstr("更新しました: " + blog.Endpoint()));
    EXPECT_THAT(said, HasSubstr("失敗: " + other.Endpoint() + ": パスワードがありません"));
    EXPECT_EQ(blog.Posts()[0].edits, 1);
    EXPECT_TRUE(other.Requests().empty());
}

}  // namespace
}  // namespace velkarin::test
