// The main window driven through its controls' names on Qt's offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fakes/fake_server.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "platform/text_file.h"
#include "support/test_support.h"
#include "ui/form2.h"
#include "ui/loop_report_dialog.h"
#include "ui/run_controller.h"
#include "window_test_support.h"

namespace velkarin::test {
namespace {

using ::testing::HasSubstr;
using ui::Form2;

// In the order of a settings record's first six fields, so that index i fits the saved and typed
// arrays of the tests below.
const char* const kRecordBoxes[] = {"id", "pass", "url", "bname", "title", "catego"};
// The controls a run must disable and give back afterwards. cancelButton is left out because it
// does the reverse: it is enabled during a run and disabled otherwise.
const char* const kLockedWhileRunning[] = {
    "id",       "pass",      "url",    "bname",  "title",  "Combo1",   "note",     "Text8",    "Text9",   "Text2",
    "amazonid", "rakutenid", "Check1", "Check3", "Check4", "Command1", "Command2", "Command3", "Command5"};

// Unlike a fixture that opens its window on request, this one shows it in SetUp. A test that needs
// other settings writes the file again and replaces the window.
class MainWindowTest : public ::testing::Test, protected MainWindowControls<Form2> {
protected:
    void SetUp() override {
        TestApplication();
        // Every source points at a closed loopback port so it fails at once; no pause waits.
        Settings s = dir.settings;
        // Done before the window is built, because the window takes settings such as the loop's
        // keep_going from the file when it is made.
        SendServicesNowhere(s);
        WriteSettingsFile(dir, s);
        window = std::make_unique<Form2>(dir.Path());
        window->show();
        answerer = std::make_unique<ModalAnswerer>();
    }

    void TearDown() override {
        // The order matches the reverse of their making in SetUp, and both are gone before dir is
        // destroyed.
        answerer.reset();
        window.reset();
    }

    std::vector<SeenMessage>& Messages() { return answerer->messages; }

    // Read anew by the inherited helpers, so they follow along when a test puts another window in
    // place of the first.
    Form2* MainWindow() const override { return window.get(); }

