// What a user meets around a post: the completion box they can read, the checks made before any
// material is gathered, 再試行 and 続きから再開 with the material in hand, the saved blogs, the keyboard
// and what a screen reader is told, on Qt's offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "driver/post_history.h"
#include "fakes/fake_server.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "support/test_support.h"
#include "ui/completion_box.h"
#include "ui/form2.h"
#include "ui/frm_about.h"
#include "ui/preview_dialog.h"
#include "ui/run_controller.h"
#include "window_test_support.h"

namespace velkarin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives a real Form2 window by its controls against an in-process blog, so each check concerns
// what a user would see and what the blog received. A test fills the fields or writes settings
// records, clicks, and waits until the expected number of boxes has come and the window is idle.
// ModalAnswerer keeps each box in messages and answers it through choose, which is also where a
// test changes the blog or the list in mid-run. The run's step texts collect in steps, the
// evidence of whether material was gathered. The completion box, the about box and the preview are
// also called directly, without the window.
class OutcomeAndAccessTest : public ::testing::Test, protected MainWindowControls<ui::Form2> {
protected:
    // Members are built in the order they are declared, so this one runs TestApplication() before
    // the folder, blog, window and box answerer below exist. Moving it further down would build
    // them first.
    struct ApplicationFirst {
        ApplicationFirst() { TestApplication(); }
    } applicationFirst_;

    // The settings must be on disk before Open(), since the window is given only the folder's
    // path. Changes go to a copy; dir.settings keeps its own values, so a test that writes the
    // file again has to call SendServicesNowhere again.
    void SetUp() override {
        Settings s = dir.settings;
        SendServicesNowhere(s);
        WriteSettingsFile(dir, s);
        blog.AddCategory("7", "日記");
    }
    // Members are destroyed in reverse order, which would take steps and boxes away while the
    // window still stood. Its step handler writes to steps, so the window goes first, here.
    void TearDown() override { window.reset(); }

    // May be called twice in one test: the new window is built from the files as they are now, and
    // the old one is destroyed on assignment. steps and boxes.messages carry over from the old
    // window.
    void Open() {
        window = std::make_unique<ui::Form2>(dir.Path());
        window->show();
        QApplication::setActiveWindow(window.get());
        // The window is the context object, so the connection ends with it and a second Open()
        // doesn't leave the old window's handler behind.
        QObject::connect(window->findChild<ui::RunController*>(), &ui::RunController::step, window.get(),
                         [this](const QString& text) { steps.push_back(text); });
    }
    void FillSingle() { FillArticle(window.get(), blog.Endpoint()); }
    // Adds to wploop.csv without emptying it, so a second call lengthens the list; a test that
    // wants a new list removes the file first. The body is made from the title: 一 gives 一の本文.
    // Needs an open window, because it also ticks Check4, which makes Command1 post the list
    // instead of the fields.
    void WriteLoop(const std::vector<std::pair<std::string, std::string>>& titleAndCategory) {
        for (const auto& [title, category] : titleAndCategory) {
            AppendSettingsRecord(dir.Path() / "wploop.csv",
                                 {"hanako", "pw", blog.Endpoint(), "B", title, category, title + "の本文", "", ""});
        }
        window->findChild<QCheckBox*>("Check4")->setChecked(true);
    }
    ui::Form2* MainWindow() const override { return window.get(); }
    // A step text that mentions RSS stands for the gathering of material. It looks at all steps
    // since the last clear, so a test about a second run empties steps before that run begins.
    bool Gathered() const {
        return std::any_of(steps.begin(), steps.end(), [](const QString& s) { return s.contains("RSS"); });
    }

    TempAppFolder dir;
    FakeXmlRpcBlog blog{"hanako", "pw"};
    std::unique_ptr<ui::Form2> window;
    ModalAnswerer boxes;
    std::vector<QString> steps;
};

