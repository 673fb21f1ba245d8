// The start window and the About box, driven through their controls' names.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "support/test_support.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/frm_about.h"
#include "window_test_support.h"

namespace velkarin::test {
namespace {

using ui::Form1;
using ui::Form2;

// The visible top-level windows of a kind.
template <class T>
std::vector<T*> Visible() {
    std::vector<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // topLevelWidgets() lists hidden windows too, hence the visibility check; the cast drops
        // windows of other classes.
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) found.push_back(t);
    }
    return found;
}

void CloseAll() {
    // Deleting one window may destroy another on the list. A QPointer turns null when its window
    // dies, and deleting null does nothing, so no window is deleted twice.
    std::vector<QPointer<QMainWindow>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<QMainWindow*>(w)) windows.emplace_back(m);
    }
    for (auto& w : windows) delete w.data();
}

class StartWindowTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }
    // Tests create their windows with plain new, so this is where the remaining ones are freed. It
    // runs before `dir` is destroyed, so the windows go before their folder.
    void TearDown() override { CloseAll(); }
    TempAppFolder dir;
};

TEST_F(StartWindowTest, ShowsOnlyTheButtonWithAnActionAndTheHelpMenu) {
    auto* start = new Form1(dir.Path());
    start->show();
    EXPECT_EQ(start->windowTitle(), "Velkarin");
    const auto buttons = start->findChildren<QPushButton*>();
    // Fatal, because buttons[0] is read next.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->objectName(), "Command1");
    EXPECT_EQ(buttons[0]->text(), "設定画面へ");
    EXPECT_EQ(start->findChild<QAction*>("menuabout")->text(), "about(&A)");
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(start->minimumSize(), start->maximumSize());
}

TEST_F(StartWindowTest, TheButtonReplacesTheStartWindowWithTheMainWindowAndCloseBringsItBack) {
    // The QPointer becomes null when the window is destroyed, which is how the wait below tells
    // unloading from mere hiding.
    QPointer<Form1> start = new Form1(dir.Path());
    start->show();
    start->findChild<QPushButton*>("Command1")->click();
    ASSERT_TRUE(WaitUntil([&] { return start.isNull(); }, 5000)) << "the start window is unloaded";
    const auto mains = Visible<Form2>();
    // Fatal, because mains[0] is used from here on.
    ASSERT_EQ(mains.size(), 1u);
    EXPECT_EQ(mains[0]->windowTitle(), "Velkarin");
    EXPECT_TRUE(Visible<Form1>().empty());

    QPointer<Form2> main = mains[0];
    main->findChild<QPushButton*>("Command6")->click();
    ASSERT_TRUE(WaitUntil([&] { return main.isNull(); }, 5000)) << "閉じる unloads the main window";
    // This must be a new start window, since the first one was destroyed above. There is no
    // further wait, so it has to be visible by the time the main window is gone.
    EXPECT_EQ(Visible<Form1>().size(), 1u);
}

TEST_F(StartWindowTest, TheAboutBoxShowsTitleVersionCopyrightAndIcon) {
    auto* start = new Form1(dir.Path());
    start->show();
    // Copies of what the box showed, taken while it is open, so the checks after trigger() do not
    // touch a box that may already be destroyed.
    struct Seen {
        QString caption, title, version, description;
        bool hasIcon = false, okIsDefault = false, modal = false;
    };
    // Each time the box is loaded afresh; Enter and Esc both close it.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        Seen seen;
        // A new answerer for each key starts dialogsSeen at 0, so the count of 1 below holds in
        // both passes.
        ModalAnswerer answerer;
        answerer.onDialog = [&](QWidget* w) {
            auto* about = qobject_cast<ui::frmAbout*>(w);
            if (!about) return qobject_cast<QDialog*>(w)->reject();
            seen.caption = about->windowTitle();
            seen.title = about->findChild<QLabel*>("lblTitle")->text();
            seen.version = about->findChild<QLabel*>("lblVersion")->text();
            seen.description = about->findChild<QLabel*>("lblDescription")->text();
            seen.hasIcon = !about->findChild<QLabel*>("picIcon")->pixmap().isNull();
            seen.okIsDefault = about->findChild<QPushButton*>("cmdOK")->isDefault();
            seen.modal = about->isModal();
            // Comes last because the key closes the box: Return presses the default button, and
            // Escape rejects a QDialog.
            QTest::keyClick(about, key);
        };
        // Returns once the box is closed, with the lambda having run inside the box's own event
        // loop; `seen` is complete from here.
        start->findChild<QAction*>("menuabout")->trigger();
        EXPECT_EQ(answerer.dialogsSeen, 1);
        EXPECT_EQ(seen.caption, "Velkarin 0.2.0のﾊﾞｰｼﾞｮﾝ情報");
        EXPECT_EQ(seen.title, "Velkarin 0.2.0");
        EXPECT_EQ(seen.version, "ﾊﾞｰｼﾞｮﾝ 0.2.3");
        EXPECT_TRUE(seen.description.contains("Copyright"));
        EXPECT_TRUE(seen.hasIcon);
        EXPECT_TRUE(seen.okIsDefault);
        EXPECT_TRUE(seen.modal);
        EXPECT_TRUE(QApplication::activeModalWidget() == nullptr) << "the box is closed";
    }
}

}  // namespace
}  // namespace velkarin::test
