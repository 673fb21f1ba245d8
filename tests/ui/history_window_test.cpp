// The window and the post history: the question before posting an article again, 「続きから再開」
// after a stopped loop, ファイル → 投稿履歴 and ファイル → プレビュー, on Qt's offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "driver/post_history.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/settings_records.h"
#include "support/test_support.h"
#include "ui/form2.h"
#include "ui/preview_dialog.h"
#include "ui/run_controller.h"
#include "window_test_support.h"

namespace velkarin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Receives the addresses the window hands to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // Found through the string "Open" given to setUrlHandler, so name and string must stay the
    // same.
    void Open(const QUrl& url) { opened.push_back(url); }
};

// What a person sees of a label's or a tooltip's text, and whether any of it is a link.
struct Rendered {
    QString text;
    bool link = false;
};
// Lays the text out in a QTextDocument as Qt would for the given format. Text taken as rich text
// loses its tags in the plain result, while text shown as it stands keeps them, so a caller can
// tell the two apart by looking for the tags.
Rendered Render(const QString& text, Qt::TextFormat format) {
    QTextDocument doc;
    // With AutoText Qt guesses from the text itself; mightBeRichText is that same guess, so the
    // helper comes to the choice a label or a tooltip would make.
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text)))
        doc.setHtml(text);
    else
        doc.setPlainText(text);
    Rendered r{doc.toPlainText()};
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Link targets belong to the character format of a fragment, so the walk goes through the
        // fragments of each block; a single anchor is enough to set the flag.
        for (auto f = b.begin(); !f.atEnd(); ++f) r.link = r.link || f.fragment().charFormat().isAnchor();
    }
    return r;
}

class HistoryWindowTest : public ::testing::Test, protected MainWindowControls<ui::Form2> {
protected:
    // First of the members: the answerer's timer needs the application.
    struct ApplicationFirst {
        // Members are built in the order they are declared and before SetUp runs, so a call in
        // SetUp alone would come too late for the answerer, a plain member here.
        ApplicationFirst() { TestApplication(); }
    } applicationFirst_;
    void SetUp() override {
        TestApplication();
        Settings s = dir.settings;
        SendServicesNowhere(s);
        WriteSettingsFile(dir, s);
        blog.AddCategory("7", "日記");
        window = std::make_unique<ui::Form2>(dir.Path());
        window->show();
        // The tests below count on the article typed here having the title 春の京都.
        FillArticle(window.get(), blog.Endpoint());
    }
    // By member order alone the answerer would end before the window, as it is declared after it.
    // The reset ends the window while the answerer, the blog and the folder still exist.
    void TearDown() override { window.reset(); }

    ui::Form2* MainWindow() const override { return window.get(); }
    // Posts what the window holds and waits for the run to end; false when it did not in time.
    [[nodiscard]] bool Post() {
        // A run that was declined at the repost question ends idle too, so true does not mean that
        // something was posted; callers look at the messages or at PublishedTitles().
        Click("Command1");
        return WaitUntil([&] { return Idle(); });
    }
    // Gives the titles in the order the blog took them and leaves out posts that were not
    // published.
    std::vector<std::string> PublishedTitles() {
        std::vector<std::string> titles;
        for (const auto& p : blog.Posts()) {
            if (p.published) titles.push_back(p.title);
        }
        return titles;
    }

    TempAppFolder dir;
    FakeXmlRpcBlog blog{"hanako", "pw"};
    std::unique_ptr<ui::Form2> window;
    ModalAnswerer answerer;
};

TEST_F(HistoryWindowTest, TheSameTitleToTheSameBlogAgainIsAskedAbout) {
    ASSERT_TRUE(Post());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "投稿が完了しました！");

    // Declined: nothing goes out.
    ASSERT_TRUE(Post());
    ASSERT_EQ(answerer.messages.size(), 2u);
    // The question stands in place of a completion message: the count went from 1 to 2 and not to
    // 3.
    EXPECT_EQ(answerer.messages[1].name, "repostQuestion");
    EXPECT_THAT(answerer.messages[1].text.toStdString(), HasSubstr("「春の京都」"));
    EXPECT_THAT(answerer.messages[1].text.toStdString(), HasSubstr("24 時間以内"));
    EXPECT_EQ(window->findChild<QLabel*>("statusLine")->text(), "投稿しませんでした。");
    EXPECT_THAT(PublishedTitles(), ElementsAre("春の京都"));

    // Another title asks nothing; the same title again, confirmed, is posted.
    Box("title")->setText("秋の京都");
    ASSERT_TRUE(Post());
    EXPECT_EQ(answerer.messages.back().text, "投稿が完了しました！");
    // The returned string is the object name of the button to press; for other boxes the empty
    // string leaves the answerer to its usual answer.
    answerer.choose = [](const SeenMessage& s) { return s.name == "repostQuestion" ? "repostButton" : ""; };
    Box("title")->setText("春の京都");
    ASSERT_TRUE(Post());
    // The declined attempt is missing from the list: only the first post, the other title and the
    // confirmed repost are there.
    EXPECT_THAT(PublishedTitles(), ElementsAre("春の京都", "秋の京都", "春の京都"));
}