    TempAppFolder dir;
    std::unique_ptr<Form2> window;
    // Closes every message box the window shows, so a test never waits for a person.
    std::unique_ptr<ModalAnswerer> answerer;
};

TEST_F(MainWindowTest, FreshWindowShowsEmptyInputsAndTheBodyPlaceholder) {
    EXPECT_EQ(window->windowTitle(), "Velkarin");
    for (const char* name :
         {"id", "pass", "url", "bname", "title", "catego", "Text8", "Text9", "Text2", "amazonid", "rakutenid"}) {
        EXPECT_TRUE(Box(name)->text().isEmpty()) << name;
    }
    // The word is real content of the box and not a Qt placeholder, which toPlainText() would
    // leave out.
    EXPECT_EQ(Note()->toPlainText(), "note");
    EXPECT_EQ(Combo()->count(), 0);
    EXPECT_TRUE(Combo()->currentText().isEmpty());
    EXPECT_TRUE(Combo()->isEditable());
    for (const char* name : {"Check1", "Check3", "Check4"}) EXPECT_FALSE(Find<QCheckBox>(name)->isChecked()) << name;
    EXPECT_EQ(Box("pass")->echoMode(), QLineEdit::Password);
    // The hidden box still takes part in saving and loading; the category the user sees and types
    // is in Combo1.
    EXPECT_FALSE(Box("catego")->isVisible());
    EXPECT_EQ(window->findChild<QWidget*>("Check2"), nullptr);
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window has a fixed size";
    EXPECT_EQ(Find<QPushButton>("Command1")->text(), "ブログへ投稿");
    EXPECT_EQ(Find<QLabel>("Label6")->text(), "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ");
    EXPECT_EQ(Find<QLabel>("Label9")->text(), "You Tube動画投稿用キーワード\n(オプション)");
    EXPECT_TRUE(Find<QAction>("menuSR")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("cancelButton")->isEnabled());
}

TEST_F(MainWindowTest, CaptionsUseTheJapaneseGothicFace) {
    QLabel* label = Find<QLabel>("Label7");
    // font() gives the family that was asked for, while QFontInfo gives the one really used. The
    // last check therefore needs IPAGothic to be installed where the test runs and ＭＳゴシック to
    // resolve to it.
    EXPECT_EQ(label->font().family(), "ＭＳゴシック");
    EXPECT_EQ(label->font().pointSize(), 9);
    EXPECT_EQ(QFontInfo(label->font()).family(), "IPAGothic");
    EXPECT_EQ(Box("url")->font().pointSize(), 9);
}

// Row by row, the two affiliate IDs read as one pair before Check4.
TEST_F(MainWindowTest, TabGoesFromTopToBottom) {
    // Twenty stops. Tab passes over disabled controls, so cancelButton and the keepGoing box, both
    // disabled in an idle window without the loop, have no place in the list.
    const std::vector<std::string> expected = {
        "id",     "pass",   "url",   "bname",    "title",     "Combo1", "Command5", "note",     "Text8",    "Text9",
        "Check1", "Check3", "Text2", "amazonid", "rakutenid", "Check4", "Command1", "Command3", "Command2", "Command6"};
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Box("id")->setFocus();
    std::vector<std::string> seen;
    // Each round notes the control that has the focus and then presses Tab, so the first entry is
    // id itself and the last key press goes unrecorded.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // A composite control (the combo's line edit) answers for its named parent.
        while (focus->objectName().isEmpty() && focus->parentWidget()) focus = focus->parentWidget();
        seen.push_back(focus->objectName().toStdString());
        // The key goes to the widget that really has the focus, not to the named parent found
        // above. It also has to leave the note box: if Tab typed a tab character there, the rest
        // of the list would read note.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(MainWindowTest, SaveThenLoadRestoresTheNineFieldsButNotTheCategoryDropDown) {
    const QString saved[] = {"hanako",     "ぱすわーど", "https://blog.example.jp/xmlrpc.php",
                             "花子の日記", "春の京都",   "旅行"};
    for (int i = 0; i < 6; ++i) Box(kRecordBoxes[i])->setText(saved[i]);
    // The empty line in the middle checks that two line breaks in a row are both kept.
    Note()->setPlainText("一行目\n二行目\n\n四行目");
    Box("Text8")->setText("京都 桜");
    Box("Text9")->setText("5");
    Box("Text2")->setText("動画の言葉");
    // Set to something other than the hidden catego box, so that the saved line shows which of the
    // two is written: it holds 旅行.
    Combo()->setEditText("選んだカテゴリ");
    Click("Command2");

    const auto lines = dir.ReadLines("wp.csv");
    ASSERT_EQ(lines.size(), 1u);
    // Line breaks in the body become &vbcrlf&, so a record stays on one line of the file; the
    // empty line shows as two markers in a row. The line ends with Text9: neither Text2 nor the
    // combo's text is in it.
    EXPECT_EQ(lines[0],
              "hanako,ぱすわーど,https://blog.example.jp/xmlrpc.php,花子の日記,春の京都,旅行,"
              "一行目&vbcrlf&二行目&vbcrlf&&vbcrlf&四行目,京都 桜,5");

    // Every box is changed first, so that a field the load forgets is found with the wrong text.
    for (const char* name : kRecordBoxes) Box(name)->setText("changed");
    Note()->setPlainText("changed");
    Box("Text8")->setText("changed");
    Box("Text9")->setText("9");
    Box("Text2")->setText("kept");
    Combo()->addItem("一覧の項目");
    Combo()->setEditText("後のカテゴリ");
    Click("Command3");

    for (int i = 0; i < 6; ++i) EXPECT_EQ(Box(kRecordBoxes[i])->text(), saved[i]) << kRecordBoxes[i];
    EXPECT_EQ(Note()->toPlainText(), "一行目\n二行目\n\n四行目");
    // The edit box holds plain line feeds, while Snapshot(), which a run works from, gives CR LF
    // pairs.
    EXPECT_EQ(window->Snapshot().note, "一行目\r\n二行目\r\n\r\n四行目");
    EXPECT_EQ(Box("Text8")->text(), "京都 桜");
    EXPECT_EQ(Box("Text9")->text(), "5");
    // Fields that are not in the record keep what was typed after the save, and the load adds
    // nothing to the drop-down's list.
    EXPECT_EQ(Box("Text2")->text(), "kept");
    EXPECT_EQ(Combo()->currentText(), "後のカテゴリ");
    EXPECT_EQ(Combo()->count(), 1);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainWindowTest, CommasQuotesAndCharactersShiftJisLacksComeBackAsTyped) {
    // Strong passwords and titles hold commas and quotes; a body may hold an emoji.
    QString typed[6];
    // For i = 3 the text is a,"b",c 3, so the separator and the quote sign of the file format both
    // occur inside a value, and the number tells the boxes apart.
    for (int i = 0; i < 6; ++i) {
        typed[i] = QStringLiteral("a,\"b\",c %1").arg(i);
        Box(kRecordBoxes[i])->setText(typed[i]);
    }
    const QString body = QStringLiteral("本文, \"引用\"\n\U0001F338 の花");
    Note()->setPlainText(body);
    Box("Text8")->setText("鍵, \"語\"");
    Box("Text9")->setText("5");
    Click("Command2");
    // A second record behind the first shows that the odd characters do not run over into the next
    // one.
    Box("id")->setText("later,\"record\"");
    Click("Command2");
    ASSERT_TRUE(Messages().empty()) << Messages()[0].text.toStdString();

    // The first record is loaded back alone from a file that holds just it.
    const auto records = ReadSettingsRecords(dir.Path() / "wp.csv");
    // Two records and not more: the commas and the line break of the first were not taken for the
    // ends of fields or records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].loginId, "later,\"record\"");
    // Loading leaves the last record of a file in the window, so the first can be checked only in
    // a file where it stands alone.
    std::filesystem::remove(dir.Path() / "wp.csv");
    AppendSettingsRecord(dir.Path() / "wp.csv", records[0]);
    for (const char* name : kRecordBoxes) Box(name)->setText("changed");
    Note()->setPlainText("changed");
    Box("Text8")->setText("changed");
    Click("Command3");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Box(kRecordBoxes[i])->text(), typed[i]) << kRecordBoxes[i];
    EXPECT_EQ(Note()->toPlainText(), body);
    EXPECT_EQ(Box("Text8")->text(), "鍵, \"語\"");
    EXPECT_EQ(Box("Text9")->text(), "5");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainWindowTest, CategoryNamesShiftJisCannotHoldAreOfferedAsTheBlogHasThem) {
    FakeXmlRpcBlog blog("hanako", "pw");
    // These four bytes are the UTF-8 form of U+20BB7. It lies outside the first 65536 code points,
    // so Qt stores it as two UTF-16 units, and a conversion that handles single units would break
    // it.
    blog.AddCategory("1", "\xF0\xA0\xAE\xB7野家");  // 𠮷野家
    FillBlog(blog.Endpoint(), "pw");
    Click("Command5");
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Combo()->count(), 1);
    EXPECT_EQ(Combo()->itemText(0), QStringLiteral("\U00020BB7野家"));
}

