// The main window at the desk: it fits a small screen, keeps the keyboard where it was across a run,
// asks before typed input is thrown away, and a loop run's status keeps the record in front.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "support/test_support.h"
#include "ui/form2.h"
#include "ui/run_controller.h"
#include "ui/window_fit.h"
#include "window_test_support.h"

namespace velkarin::test {
namespace {

using ui::Form2;

// SetUp leaves the window unmade so that a test can choose its screen first; a test calls Open()
// before it touches a control.
class FitFocusCloseTest : public ::testing::Test, protected MainWindowControls<Form2> {
protected:
    void SetUp() override {
        TestApplication();
        Settings s = dir.settings;
        SendServicesNowhere(s);
        WriteSettingsFile(dir, s);
        // Made here and not as a plain member, which would be built before TestApplication() has
        // run.
        answerer = std::make_unique<ModalAnswerer>();
    }
    void TearDown() override {
        // Both go here, ahead of the fixture's members, so the window ends while dir, whose path
        // it was given, still exists.
        answerer.reset();
        window.reset();
    }
    // Opens the window (on `screen` when given); false when it was not shown in time.
    [[nodiscard]] bool Open(QScreen* screen = nullptr) {
        window = std::make_unique<Form2>(dir.Path());
        // Screen and position are set before show(), so the window first appears on the screen
        // under test and not on the primary one.
        if (screen) {
            window->setScreen(screen);
            window->move(screen->geometry().topLeft() + QPoint(40, 13));
        }
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    // Tells MainWindowControls which window to work on. It is null until Open() has run, so the
    // inherited helpers are of use only after that.
    Form2* MainWindow() const override { return window.get(); }
    std::vector<SeenMessage>& Messages() { return answerer->messages; }

    TempAppFolder dir;
    std::unique_ptr<Form2> window;
    std::unique_ptr<ModalAnswerer> answerer;
};

TEST(ScrollAreaSizeTest, TheWholeFormWhenItFitsElseTheRoomWithItsScrollBars) {
    struct Case {
        const char* what;
        QSize room, expected;
    };
    const QSize form(700, 680);
    // With bars 15 thick, a room of 1280 by 600 is too low for 680, so the vertical bar makes the
    // width 700 + 15 = 715. A room of 705 by 600 has space for 700 across but not for 715, so the
    // horizontal bar comes too and the result is the room itself. The last case is the same the
    // other way round: 680 + 15 = 695 no longer fits into 690.
    const Case cases[] = {
        {"fits", {1900, 1000}, {700, 680}},
        {"too low: a vertical bar, which takes width", {1280, 600}, {715, 600}},
        {"too narrow: a horizontal bar, which takes height", {650, 1000}, {650, 695}},
        {"too narrow once the vertical bar is there", {705, 600}, {705, 600}},
        {"just high enough until the horizontal bar comes", {690, 690}, {690, 690}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::ScrollAreaSize(form, c.room, 15), c.expected) << c.what;
}

TEST_F(FitFocusCloseTest, OnASmallScreenTheFormScrollsInsteadOfBeingCut) {
    QScreen* laptop = SmallScreen();
    ASSERT_NE(laptop, nullptr) << "the test application has the laptop screen";
    ASSERT_TRUE(Open(laptop));
    auto* area = Find<QScrollArea>("formScrollArea");
    QWidget* client = area->widget();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(window->screen(), laptop);
    // frameGeometry() counts the title bar and borders, which geometry() leaves out; comparing the
    // inner size alone would pass a window whose frame hangs over the edge.
    EXPECT_TRUE(laptop->availableGeometry().contains(window->frameGeometry()))
        << "window " << window->frameGeometry().height() << " high on a screen of "
        << laptop->availableGeometry().height();
    EXPECT_LT(area->viewport()->height(), client->height());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // The bottom row of buttons is reached by scrolling.
    auto* close = Find<QPushButton>("Command6");
    area->ensureWidgetVisible(close);
    // The last pixel of a button lies at width - 1 and height - 1: one 80 wide ends at column 79,
    // and column 80 is already outside it. Mapped into the viewport, that corner shows whether the
    // whole lower right end is in sight.
    const QPoint bottomRight = close->mapTo(area->viewport(), QPoint(close->width() - 1, close->height() - 1));
    EXPECT_TRUE(area->viewport()->rect().contains(bottomRight));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window keeps a fixed size";
}

TEST_F(FitFocusCloseTest, OnALargeScreenTheWholeFormShowsWithoutScrollBars) {
    ASSERT_TRUE(Open());
    auto* area = Find<QScrollArea>("formScrollArea");
    // Equal sizes mean that nothing is cut off and that no empty margin is left around the form
    // either.
    EXPECT_EQ(area->viewport()->size(), area->widget()->size());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
}

TEST_F(FitFocusCloseTest, AfterARunTheKeyboardIsBackWhereItWas) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("7", "日記");
    ASSERT_TRUE(Open());
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks need the window active first. The window's own focusWidget() works without
    // that, which is why both are used below.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    FillBlog(blog.Endpoint());
    Box("title")->setText("春");
    Find<QComboBox>("Combo1")->setEditText("日記");
    Box("title")->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Box("title"));
    Find<QPushButton>("Command1")->click();
    // click() has only started the run; its end reaches the window through the event loop, which
    // WaitUntil turns, so this check falls into the locked time.
    EXPECT_NE(window->focusWidget(), Box("title")) << "the locked box cannot keep the focus during the run";
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "投稿が完了しました！");
    // The window's own focus: the keyboard goes there as the window is active again after the message.
    EXPECT_EQ(window->focusWidget(), Box("title"));
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == Box("title"); }, 2000));
}

