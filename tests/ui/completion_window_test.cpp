// The completion box of a post run: the article's address as a link that opens in the user's
// browser, or the post ID the blog gave, and nothing made up.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "fakes/fake_atompub.h"
#include "support/test_support.h"
#include "ui/completion_box.h"
#include "ui/form2.h"
#include "window_test_support.h"

namespace velkarin {

// Stands in for the user's browser: QDesktopServices hands it every http(s) address it opens.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // QDesktopServices finds this slot through the string "open" given to setUrlHandler, so a new
    // name here needs the same change there, or clicks no longer arrive.
    void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

using test::SeenMessage;

TEST(CompletionDetailsTest, AddressesAreLinksAndOnlyWhatIsKnownIsShown) {
    test::TestApplication();
    // The & of the query must come out escaped both in the link's target and in its visible text,
    // since the result is read as rich text.
    const std::vector<Published> one = {{"https://example.hatenablog.com/entry/1?a=1&b=2", ""}};
    EXPECT_EQ(ui::CompletionDetails(one, false).toStdString(),
              "<a href=\"https://example.hatenablog.com/entry/1?a=1&amp;b=2\">"
              "https://example.hatenablog.com/entry/1?a=1&amp;b=2</a>");
    EXPECT_EQ(ui::CompletionDetails({{"", "41"}}, false).toStdString(), "記事 ID: 41");
    EXPECT_EQ(ui::CompletionDetails({{"", ""}}, false).toStdString(), "");
    // With true the parts are numbered from 1 and joined by line breaks. Part 1 has an address and
    // an ID and shows the address alone; part 2 falls back to its ID; parts 3 and 4 get the same
    // words, because a javascript: address counts as no address.
    EXPECT_EQ(
        ui::CompletionDetails({{"http://a/", "1"}, {"", "2"}, {"", ""}, {"javascript:x()", ""}}, true).toStdString(),
        "1 件目: <a href=\"http://a/\">http://a/</a><br>2 件目: 記事 ID: 2<br>"
        "3 件目: （アドレスは分かりません）<br>4 件目: （アドレスは分かりません）");
}

TEST(CompletionWindowTest, PostShowsTheArticleAddressAsALinkThatOpensInTheBrowser) {
    test::TestApplication();
    test::TempAppFolder dir;
    Settings s = dir.settings;
    test::SendServicesNowhere(s);
    test::WriteSettingsFile(dir, s);
    test::FakeAtomPub blog("hanako", "api-key");
    OpenedUrls opened;
    // The handler holds for the whole process, so the last line of the test takes it off again
    // before later tests open addresses.
    QDesktopServices::setUrlHandler("http", &opened, "open");

    ui::Form2 window(dir.Path());
    window.show();
    test::ModalAnswerer answerer;
    auto set = [&](const char* name, const QString& text) { window.findChild<QLineEdit*>(name)->setText(text); };
    set("id", "hanako");
    set("pass", "api-key");
    set("url", QString::fromStdString(blog.HatenaRoot()));
    set("bname", "花子のブログ");
    set("title", "春の京都");
    window.findChild<QComboBox*>("Combo1")->setEditText("日記");
    window.findChild<QPlainTextEdit*>("note")->setPlainText("一行目\n二行目");

    const QString address = QString::fromStdString(blog.Base() + "/entry/1");
    QString informative;
    bool linksClickable = false;
    // The box must be read while it is still the active modal widget, because the test has no hold
    // on it once it is closed. An ASSERT that fails in here leaves only the lambda; the checks
    // after the wait still run.
    answerer.onMessage = [&](const SeenMessage&) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        informative = box->informativeText();
        // Qt itself gives this object name to the label of the informative text, which exists only
        // once such text was set.
        auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(label, nullptr);
        linksClickable = label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse);
        // What a click on the link emits.
        QMetaObject::invokeMethod(label, "linkActivated", Q_ARG(QString, address));
    };
    window.findChild<QPushButton*>("Command1")->click();
    // The message is seen while the run still has to finish, so the wait asks for both.
    ASSERT_TRUE(test::WaitUntil([&] { return !answerer.messages.empty() && !window.IsRunning(); }));

    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "投稿が完了しました！");
    // The address first, then what the article got from each source.
    EXPECT_TRUE(informative.startsWith("<a href=\"" + address + "\">" + address + "</a><br><br>"))
        << informative.toStdString();
    EXPECT_TRUE(linksClickable);
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], QUrl(address));
    ASSERT_EQ(blog.Entries().size(), 1u);
    EXPECT_EQ(blog.Entries()[0].content, "一行目<br>二行目");
    QDesktopServices::unsetUrlHandler("http");
}

}  // namespace
}  // namespace velkarin

#include "completion_window_test.moc"