TEST_F(MainWindowTest, TheSaveMenuItemAppendsLikeTheButton) {
    Box("id")->setText("one");
    Click("Command2");
    Box("id")->setText("two");
    // The menu item must add a line and not write the file anew: the line saved by the button is
    // still first afterwards.
    Find<QAction>("menuSH")->trigger();
    const auto lines = dir.ReadLines("wp.csv");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 4), "one,");
    EXPECT_EQ(lines[1].substr(0, 4), "two,");
}

TEST_F(MainWindowTest, LoadingThreeRecordsLeavesTheThird) {
    for (const char* id : {"first", "second", "third"}) {
        AppendSettingsRecord(dir.Path() / "wp.csv", {id, "pw", std::string("https://") + id + ".example.jp/", "ブログ",
                                                     "記事", "カテ", std::string(id) + "\r\n本文", "鍵", "3"});
    }
    Click("Command3");
    // The records are applied so that the last one wins, with nothing left over from the first
    // two.
    EXPECT_EQ(Box("id")->text(), "third");
    EXPECT_EQ(Box("url")->text(), "https://third.example.jp/");
    EXPECT_EQ(Note()->toPlainText(), "third\n本文");
}

TEST_F(MainWindowTest, AFileThatFailsToReadIsNamedAndChangesNothing) {
    struct Case {
        const char* what;
        const char* content;  // nullptr: no wp.csv at all
    };
    // The second file starts with a complete record of nine fields. If records were shown as they
    // are read, id would hold "a" when the short one fails; the file has to be read to its end
    // before a box changes.
    const Case cases[] = {
        {"missing file", nullptr},
        {"record cut short after a good one", "a,b,c,d,e,f,g,h,i\r\nx,y,z\r\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.Path() / "wp.csv");
        if (c.content) dir.WriteBytes("wp.csv", c.content);
        // Set again for each case, so that the second does not profit from what the first left
        // behind.
        Box("id")->setText("before");
        Note()->setPlainText("body before");
        Messages().clear();
        Click("Command3");
        // One box per failure, and the next check wants the file's name in it, so the user knows
        // which file to mend.
        ASSERT_EQ(Messages().size(), 1u) << c.what;
        EXPECT_TRUE(Messages()[0].text.contains("wp.csv")) << c.what << ": " << Messages()[0].text.toStdString();
        EXPECT_EQ(Messages()[0].caption, "Velkarin");
        EXPECT_EQ(Box("id")->text(), "before") << c.what;
        EXPECT_EQ(Note()->toPlainText(), "body before") << c.what;
    }
}

TEST_F(MainWindowTest, LoadingFromAChosenFileUsesTheOpenDialogStartingInTheApplicationFolder) {
    const auto chosen = dir.Path() / "mysettings.txt";
    AppendSettingsRecord(chosen, {"picked", "pw", "u", "b", "t", "c", "n", "k", "1"});
    // Copied out while the dialog is open and compared after it has closed, when it can no longer
    // be asked.
    QString title;
    QStringList filters;
    QString startDir;
    QFileDialog::FileMode mode{};
    answerer->onDialog = [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        // A dialog of another kind is rejected, so that the test fails at its checks and does not
        // hang in a dialog nobody closes.
        if (!dialog) return qobject_cast<QDialog*>(w)->reject();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        startDir = dialog->directory().absolutePath();
        mode = dialog->fileMode();
        dialog->selectFile(QString::fromStdString(chosen.string()));
        // accept() is protected in QFileDialog but is a slot, so it can be called by name through
        // the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    };
    // The open dialog is modal: trigger() comes back only after the handler above has closed it,
    // so the checks need no wait.
    Find<QAction>("menuSR")->trigger();
    EXPECT_EQ(answerer->dialogsSeen, 1);
    EXPECT_EQ(title, "ファイルを開く");
    EXPECT_EQ(filters, QStringList({"テキストファイル(*.txt)", "CSVファイル(*.csv)", "すべてのファイル(*.*)"}));
    EXPECT_EQ(startDir, QDir(QString::fromStdString(dir.Path().string())).absolutePath());
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(Box("id")->text(), "picked");
}

TEST_F(MainWindowTest, ACancelledOpenDialogChangesNothing) {
    Box("id")->setText("unchanged");
    // Unlike a file that cannot be read, a cancelled dialog is no failure, so no message may
    // follow.
    answerer->onDialog = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
    Find<QAction>("menuSR")->trigger();
    EXPECT_EQ(answerer->dialogsSeen, 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Box("id")->text(), "unchanged");
}

TEST_F(MainWindowTest, FetchingCategoriesTwiceShowsTheSecondListOnceWithAnEmptyText) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("1", "日記");
    blog.AddCategory("2", "旅行");
    FillBlog(blog.Endpoint(), "pw");
    Combo()->setEditText("typed before");
    Click("Command5");
    // The fetch runs in the background: right after the click the button is locked, and the list
    // arrives only once the event loop turns.
    EXPECT_FALSE(Find<QPushButton>("Command5")->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Combo()->count(), 2);

    // The second answer has three other names. A list that was added to and not replaced would
    // show five items.
    blog.ClearCategories();
    blog.AddCategory("3", "音楽");
    blog.AddCategory("4", "料理 & 酒");
    blog.AddCategory("5", "写真");
    Combo()->setEditText("typed again");
    Click("Command5");
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    QStringList items;
    for (int i = 0; i < Combo()->count(); ++i) items << Combo()->itemText(i);
    // The order is the blog's own, and the & that has to be escaped in the XML answer is back to
    // one character.
    EXPECT_EQ(items, QStringList({"音楽", "料理 & 酒", "写真"}));
    EXPECT_TRUE(Combo()->currentText().isEmpty());
    // The same names go into catelist.txt, one on a line, without those of the first fetch.
    EXPECT_EQ(dir.ReadLines("catelist.txt"), (std::vector<std::string>{"音楽", "料理 & 酒", "写真"}));
}

TEST_F(MainWindowTest, AFailedCategoryFetchShowsTheErrorAndKeepsTheList) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("1", "日記");
    FillBlog(blog.Endpoint(), "wrong");
    // Stands for an earlier list: a failed fetch must not clear it, so the old items may go only
    // once the new ones have arrived.
    Combo()->addItem("前の一覧");
    Click("Command5");
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(Messages()[0].text.contains("Incorrect username or password.")) << Messages()[0].text.toStdString();
    EXPECT_EQ(Combo()->count(), 1);
    EXPECT_EQ(Combo()->itemText(0), "前の一覧");
}