// Record 2 has a category the blog lacks, so the run stops there with record 1 posted. The answer
// to the box adds 旅行 and resumes. The completion box must then speak of 2 件目 and 3 件目: counting
// afresh from the resumed part would call them 1 and 2.
TEST_F(OutcomeAndAccessTest, AResumedLoopNumbersItsLinesByTheRecordsOfTheList) {
    Open();
    WriteLoop({{"一", "日記"}, {"二", "旅行"}, {"三", "日記"}});
    boxes.choose = [&](const SeenMessage& s) -> QString {
        if (!s.buttonNames.contains("resumeButton")) return {};
        blog.AddCategory("8", "旅行");
        return "resumeButton";
    };
    Click("Command1");
    // The count alone would tell only that the second box came; Idle() also has the window
    // finished with the run before its state is read.
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() == 2 && Idle(); }));
    const auto& done = boxes.messages[1];
    EXPECT_EQ(done.text, "投稿が完了しました！");
    EXPECT_EQ(done.caption, "Velkarin");
    EXPECT_THAT(done.informative.toStdString(), HasSubstr("2 件目: <a href=\"" + blog.Base() + "/?p="));
    EXPECT_THAT(done.informative.toStdString(), HasSubstr("3 件目: <a href=\"" + blog.Base() + "/?p="));
    EXPECT_THAT(done.informative.toStdString(), Not(HasSubstr("1 件目")));
    // The material, one source a line.
    EXPECT_THAT(done.informative.toStdString(), HasSubstr("<br>楽天 なし（"));
    EXPECT_THAT(done.informative.toStdString(), Not(HasSubstr("素材: ")));
    // The status line is one line.
    EXPECT_FALSE(window->findChild<QLabel*>("statusLine")->text().contains('\n'));
}

// The first click posts both records and shows one box. The second click brings two more: the
// question whether to skip posted records, then the result, hence three in all and index 2 for the
// last.
TEST_F(OutcomeAndAccessTest, ALoopWhoseEveryRecordWasPostedGathersNothingAndSaysNothingWasPosted) {
    Open();
    WriteLoop({{"一", "日記"}, {"二", "日記"}});
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() == 1 && Idle(); }));
    steps.clear();
    // Taken once the first run has settled. An equal count after the second run shows that it sent
    // the blog nothing at all, not merely no new post.
    const auto requests = blog.Requests().size();
    boxes.choose = [](const SeenMessage& s) -> QString {
        return s.buttonNames.contains("skipPostedButton") ? "skipPostedButton" : QString();
    };
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() == 3 && Idle(); }));
    const auto& box = boxes.messages[2];
    EXPECT_THAT(box.text.toStdString(), HasSubstr("記事は投稿しませんでした"));
    EXPECT_THAT(box.text.toStdString(), HasSubstr("1 件目: 「一」"));
    EXPECT_THAT(box.text.toStdString(), HasSubstr("2 件目: 「二」"));
    EXPECT_NE(box.text, "投稿が完了しました！");
    EXPECT_FALSE(Gathered());
    EXPECT_EQ(blog.Requests().size(), requests);
}

// No waiting is needed in this test: the refusal comes before Click returns, so messages can be
// read on the next line.
TEST_F(OutcomeAndAccessTest, AnEmptyCategoryOrABadCountIsRefusedBeforeAnyRequest) {
    Open();
    FillSingle();
    Combo()->setEditText("");
    Click("Command1");
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_TRUE(boxes.messages[0].text.startsWith("カテゴリーが選ばれていません"))
        << boxes.messages[0].text.toStdString();
    // The keyboard is put where the fault is.
    EXPECT_EQ(window->focusWidget(), Combo());
    Combo()->setEditText("日記");
    // One value too large, one that is no number and one below zero; all three must be refused
    // with a text that names the field.
    for (const char* count : {"40000", "abc", "-1"}) {
        SCOPED_TRACE(count);
        Box("Text9")->setText(count);
        Click("Command1");
        EXPECT_THAT(boxes.messages.back().text.toStdString(), HasSubstr("取込数"));
        EXPECT_FALSE(window->IsRunning());
    }
    // One box for the category and one for each of the three counts, so no click gave two boxes or
    // none.
    EXPECT_EQ(boxes.messages.size(), 4u);
    EXPECT_TRUE(blog.Requests().empty());
    EXPECT_FALSE(Gathered());
    EXPECT_TRUE(steps.empty());
}