TEST_F(FitFocusCloseTest, ClosingAsksBeforeTypedInputIsThrownAway) {
    ASSERT_TRUE(Open());
    // Nothing typed: closes without a question.
    {
        // A second window, so that the fixture's own stays open for the rest of the test. The
        // QPointer becomes null if close() already deleted the window, and deleting null does
        // nothing, so the delete below fits both cases.
        QPointer<Form2> w = new Form2(dir.Path());
        w->show();
        EXPECT_TRUE(w->close());
        EXPECT_TRUE(Messages().empty());
        delete w.data();
    }
    Box("title")->setText("春の京都");
    Find<QPlainTextEdit>("note")->setPlainText("書きかけの本文");

    // Cancel (the default answer here rejects the box): the window stays, with the input.
    bool returned = false;
    // Tells a close that went through from one that was refused: the flag stays false after Cancel
    // and turns true after Save.
    QObject::connect(window.get(), &Form2::returnToStart, [&] { returned = true; });
    answerer->answer = QMessageBox::Cancel;
    Find<QPushButton>("Command6")->click();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].text.startsWith("保存されていない変更があります")) << Messages()[0].text.toStdString();
    EXPECT_EQ(Messages()[0].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(returned);
    EXPECT_EQ(Box("title")->text(), "春の京都");

    // The close box asks too.
    EXPECT_FALSE(window->close());
    // The answer is still Cancel, so the count goes from 1 to 2 and the window stays open for the
    // Save step.
    EXPECT_EQ(Messages().size(), 2u);

    // Save: the record goes to wp.csv and the window closes.
    answerer->answer = QMessageBox::Save;
    Find<QPushButton>("Command6")->click();
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(returned);
    const auto records = ReadSettingsRecords(dir.Path() / "wp.csv");
    // Exactly one record also shows that the two cancelled closes wrote nothing.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].articleTitle, "春の京都");
    EXPECT_EQ(records[0].body, "書きかけの本文");
}

TEST_F(FitFocusCloseTest, SavedOrLoadedInputClosesWithoutAQuestionAndDiscardCloses) {
    ASSERT_TRUE(Open());
    Box("id")->setText("hanako");
    Find<QPushButton>("Command2")->click();  // 設定保存
    // Drops whatever the save itself reported, so that the next check counts only what close()
    // asks.
    Messages().clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(Messages().empty());

    // The fixture owns the window, so close() has only hidden it and the same object can be shown
    // again, with its input still in place.
    window->show();
    Find<QPushButton>("Command3")->click();  // 設定読込み
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(window->close()) << "loaded input is kept in the file";

    window->show();
    // One changed box after the load makes the input unsaved again, so the question is back and
    // Discard answers it.
    Box("pass")->setText("typed");
    answerer->answer = QMessageBox::Discard;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(FitFocusCloseTest, ALoopRunKeepsTheRecordInFrontOfEveryStep) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("7", "日記");
    for (const char* title : {"一件目", "二件目"}) {
        AppendSettingsRecord(dir.Path() / "wploop.csv",
                             {"hanako", "pw", blog.Endpoint(), "ブログ", title, "日記", "本文", "", ""});
    }
    ASSERT_TRUE(Open());
    Find<QCheckBox>("Check4")->setChecked(true);
    std::vector<QString> seen;
    auto* run = window->findChild<ui::RunController*>();
    ASSERT_NE(run, nullptr);
    // Connected after the window's own handlers, so the status line already shows each change.
    bool recordSeen = false;
    // Qt calls the slots of a signal in the order they were connected. The flag leaves out steps
    // that come before the first record, when the status line has no record to show yet.
    QObject::connect(run, &ui::RunController::record, window.get(), [&] { recordSeen = true; });
    QObject::connect(run, &ui::RunController::step, window.get(), [&] {
        if (recordSeen) seen.push_back(Find<QLabel>("statusLine")->text());
    });
    Find<QPushButton>("Command1")->click();
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "投稿が完了しました！");
    // Without this check a run that gave no steps would pass the loop below untested.
    ASSERT_FALSE(seen.empty());
    int second = 0;
    for (const QString& text : seen) {
        EXPECT_TRUE(text.startsWith("ブログリスト 1 / 2 件目: ") || text.startsWith("ブログリスト 2 / 2 件目: "))
            << text.toStdString();
        // Counts the steps shown under record 2, so a front part stuck at record 1 is noticed
        // although its text would pass the check above.
        second += text.startsWith("ブログリスト 2 / 2 件目: ") ? 1 : 0;
    }
    EXPECT_GT(second, 0);
    EXPECT_TRUE(seen.front().startsWith("ブログリスト 1 / 2 件目: ")) << seen.front().toStdString();
    EXPECT_TRUE(seen.front().contains("mt.getCategoryList")) << "the step follows the record";
    // The status line says the run is done; its summary is in the completion box.
    EXPECT_TRUE(Find<QLabel>("statusLine")->text().startsWith("投稿が完了しました！"))
        << Find<QLabel>("statusLine")->text().toStdString();
}

}  // namespace
}  // namespace velkarin::test