TEST_F(MainWindowTest, SettingsWarningsAreShownWhateverTheRunEndsWith) {
    // An unknown key is warned about as the command line warns about it: after a category fetch
    // that went well, and with the error of one that failed.
    dir.WriteBytes("velkarin.toml", dir.ReadBytes("velkarin.toml") + "\n[http2]\nx = 1\n");
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("1", "日記");
    struct Case {
        const char* password;
        QMessageBox::Icon icon;
        const char* error;  // in the box before the warning; nullptr: no error
    };
    // The same box carries the warning in both cases. Its icon follows the more serious part: a
    // warning alone after a good fetch, an error when the login failed.
    for (const Case& c : {Case{"pw", QMessageBox::Warning, nullptr},
                          Case{"wrong", QMessageBox::Critical, "Incorrect username or password."}}) {
        Messages().clear();
        FillBlog(blog.Endpoint(), c.password);
        Click("Command5");
        // Idle() may hold before the box has come up, so the wait asks for the message as well.
        ASSERT_TRUE(WaitUntil([&] { return Idle() && !Messages().empty(); })) << c.password;
        ASSERT_EQ(Messages().size(), 1u) << c.password;
        const QString text = Messages()[0].text;
        EXPECT_EQ(Messages()[0].icon, c.icon) << text.toStdString();
        // indexOf() gives -1 for text that is not there, so a position of 0 or more means found,
        // and comparing two positions gives their order: the error first, then the warning.
        const auto warning = text.indexOf("警告: 設定ファイルに知らない項目があります（無視します）");
        EXPECT_GE(warning, 0) << text.toStdString();
        EXPECT_TRUE(text.contains("[http2]")) << text.toStdString();
        if (c.error) {
            EXPECT_TRUE(text.contains(c.error)) << text.toStdString();
            EXPECT_GT(warning, text.indexOf(c.error)) << text.toStdString();
        }
    }
    // The second, failed fetch ran after the good one and left its single item in place.
    EXPECT_EQ(Combo()->count(), 1) << "the fetch that went well filled the list";
}