// The record's category has to reach the combo box as its current text, since the post takes it
// from there. The blog then receives the id 7 that SetUp gave 日記, which shows the name was looked
// up and not sent as it stands.
TEST_F(OutcomeAndAccessTest, LoadingARecordShowsItsCategoryForPosting) {
    AppendSettingsRecord(dir.Path() / "wp.csv",
                         {"hanako", "pw", blog.Endpoint(), "花子の日記", "題", "日記", "本文", "", "3"});
    Open();
    EXPECT_EQ(Combo()->currentText(), "");  // every new window starts without one
    Click("Command3");
    EXPECT_EQ(Combo()->currentText(), "日記");
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() == 1 && Idle(); }));
    EXPECT_EQ(boxes.messages[0].text, "投稿が完了しました！");
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_EQ(blog.Posts()[0].categoryId, "7");
}

// The first attempt fails at metaWeblog.newPost, after gathering. Choosing retryButton must go
// straight to posting, and the single post at the end shows that the failed attempt left nothing
// on the blog.
TEST_F(OutcomeAndAccessTest, RetryPostsAgainWithTheMaterialAlreadyGathered) {
    Open();
    FillSingle();
    blog.faultFor["metaWeblog.newPost"] = "一時的にだめです";
    boxes.choose = [&](const SeenMessage& s) -> QString {
        if (!s.buttonNames.contains("retryButton")) return {};
        // OK is the default, so pressing Enter on the box doesn't post again by accident.
        EXPECT_EQ(s.defaultButton, "ok");
        blog.faultFor.clear();
        // Cleared inside the answer, between the two attempts, so that what steps holds afterwards
        // belongs to the retry alone.
        steps.clear();
        return "retryButton";
    };
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() == 2 && Idle(); }));
    EXPECT_THAT(boxes.messages[0].text.toStdString(), HasSubstr("一時的にだめです"));
    EXPECT_EQ(boxes.messages[1].text, "投稿が完了しました！");
    // Without this, the next check would also pass if the retry had reported no steps whatever.
    EXPECT_FALSE(steps.empty());
    EXPECT_FALSE(Gathered());
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_TRUE(blog.Posts()[0].published);
}

// The list goes to the good blog, then a slow server, then the good blog again. Escape is pressed
// while record 2 hangs, so record 1 is already posted and record 3 not yet begun.
TEST_F(OutcomeAndAccessTest, ACancelledLoopNamesWhatItPostedAndGoesOnFromThere) {
    // Shared between the test and the server's handler, which runs on another thread, hence
    // atomic. Both are declared before the server so that they outlive it.
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    FakeServer slow;
    slow.Http().Post("/xmlrpc.php", [&](const httplib::Request&, httplib::Response& res) {
        ++calls;
        // Holds the reply until release is set, and for 300 waits of 10 ms, about three seconds,
        // at most, so a test that fails early doesn't leave the handler waiting for good.
        for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("", "text/xml");
    });
    slow.Start();
    Open();
    WriteLoop({{"一", "日記"}});
    AppendSettingsRecord(dir.Path() / "wploop.csv",
                         {"hanako", "pw", slow.Base() + "/xmlrpc.php", "B", "二", "日記", "本文", "", ""});
    AppendSettingsRecord(dir.Path() / "wploop.csv",
                         {"hanako", "pw", blog.Endpoint(), "B", "三", "日記", "三の本文", "", ""});
    boxes.choose = [&](const SeenMessage& s) -> QString {
        if (!s.buttonNames.contains("resumeButton")) return {};
        // Lets the held handler return, so the server thread isn't kept busy while the run goes
        // on.
        release = true;
        // The slow blog is put right while the box shows: its record goes to the good blog.
        std::filesystem::remove(dir.Path() / "wploop.csv");
        // WriteLoop appends, so without the removal just above the list would hold six records:
        // the three old ones, slow server included, and these three.
        WriteLoop({{"一", "日記"}, {"二", "日記"}, {"三", "日記"}});
        steps.clear();
        return "resumeButton";
    };
    Click("Command1");
    // A call on the slow server proves that the run has got to record 2; an earlier Escape could
    // cancel before record 1 was posted.
    ASSERT_TRUE(WaitUntil([&] { return calls.load() > 0; }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() >= 2 && Idle(); }));
    const auto& cancelled = boxes.messages[0];
    EXPECT_THAT(cancelled.text.toStdString(), HasSubstr("中止しました"));
    EXPECT_THAT(cancelled.text.toStdString(), HasSubstr("1 件目"));
    ASSERT_TRUE(cancelled.buttonNames.contains("resumeButton"));
    // The repost question does not come: the records from the second on were never posted.
    const auto& done = boxes.messages.back();
    EXPECT_EQ(done.text, "投稿が完了しました！");
    EXPECT_THAT(done.informative.toStdString(), HasSubstr("2 件目"));
    EXPECT_THAT(done.informative.toStdString(), HasSubstr("3 件目"));
    EXPECT_FALSE(Gathered());
    std::vector<std::string> titles;
    for (const auto& p : blog.Posts()) titles.push_back(p.title);
    // Record 1 is still in the rewritten list, yet 一 appears once: the resumed run began at record
    // 2 and kept the order.
    EXPECT_THAT(titles, ::testing::ElementsAre("一", "二", "三"));
}