// A blog's fault text that is markup with a file: link is shown as the characters it is, in the
// error box, in the box of a stopped loop, and in the history's tooltip: no heading, no link.
TEST_F(HistoryWindowTest, AServersMarkupIsShownAsTextAndNeverAsALink) {
    // The heading copies the real completion message, so rendering it would make a failure look
    // like a success, and the link points at a local file.
    const std::string markup = "<a href=\"file:///etc/passwd\">詳しく</a><h1>投稿が完了しました！</h1>";
    blog.faultFor["metaWeblog.newPost"] = markup;
    const QString quoted = QString::fromStdString(markup);
    ASSERT_TRUE(Post());
    AppendSettingsRecord(dir.Path() / "wploop.csv",
                         {"hanako", "pw", blog.Endpoint(), "B", "一", "日記", "本文", "", ""});
    window->findChild<QCheckBox*>("Check4")->setChecked(true);
    ASSERT_TRUE(Post());
    ASSERT_EQ(answerer.messages.size(), 2u);
    EXPECT_EQ(answerer.messages[1].name, "messageBox");  // the box that offers 「続きから再開」
    for (const auto& box : answerer.messages) {
        SCOPED_TRACE(box.text.toStdString());
        // Uses the label's own text and format and not the message's plain text, because only
        // these two decide what is drawn.
        const Rendered shown = Render(box.label, box.labelFormat);
        // The full string with its tags can be found only if Qt did not take it as markup;
        // rendered, the tags would be gone and the search would fail.
        EXPECT_TRUE(shown.text.contains(quoted)) << shown.text.toStdString();
        EXPECT_FALSE(shown.link);
    }

    Trigger("menuHistory");
    auto* table = window->findChild<QTableWidget*>("historyTable");
    ASSERT_NE(table, nullptr);
    // One row for the single post and one for the loop's record: failed attempts are kept in the
    // history too.
    ASSERT_EQ(table->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        // A tooltip has no format setting, so Qt guesses between plain and rich text; AutoText
        // makes Render guess the same way.
        const Rendered tip = Render(table->item(row, 6)->toolTip(), Qt::AutoText);
        EXPECT_TRUE(tip.text.contains(quoted)) << tip.text.toStdString();
        EXPECT_FALSE(tip.link);
    }
}

TEST_F(HistoryWindowTest, AStoppedLoopGoesOnFromTheFailedRecordWithTheSameMaterial) {
    // The blog knows only 日記 from SetUp, so record 二 with its category 旅行 fails and the loop stops
    // there, after 一 has been posted.
    for (const auto& [title, category] :
         std::vector<std::pair<std::string, std::string>>{{"一", "日記"}, {"二", "旅行"}, {"三", "日記"}}) {
        AppendSettingsRecord(dir.Path() / "wploop.csv",
                             {"hanako", "pw", blog.Endpoint(), "B", title, category, title + "の本文", "", ""});
    }
    window->findChild<QCheckBox*>("Check4")->setChecked(true);
    std::vector<QString> steps;
    QObject::connect(window->findChild<ui::RunController*>(), &ui::RunController::step, window.get(),
                     [&](const QString& text) { steps.push_back(text); });
    answerer.choose = [&](const SeenMessage& s) -> QString {
        // The error names record 2 and gets the resume button; the completion message does not
        // match and gets the usual answer.
        if (!s.text.contains("2 件目")) return {};
        blog.AddCategory("8", "旅行");  // the user puts the blog right while the error shows
        // Forgets the steps of the stopped run, so that the check at the end sees only those of
        // the resumed one.
        steps.clear();
        return "resumeButton";
    };
    Click("Command1");
    // Idle() alone could already hold between the stopped run and the resumed one, so the wait
    // also asks for the second message.
    ASSERT_TRUE(WaitUntil([&] { return answerer.messages.size() == 2 && Idle(); }));
    EXPECT_THAT(answerer.messages[0].text.toStdString(), HasSubstr("wploop.csv の 2 件目"));
    EXPECT_EQ(answerer.messages[1].text, "投稿が完了しました！");
    // 一 stands here once: the resumed run starts at the failed record and does not post the
    // earlier one again.
    EXPECT_THAT(PublishedTitles(), ElementsAre("一", "二", "三"));
    // The resumed run gathered nothing again.
    EXPECT_FALSE(steps.empty());
    for (const QString& s : steps) EXPECT_FALSE(s.contains("RSS")) << s.toStdString();
}