TEST_F(MainWindowTest, PostingPublishesLocksTheControlsAndShowsTheCompletionMessage) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("7", "日記");
    FillBlog(blog.Endpoint(), "pw");
    Box("title")->setText("春の京都");
    Combo()->setEditText("日記");
    Note()->setPlainText("一行目\n二行目");

    std::vector<QString> unlockedWhileMessageShown;
    // Called while the box is on the screen. The names are collected here and checked after the
    // run, which shows that the controls stay locked until the user has answered.
    answerer->onMessage = [&](const SeenMessage&) {
        for (const char* name : kLockedWhileRunning) {
            if (window->findChild<QWidget*>(name)->isEnabled()) unlockedWhileMessageShown.push_back(name);
        }
    };
    Click("Command1");
    // Checked straight after the click, before the event loop turns, so the run cannot have ended
    // yet.
    for (const char* name : kLockedWhileRunning) EXPECT_FALSE(window->findChild<QWidget*>(name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QAction>("menuSR")->isEnabled());
    EXPECT_FALSE(Find<QAction>("menuSH")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("cancelButton")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("statusLine")->text().isEmpty());

    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Messages().size(), 1u);
    const SeenMessage& done = Messages()[0];
    EXPECT_EQ(done.text, "投稿が完了しました！");
    EXPECT_EQ(done.caption, "Velkarin");
    // OK alone: the window offers no choice after a run that went well.
    EXPECT_EQ(done.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(unlockedWhileMessageShown.empty());

    const auto posts = blog.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].title, "春の京都");
    // Searched for and not compared whole, because the description may hold more than the typed
    // body. The line break was turned into its HTML form.
    EXPECT_NE(posts[0].description.find("一行目<br>二行目"), std::string::npos) << posts[0].description;
    // The window holds the category's name; the run looked up the blog's ID for it.
    EXPECT_EQ(posts[0].categoryId, "7");
    EXPECT_TRUE(posts[0].published);
    for (const char* name : kLockedWhileRunning) EXPECT_TRUE(window->findChild<QWidget*>(name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QPushButton>("cancelButton")->isEnabled());
}

TEST_F(MainWindowTest, AFailingRunShowsTheErrorAndTheWindowStaysUsable) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("7", "日記");
    FillBlog(blog.Endpoint(), "pw");
    Box("title")->setText("記事");
    // The blog knows only 日記, so the run ends at the category lookup, and the error has to name
    // what was typed.
    Combo()->setEditText("無いカテゴリ");
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Messages()[0].caption, "Velkarin");
    EXPECT_TRUE(Messages()[0].text.contains("無いカテゴリ")) << Messages()[0].text.toStdString();
    EXPECT_NE(Messages()[0].text, "投稿が完了しました！");

    // The same window posts once the category is put right.
    Combo()->setEditText("日記");
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].text, "投稿が完了しました！");
    const auto posts = blog.Posts();
    // Only the last post is looked at, so the check does not depend on what the failed run may
    // have left on the blog.
    ASSERT_FALSE(posts.empty());
    EXPECT_TRUE(posts.back().published);
}