// Calls ShowCompletion directly with a hand-made report, so no window or run is involved. The
// first report has an address and incomplete material; the second has an empty address and nothing
// lacking.
TEST_F(OutcomeAndAccessTest, TheCompletionBoxHasOpenAndCopyBesideADefaultOk) {
    ui::CompletionReport report;
    report.published = {{"https://blog.example.jp/entry/1", "1", 0}};
    report.material = {"動画 なし（キーワードなし）", "楽天 なし（HTTP 500）"};
    report.materialMissing = true;
    boxes.choose = [](const SeenMessage&) { return QString("copyAddressButton"); };
    ui::ShowCompletion(nullptr, report);
    ASSERT_EQ(boxes.messages.size(), 1u);
    const auto& box = boxes.messages[0];
    EXPECT_EQ(box.icon, QMessageBox::Warning);  // a ticked source gave nothing
    EXPECT_EQ(box.defaultButton, "ok");
    EXPECT_TRUE(box.buttonNames.contains("openArticleButton"));
    EXPECT_TRUE(box.informative.contains("動画 なし（キーワードなし）<br>楽天 なし（HTTP 500）"));
    EXPECT_EQ(QApplication::clipboard()->text(), "https://blog.example.jp/entry/1");

    // Nothing known of the article: no buttons to open or copy it, and no warning for the material.
    report.published = {{"", "", 0}};
    report.materialMissing = false;
    // Drops the copy answer, as the second box has no address to copy.
    boxes.choose = nullptr;
    ui::ShowCompletion(nullptr, report);
    ASSERT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[1].icon, QMessageBox::Information);
    EXPECT_FALSE(boxes.messages[1].buttonNames.contains("openArticleButton"));
}

// The post leaves its summary, with the word 素材, behind it. The fetch that follows is made to
// fail, and neither the status line nor its tooltip may still show that earlier text.
TEST_F(OutcomeAndAccessTest, ACategoryFetchNeverShowsTheSummaryOfAnEarlierPost) {
    Open();
    FillSingle();
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() == 1 && Idle(); }));
    // Set only after the post has succeeded, so that the fault meets the fetch started by
    // Command5.
    blog.faultFor["mt.getCategoryList"] = "一覧はだめです";
    Click("Command5");
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() == 2 && Idle(); }));
    auto* status = window->findChild<QLabel*>("statusLine");
    EXPECT_FALSE(status->text().contains("素材")) << status->text().toStdString();
    EXPECT_FALSE(status->toolTip().contains("素材")) << status->toolTip().toStdString();
}

// Shift_JIS has no code for U+1F338, so the settings file can't hold this title, while the blog
// can receive it. The refusal must name the character, and posting must still deliver the title
// unchanged.
TEST_F(OutcomeAndAccessTest, ATitleShiftJisLacksIsRefusedAtSaveNamingTheCharacterAndPostsFine) {
    Open();
    FillSingle();
    Box("title")->setText("\U0001F338の記事");
    Click("Command2");
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_THAT(boxes.messages[0].text.toStdString(), HasSubstr("「\U0001F338」"));
    EXPECT_THAT(boxes.messages[0].text.toStdString(), HasSubstr("設定ファイルに保存できません"));
    // The folder starts without wp.csv, so its absence shows that the refused save didn't leave an
    // empty or half-written file.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "wp.csv"));
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return boxes.messages.size() == 2 && Idle(); }));
    EXPECT_EQ(boxes.messages[1].text, "投稿が完了しました！");
    ASSERT_EQ(blog.Posts().size(), 1u);
    EXPECT_EQ(blog.Posts()[0].title, "\U0001F338の記事");
}