TEST_F(HistoryWindowTest, TheHistoryTableListsThePostsAndOpensAnArticleOnDoubleClick) {
    ASSERT_TRUE(Post());
    blog.faultFor["metaWeblog.newPost"] = "だめです";
    Box("title")->setText("失敗する記事");
    ASSERT_TRUE(Post());
    {
        HistoryEntry e;
        // Five seconds ahead of the two posts just made, so this entry is the newest and the
        // table, newest first, puts it in row 0.
        e.time = NowSeconds() + 5;
        e.blogUrl = "https://blog.example.jp/";
        e.blogKind = "WordPress (XML-RPC)";
        e.title = "アドレスのある記事";
        e.outcome = kOutcomePosted;
        e.address = "https://blog.example.jp/entry/1";
        // Written before the menu item is triggered, so that the dialog finds it when it reads the
        // file.
        PostHistory(dir.Path() / work_files::kPostHistory).Add(e);
    }
    Trigger("menuHistory");
    auto* dialog = window->findChild<QDialog*>("historyDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    auto* table = dialog->findChild<QTableWidget*>("historyTable");
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 4)->text(), "アドレスのある記事");
    EXPECT_EQ(table->item(1, 4)->text(), "失敗する記事");
    EXPECT_EQ(table->item(1, 1)->text(), "失敗");
    EXPECT_THAT(table->item(1, 6)->text().toStdString(), HasSubstr("だめです"));
    EXPECT_EQ(table->item(2, 4)->text(), "春の京都");
    EXPECT_EQ(table->item(2, 1)->text(), "投稿済み");
    EXPECT_EQ(table->item(2, 3)->text().toStdString(), blog.Endpoint());

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    QDesktopServices::setUrlHandler("http", &catcher, "Open");
    auto doubleClick = [&](int row) {
        // visualItemRect() gives viewport coordinates, so the clicks below go to the viewport and
        // not to the table itself.
        const QPoint at = table->visualItemRect(table->item(row, 4)).center();
        // A double click is a press, a release and the double-click event, as the window system sends it.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(0);
    EXPECT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl("https://blog.example.jp/entry/1"));
    // A row with no address (the failed post) opens nothing and says so.
    doubleClick(1);
    // The message box is met and closed through the event loop, so the test waits for it before it
    // counts the opened addresses again.
    EXPECT_TRUE(WaitUntil([&] { return answerer.messages.back().text == "この記事のアドレスは分かりません。"; }));
    ASSERT_EQ(catcher.opened.size(), 1u);
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
}

TEST_F(HistoryWindowTest, ThePreviewShowsTheArticleRenderedAndPostsNothing) {
    window->findChild<QPlainTextEdit*>("note")->setPlainText(
        "<b>太字</b>の本文\n<iframe width=\"560\" src=\"https://www.youtube.com/embed/dQw4w9WgXcQ\"></iframe>");
    Trigger("menuPreview");
    QDialog* dialog = nullptr;
    // The dialog does not exist yet when the menu item returns, so it is looked up anew on each
    // try until it is visible and the run behind it has ended.
    ASSERT_TRUE(WaitUntil([&] {
        dialog = window->findChild<QDialog*>("previewDialog");
        return dialog && dialog->isVisible() && Idle();
    }));
    const QString text = dialog->findChild<QTextBrowser*>("previewBrowser")->toPlainText();
    for (const char* shown : {"WordPress (XML-RPC)", "春の京都", "日記", "太字の本文", "動画: ID dQw4w9WgXcQ"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    }
    // Neither the body's own tags nor the wrapping used for sending may reach the reader as
    // characters.
    EXPECT_FALSE(text.contains("<b>"));
    EXPECT_FALSE(text.contains("CDATA"));
    EXPECT_TRUE(blog.Requests().empty());
    EXPECT_TRUE(answerer.messages.empty());
    // There is no history to open either, so a preview cannot set off the repost question later.
    EXPECT_FALSE(PostHistory::OpenForReading(dir.Path() / work_files::kPostHistory).has_value());
}

TEST(PreviewHtmlTest, WhatTheBrowserCannotShowBecomesAPlaceholderNamingIt) {
    struct Case {
        std::string body;
        std::string shown;
        std::string gone;
    };
    // A YouTube address is cut down to its video ID: embed/abc_-1?rel=0 gives abc_-1, without the
    // query. A player from elsewhere is named by its title if it has one, else by its address. The
    // script's content goes as well as its tag, so the word alert must not be left.
    const Case cases[] = {
        {"<iframe src=\"https://www.youtube.com/embed/abc_-1?rel=0\"></iframe>", "動画: ID abc_-1", "iframe"},
        {"<object><param name=\"movie\" value=\"http://www.youtube.com/v/XyZ\"><embed src=\"http://www.youtube.com/v/XyZ\">"
         "</embed></object>後",
         "動画: ID XyZ", "param"},
        {"<embed src=\"https://video.example/clip.swf\">", "動画: https://video.example/clip.swf", "<embed"},
        {"<iframe title=\"猫の動画\" src=\"https://v.example/p\"></iframe>", "動画: 猫の動画", "iframe"},
        {"前<script>alert(1)</script>後", "スクリプト", "alert"},
    };
    for (const Case& c : cases) {
        Article a;
        a.args.articleTitle = "題";
        a.args.body = c.body;
        const std::string html = ui::PreviewHtml({a}).toStdString();
        EXPECT_THAT(html, HasSubstr(c.shown)) << c.body;
        EXPECT_THAT(html, ::testing::Not(HasSubstr(c.gone))) << c.body;
    }
}

}  // namespace
}  // namespace velkarin::test

#include "history_window_test.moc"