TEST_F(MainWindowTest, ALoopRunShowsWhichRecordOfTheListItPosts) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("7", "日記");
    for (const char* title : {"一件目", "二件目"}) {
        AppendSettingsRecord(dir.Path() / "wploop.csv",
                             {"hanako", "pw", blog.Endpoint(), "ブログ", title, "日記", "本文", "", ""});
    }
    Find<QCheckBox>("Check4")->setChecked(true);
    std::vector<QString> statusAtRecord;
    auto* run = window->findChild<ui::RunController*>();
    ASSERT_NE(run, nullptr);
    // Connected after the window's own handler, so the status line already shows the record.
    QObject::connect(run, &ui::RunController::record, window.get(),
                     [&] { statusAtRecord.push_back(Find<QLabel>("statusLine")->text()); });
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "投稿が完了しました！");
    const QString url = QString::fromStdString(blog.Endpoint());
    // One entry for each record, in the list's order: number, total and the address of the blog it
    // goes to.
    EXPECT_EQ(statusAtRecord,
              (std::vector<QString>{"ブログリスト 1 / 2 件目: " + url, "ブログリスト 2 / 2 件目: " + url}));
    const auto posts = blog.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].title, "一件目");
    EXPECT_EQ(posts[1].title, "二件目");
}

// 失敗しても続ける sits beside the loop's box, is of use only with it, starts as velkarin.toml's
// [loop] keep_going says, and decides for the run either way.
TEST_F(MainWindowTest, TheBoxBesideTheLoopsKeepsItGoingPastAFailedRecordAndItsProgressIsShown) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("7", "日記");
    // Knows the same user under another password, so a record sent here with "pw" fails at the
    // login while the records around it go through.
    FakeXmlRpcBlog refusing("hanako", "another password");
    refusing.AddCategory("7", "日記");
    struct Case {
        const char* name;
        bool settingsKeepGoing;
        bool ticked;
        std::size_t posts;  // what the run leaves on the blog that takes the login
        const char* said;
        // The status bar's progress once the run is over, up to the time left (which a loop that
        // stopped early guesses from how long its first record took).
        const char* progress;
    };
    // The list is blog, refusing, blog. Ticked, the run passes the failed second record and posts
    // two, so the progress is 3 of 3. Unticked, it stops at record 2 with one post, and that
    // record does not count as done: 1 of 3 with 0 failed. The box and the setting differ in both
    // cases, which shows that the box decides.
    const Case cases[] = {
        {"ticked", false, true, 2, "2 件投稿、1 件失敗、0 件要確認、0 件スキップ",
         "進捗 3/3 件（投稿 2、失敗 1）残り約 0:00"},
        {"unticked, though the settings keep going", true, false, 1, "2 件目", "進捗 1/3 件（投稿 1、失敗 0）残り約 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = dir.settings;
        SendServicesNowhere(s);
        s.loop.keep_going = c.settingsKeepGoing;
        WriteSettingsFile(dir, s);
        // Titles of their own: the second run is no repost of the first's articles.
        dir.WriteBytes("wploop.csv", "");
        for (const auto& [url, title] : {std::pair{blog.Endpoint(), "一件目"}, std::pair{refusing.Endpoint(), "二件目"},
                                         std::pair{blog.Endpoint(), "三件目"}}) {
            AppendSettingsRecord(dir.Path() / "wploop.csv",
                                 {"hanako", "pw", url, "ブログ", std::string(title) + c.name, "日記", "本文", "", ""});
        }
        // The new window is built after the settings file was written, because the box takes its
        // first state from there. The assignment then destroys the previous window.
        window = std::make_unique<Form2>(dir.Path());
        window->show();
        Messages().clear();
        // The blog serves both cases, so a case counts only what was added since this point.
        const std::size_t postsBefore = blog.Posts().size();

        auto* check4 = Find<QCheckBox>("Check4");
        auto* keepGoing = Find<QCheckBox>("keepGoing");
        EXPECT_EQ(keepGoing->text(), "失敗しても続ける");
        EXPECT_THAT(keepGoing->accessibleName().toStdString(), HasSubstr("失敗しても続ける"));
        EXPECT_EQ(keepGoing->isChecked(), c.settingsKeepGoing);
        EXPECT_FALSE(keepGoing->isEnabled()) << "of no use without the loop";
        // On Check4's row, right of it, and clear of every other control.
        EXPECT_EQ(keepGoing->y(), check4->y());
        EXPECT_GE(keepGoing->x(), check4->x() + check4->width());
        for (QWidget* other :
             keepGoing->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Hidden controls may lie under visible ones without harm, so only what the user can
            // see must stay clear of the box.
            if (other == keepGoing || other->isHidden()) continue;
            EXPECT_FALSE(keepGoing->geometry().intersects(other->geometry())) << other->objectName().toStdString();
        }
        check4->setChecked(true);
        // The box follows Check4 at once, without a run or a reload.
        EXPECT_TRUE(keepGoing->isEnabled());
        keepGoing->setChecked(c.ticked);

        Click("Command1");
        ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
        ASSERT_FALSE(Messages().empty());
        // The last message is the run's result; an earlier one may have come before it.
        EXPECT_THAT(Messages().back().text.toStdString(), HasSubstr(c.said));
        EXPECT_EQ(blog.Posts().size() - postsBefore, c.posts);
        EXPECT_TRUE(keepGoing->isEnabled()) << "given back after the run";
        // The loop's progress stays on the status bar after it.
        auto* progress = Find<QProgressBar>("loopProgress");
        EXPECT_FALSE(progress->isHidden());
        // rfind() with position 0 can match only at the start, so this tests a prefix and leaves
        // the estimated time at the end open.
        EXPECT_EQ(progress->format().toStdString().rfind(c.progress, 0), 0u) << progress->format().toStdString();
    }
}