TEST_F(OutcomeAndAccessTest, SavedBlogsListsEveryRecordWithoutPasswordsAndLoadsTheChosenOne) {
    AppendSettingsRecord(dir.Path() / "wp.csv", {"taro", "secret-one", "https://a.example.jp/xmlrpc.php", "太郎の日記",
                                                 "題A", "日記", "本文A", "", ""});
    AppendSettingsRecord(dir.Path() / "wp.csv", {"hanako", "secret-two", "https://b.example.jp/xmlrpc.php",
                                                 "花子の日記", "題B", "", "本文B", "", ""});
    Open();
    QStringList cells;
    // Runs while the dialog is open. An ASSERT that fails in here leaves only this lambda; the
    // test goes on and then fails on cells being empty or the fields not being filled.
    boxes.onDialog = [&](QWidget* dialog) {
        auto* table = dialog->findChild<QTableWidget*>("savedBlogsTable");
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rowCount(), 2);
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
        // The first row is chosen on purpose: taro is not the last record, so loading the last one
        // regardless of the selection would be noticed.
        table->selectRow(0);
        dialog->findChild<QPushButton*>("loadBlogButton")->click();
    };
    window->findChild<QAction*>("menuBlogs")->trigger();
    // The whole list is compared, two rows of three cells, so a further column, such as one with
    // the password, would fail here.
    EXPECT_EQ(cells, (QStringList{"太郎の日記", "https://a.example.jp/xmlrpc.php", "taro", "花子の日記",
                                  "https://b.example.jp/xmlrpc.php", "hanako"}));
    EXPECT_EQ(Box("id")->text(), "taro");
    EXPECT_EQ(Box("pass")->text(), "secret-one");
    EXPECT_EQ(Box("title")->text(), "題A");
    EXPECT_EQ(Combo()->currentText(), "日記");
}

// The same two records are on disk for both windows; only load_last differs. With it off the
// fields stay empty, with it on they hold hanako, the last record and not the first.
TEST_F(OutcomeAndAccessTest, TheWindowOpensWithTheLastRecordOnlyWhenAskedTo) {
    AppendSettingsRecord(dir.Path() / "wp.csv", {"taro", "p1", "https://a.example.jp/", "A", "題A", "", "n", "", ""});
    AppendSettingsRecord(dir.Path() / "wp.csv", {"hanako", "p2", "https://b.example.jp/", "B", "題B", "", "n", "", ""});
    Open();
    EXPECT_EQ(Box("id")->text(), "");
    Settings s = dir.settings;
    SendServicesNowhere(s);
    s.window.load_last = true;
    WriteSettingsFile(dir, s);
    // The setting takes effect in a new window, so the file is written first and the window opened
    // again.
    Open();
    EXPECT_EQ(Box("id")->text(), "hanako");
    EXPECT_EQ(Box("title")->text(), "題B");
}