// After a loop its report stands beside the window as a table: sorted as asked, an address to open
// or copy, the failed records posted again (and only those), the report saved as the user names it.
TEST_F(MainWindowTest, ALoopsReportIsATableThatPostsTheFailedRecordsAgainAndIsSaved) {
    FakeXmlRpcBlog blog("hanako", "pw");
    blog.AddCategory("7", "日記");
    const auto list = dir.Path() / "wploop.csv";
    dir.WriteBytes("wploop.csv", "");
    AppendSettingsRecord(list, {"hanako", "pw", blog.Endpoint(), "ブログ", "一件目", "日記", "本文", "", ""});
    // Same blog, but a wrong password: the record fails at its login. keepGoing lets the loop
    // reach its end all the same.
    AppendSettingsRecord(list, {"hanako", "wrong", blog.Endpoint(), "ブログ", "二件目", "日記", "本文", "", ""});
    Find<QCheckBox>("Check4")->setChecked(true);
    Find<QCheckBox>("keepGoing")->setChecked(true);
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(blog.Posts().size(), 1u);

    auto* report = window->findChild<ui::LoopReportDialog*>("loopReport");
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    // Not modal, so the main window can still be used while the report stands beside it.
    EXPECT_FALSE(report->isModal());
    auto* table = report->findChild<QTableWidget*>("loopReportTable");
    ASSERT_EQ(table->rowCount(), 2);
    // Reads what the table shows at that row now. After a sort the same row number means another
    // record.
    auto cell = [&](int row, int column) { return table->item(row, column)->text().toStdString(); };
    EXPECT_EQ(report->findChild<QLabel*>("loopReportSummary")->text(), "1 件投稿、1 件失敗、0 件要確認、0 件スキップ");
    EXPECT_EQ(cell(0, 5), "投稿");
    EXPECT_EQ(cell(0, 6), "公開");
    EXPECT_EQ(cell(0, 8), "1");
    EXPECT_EQ(cell(1, 5), "失敗");
    EXPECT_THAT(cell(1, 10), HasSubstr("ログイン"));
    // Sorted by the record number the other way, the failed record comes first.
    table->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(cell(0, 0), "2");
    // The posted row's address may be opened and copied; the failed one has none.
    table->selectRow(1);
    // After the descending sort row 1 is record 1, the one that was posted.
    const QString address = table->item(1, 9)->text();
    EXPECT_TRUE(address.startsWith("http://")) << address.toStdString();
    auto* copy = report->findChild<QPushButton*>("copyAddressButton");
    EXPECT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), address);
    // Row 0 is the failed record now; without an address the button to open it has nothing to work
    // on.
    table->selectRow(0);
    EXPECT_FALSE(report->findChild<QPushButton*>("openAddressButton")->isEnabled());

    // Saved where the user names it, as the name's extension says.
    const auto saved = dir.Path() / "結果.csv";
    // Chooses the file and accepts in place of the user; a dialog of another kind is rejected so
    // that the test cannot hang.
    answerer->onDialog = [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return qobject_cast<QDialog*>(w)->reject();
        dialog->selectFile(QString::fromStdString(saved.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    };
    report->findChild<QPushButton*>("saveReportButton")->click();
    EXPECT_EQ(answerer->dialogsSeen, 1);
    const std::string csv = dir.ReadBytes("結果.csv");
    // The file starts with the three bytes of the UTF-8 byte order mark, by which a spreadsheet
    // program knows the encoding, and then the column names.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFrecord,line,url", 0), 0u) << csv;
    EXPECT_THAT(csv, HasSubstr("二件目"));

    // The password put right, only the failed record goes again.
    dir.WriteBytes("wploop.csv", "");
    AppendSettingsRecord(list, {"hanako", "pw", blog.Endpoint(), "ブログ", "一件目", "日記", "本文", "", ""});
    AppendSettingsRecord(list, {"hanako", "pw", blog.Endpoint(), "ブログ", "二件目", "日記", "本文", "", ""});
    // The list was written again with both records in the same places, so record 2 is still 二件目,
    // now with the right password.
    auto* retry = report->findChild<QPushButton*>("retryFailedButton");
    ASSERT_TRUE(retry->isEnabled());
    retry->click();
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    // Two posts and not three: the first record, although it is in the list again, was left out.
    ASSERT_EQ(blog.Posts().size(), 2u);
    EXPECT_EQ(blog.Posts()[1].title, "二件目");
    EXPECT_EQ(Messages().back().text.toStdString().rfind("投稿が完了しました！", 0), 0u);
    // The same table is filled anew with the retry alone. Its one row keeps the number 2 that the
    // record has in the list.
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "2");
    EXPECT_EQ(cell(0, 5), "投稿");
    EXPECT_FALSE(retry->isEnabled()) << "nothing failed this time";
}