TEST_F(OutcomeAndAccessTest, EveryInputHasItsCaptionAsAccessibleNameAndTheKeyboardReachesEverything) {
    Open();
    // Lets the pending show and activation events be delivered, so that the focus has settled
    // before it is asked for.
    QApplication::processEvents();
    // The first field has the keyboard when the window opens.
    EXPECT_EQ(window->focusWidget(), Box("id"));
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QPlainTextEdit*>(w) &&
            !qobject_cast<QCheckBox*>(w))
            continue;
        if (qobject_cast<QComboBox*>(w->parentWidget())) continue;  // the combo box's own line edit
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr) << w->objectName().toStdString();
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
    // The exact captions, half-width katakana included: a name that is merely not empty, such as
    // an object name, would pass the loop above but not this table.
    const std::pair<const char*, const char*> named[] = {{"id", "ID"},
                                                         {"pass", "PassWord"},
                                                         {"url", "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ"},
                                                         {"Combo1", "カテゴリー"},
                                                         {"Text9", "取込数"},
                                                         {"Text2", "You Tube動画投稿用キーワード(オプション)"},
                                                         {"rakutenid", "楽天アフィリエイト："}};
    for (const auto& [box, name] : named) {
        auto* w = window->findChild<QWidget*>(box);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name), QString::fromUtf8(name)) << box;
    }
    // A label's access key moves the focus to its buddy, so a label without one, or with the wrong
    // one, would take the keyboard elsewhere.
    EXPECT_EQ(window->findChild<QLabel*>("Label11")->buddy(), Box("Text9"));
    EXPECT_EQ(window->findChild<QLabel*>("Label5")->buddy(), Combo());

    // The affiliate IDs, then Check4.
    EXPECT_EQ(Box("amazonid")->nextInFocusChain(), Box("rakutenid"));
    // nextInFocusChain() also counts hidden widgets, so a widget created or reordered between
    // these two breaks the check even if nobody can see it.
    EXPECT_EQ(Box("rakutenid")->nextInFocusChain(), window->findChild<QCheckBox*>("Check4"));

    // Buttons carry access keys; the post button's is told to a screen reader.
    for (const char* name : {"Command1", "Command2", "Command3", "Command5", "Command6", "cancelButton"})
        EXPECT_FALSE(window->findChild<QPushButton*>(name)->shortcut().isEmpty()) << name;
    // Qt takes a button's shortcut from the & in its text, and setText() overwrites the previous
    // shortcut. This text has no &, so the key tested above has to be set separately, after the
    // text.
    EXPECT_EQ(window->findChild<QPushButton*>("Command1")->text(), "ブログへ投稿");
    for (const char* name : {"menuSR", "menuSH", "menuPreview", "menuHistory", "menuBlogs"})
        EXPECT_TRUE(window->findChild<QAction*>(name)->text().contains('&')) << name;

    // Ctrl+S saves, Ctrl+Enter posts (refused here: no category yet).
    FillSingle();
    // FillSingle has filled in a category; emptying it makes Ctrl+Enter end in the refusal box, so
    // the shortcut is proved without starting a post.
    Combo()->setEditText("");
    QTest::keyClick(Box("title"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "wp.csv"));
    QTest::keyClick(window->findChild<QPlainTextEdit*>("note"), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_FALSE(boxes.messages.empty());
    EXPECT_TRUE(boxes.messages.back().text.startsWith("カテゴリーが選ばれていません"));
    // The key went to the multi-line field itself, which must not also take Return as a line
    // break.
    EXPECT_EQ(window->findChild<QPlainTextEdit*>("note")->toPlainText(), "本文");
}

TEST_F(OutcomeAndAccessTest, TheWholeFrameStaysOnTheScreen) {
    Open();
    QScreen* laptop = SmallScreen();
    ASSERT_NE(laptop, nullptr);
    // Hidden first, so that the show() further down is a fresh one, at the new place and on the
    // new screen, and the window has to correct its position then.
    window->hide();
    window->setScreen(laptop);
    // Placed with its title bar above the screen, as a saved position on another scale can be.
    window->move(laptop->availableGeometry().left() + 10, laptop->availableGeometry().top() - 20);
    window->show();
    QApplication::processEvents();
    const QRect room = laptop->availableGeometry();
    // frameGeometry() includes the title bar; geometry() alone could lie within the screen while
    // the bar was still above it.
    EXPECT_TRUE(room.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
        << "x" << window->frameGeometry().height();
}

// Each palette role gets a colour of its own, so a match shows which role was read: Mid for Line1,
// Light for Line2, then AlternateBase and Text for the preview's placeholder in place of the
// iframe.
TEST_F(OutcomeAndAccessTest, ADarkPaletteColoursTheAboutRulesAndThePreviewPlaceholder) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Mid, QColor("#303030"));
    dark.setColor(QPalette::Light, QColor("#505050"));
    QApplication::setPalette(dark);
    {
        ui::frmAbout about;
        EXPECT_EQ(about.findChild<QFrame*>("Line1")->palette().color(QPalette::Window), QColor("#303030"));
        EXPECT_EQ(about.findChild<QFrame*>("Line2")->palette().color(QPalette::Window), QColor("#505050"));
    }
    dark.setColor(QPalette::AlternateBase, QColor("#202020"));
    dark.setColor(QPalette::Text, QColor("#e0e0e0"));
    QApplication::setPalette(dark);
    Article a;
    a.args.body = "<iframe src=\"https://www.youtube.com/embed/abc\"></iframe>";
    const QString html = ui::PreviewHtml({a});
    EXPECT_TRUE(html.contains("bgcolor=\"#202020\"")) << html.toStdString();
    EXPECT_TRUE(html.contains("color=\"#e0e0e0\"")) << html.toStdString();
    // The palette belongs to the whole application, so a dark one left here would reach later
    // tests. The checks above are EXPECTs, which carry on after a failure, so this line still
    // runs.
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace velkarin::test