// With several records at once each step names its own record, not the record last started.
TEST_F(MainWindowTest, ALoopPostingSeveralAtOnceShowsEachStepWithItsOwnRecord) {
    Settings s = dir.settings;
    SendServicesNowhere(s);
    // Two records may run at the same time, so their steps can come mixed and the status line has
    // to tell them apart.
    s.loop.parallel = 2;
    WriteSettingsFile(dir, s);
    // Takes the place of the window from SetUp, which was built before this setting was written.
    window = std::make_unique<Form2>(dir.Path());
    window->show();
    FakeXmlRpcBlog first("hanako", "pw"), second("hanako", "pw");
    for (FakeXmlRpcBlog* blog : {&first, &second}) {
        blog->AddCategory("7", "日記");
        // Both records have the same title, but they go to different blogs, so the repost question
        // does not come between.
        AppendSettingsRecord(dir.Path() / "wploop.csv",
                             {"hanako", "pw", blog->Endpoint(), "ブログ", "記事", "日記", "本文", "", ""});
    }
    Find<QCheckBox>("Check4")->setChecked(true);
    std::vector<std::string> lines;
    auto* run = window->findChild<ui::RunController*>();
    QObject::connect(run, &ui::RunController::step, window.get(),
                     [&] { lines.push_back(Find<QLabel>("statusLine")->text().toStdString()); });
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    ASSERT_EQ(first.Posts().size() + second.Posts().size(), 2u);
    bool numbered = false;
    for (const std::string& line : lines) {
        // A step of a parallel run starts with its own record's number in brackets; one such line
        // is enough to show that the form is in use.
        if (line.rfind("[", 0) == 0) numbered = true;
        // A line with both the loop's front part and a bracketed number would name two records,
        // and these could differ.
        EXPECT_FALSE(line.find("ブログリスト") != std::string::npos && line.find("] ") != std::string::npos) << line;
    }
    EXPECT_TRUE(numbered);
}

TEST_F(MainWindowTest, CancelStopsARunThatWaitsForTheBlog) {
    // Declared before the server, which ends (and waits for its handler) first.
    std::atomic<bool> release{false};
    // The handler runs on a thread of the server while the test waits on its own, so both flags
    // are atomic.
    std::atomic<bool> arrived{false};
    FakeServer slow;
    slow.Http().Post("/xmlrpc.php", [&](const httplib::Request& req, httplib::Response& res) {
        // The category is looked up first and answered; the request that creates the article is held.
        if (req.body.find("<methodName>mt.getCategoryList</methodName>") != std::string::npos) {
            // A fixed answer with one category, 日記, so that the run gets past the lookup and on to
            // creating the article.
            res.set_content(
                "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data><value><struct>"
                "<member><name>categoryId</name><value><string>1</string></value></member>"
                "<member><name>categoryName</name><value><string>日記</string></value></member>"
                "</struct></value></data></array></value></param></params></methodResponse>",
                "text/xml");
            return;
        }
        // Set before the wait starts, so the test cancels only when the request has really reached
        // the blog.
        arrived = true;
        // At most 300 waits of 10 ms, about 3 seconds, so the handler ends even if the test fails
        // before it sets release.
        for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("", "text/xml");
    });
    slow.Start();
    Box("url")->setText(QString::fromStdString(slow.Base() + "/xmlrpc.php"));
    Combo()->setEditText("日記");
    Click("Command1");
    ASSERT_TRUE(WaitUntil([&] { return arrived.load(); }));
    Click("cancelButton");
    // release is still false here: the run has to end without waiting for the held answer.
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    release = true;
    // A cancelled run gives one message only, with no separate error for the request that was
    // broken off.
    ASSERT_EQ(Messages().size(), 1u);
    // The blog held the request that creates the article: it may have made it all the same.
    EXPECT_EQ(Messages()[0].text, QStringLiteral("中止しました。") + QString::fromUtf8(kCancelledWhileCreating));
}

}  // namespace
}  // namespace velkarin::test
