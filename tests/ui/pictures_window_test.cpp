// The window and local pictures: ファイル → 画像を挿入… puts a file: <img> at the cursor, and the
// preview shows the local file with its size and what is removed from it, on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <filesystem>

#include "fakes/fake_xmlrpc_blog.h"
#include "support/test_support.h"
#include "ui/form2.h"
#include "window_test_support.h"

namespace velkarin::test {
namespace {

namespace fs = std::filesystem;

// Drives the main window against a fake XML-RPC blog and a small JPEG drawn afresh for each test
// in a temporary application folder. SetUp prepares the folder, the category and the picture
// before it builds the window, then types in the blog, title and category. The tests act through
// controls found by name: one inserts the picture through the file dialog, which the answerer
// closes from its timer, and the other opens the preview and checks it against the file on disk
// and the requests the fake blog received.
class PicturesWindowTest : public ::testing::Test, protected MainWindowControls<ui::Form2> {
protected:
    // Members are constructed in order and before SetUp, so this one has the QApplication running
    // before `answerer` starts its QTimer and before any widget exists.
    struct ApplicationFirst {
        ApplicationFirst() { TestApplication(); }
    } applicationFirst_;

    void SetUp() override {
        Settings s = dir.settings;
        SendServicesNowhere(s);
        WriteSettingsFile(dir, s);
        blog.AddCategory("7", "日記");
        // A photo of our own, drawn here.
        QImage photo(16, 12, QImage::Format_RGB32);
        photo.fill(QColor(200, 120, 40));
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // picture.
        ASSERT_TRUE(photo.save(QString::fromStdString((dir.Path() / "写真.jpg").string()), "JPG"));
        window = std::make_unique<ui::Form2>(dir.Path());
        window->show();
        // Types the login hanako and the password pw, the same pair the fake blog below is built
        // with.
        FillBlog(blog.Endpoint());
        Box("title")->setText("旅の写真");
        Combo()->setEditText("日記");
    }
    // Left to the destructor, `answerer` would go before the window, as members die in reverse
    // order. Resetting here removes the window while the answerer, the fake blog and the folder
    // still exist.
    void TearDown() override { window.reset(); }
    ui::Form2* MainWindow() const override { return window.get(); }
    QString PictureUrl() {
        // FullyEncoded writes the Japanese name in percent form, so 写 becomes %E5%86%99.
        return QUrl::fromLocalFile(QString::fromStdString((dir.Path() / "写真.jpg").string()))
            .toString(QUrl::FullyEncoded);
    }

    TempAppFolder dir;
    FakeXmlRpcBlog blog{"hanako", "pw"};
    std::unique_ptr<ui::Form2> window;
    ModalAnswerer answerer;
};

TEST_F(PicturesWindowTest, InsertingAPicturePutsAFileImgAtTheCursor) {
    Note()->setPlainText("前後");
    QTextCursor cursor = Note()->textCursor();
    cursor.setPosition(1);
    // textCursor() returns a copy, so the move to position 1, between 前 and 後, counts only once it
    // is set back.
    Note()->setTextCursor(cursor);
    QString title, startDir;
    // Runs from the answerer's timer while trigger() below is still waiting on the dialog.
    // Rejecting any other dialog keeps an unexpected one from blocking the test.
    answerer.onDialog = [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return qobject_cast<QDialog*>(w)->reject();
        title = dialog->windowTitle();
        startDir = dialog->directory().absolutePath();
        dialog->selectFile(QString::fromStdString((dir.Path() / "写真.jpg").string()));
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    };
    auto* action = window->findChild<QAction*>("menuPicture");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "画像を挿入…");
    action->trigger();
    EXPECT_EQ(answerer.dialogsSeen, 1);
    EXPECT_EQ(title, "画像を挿入");
    EXPECT_EQ(startDir, QDir(QString::fromStdString(dir.Path().string())).absolutePath());
    EXPECT_EQ(Note()->toPlainText(), "前<img src=\"" + PictureUrl() + "\" alt=\"\">後");
    EXPECT_TRUE(PictureUrl().startsWith("file:///"));

    // A cancelled dialog inserts nothing.
    answerer.onDialog = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
    const QString before = Note()->toPlainText();
    action->trigger();
    EXPECT_EQ(Note()->toPlainText(), before);
}

TEST_F(PicturesWindowTest, ThePreviewShowsTheLocalFileAndSendsNothing) {
    // Relative to the application folder in the window.
    Note()->setPlainText("<p>夕焼け</p><img src=\"写真.jpg\" alt=\"\">");
    window->findChild<QAction*>("menuPreview")->trigger();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        // Looked up again on each poll, as the dialog may not exist yet; the assertion guards the
        // uses of `dialog` below.
        dialog = window->findChild<QDialog*>("previewDialog");
        return dialog && dialog->isVisible() && window->findChild<QPushButton*>("Command1")->isEnabled();
    }));
    auto* browser = dialog->findChild<QTextBrowser*>("previewBrowser");
    const QString text = browser->toPlainText();
    EXPECT_TRUE(text.contains("写真.jpg")) << text.toStdString();
    // Read from the disk, since the byte count depends on the JPEG encoder.
    const QString size = QString::fromStdString(std::to_string(fs::file_size(dir.Path() / "写真.jpg")));
    EXPECT_TRUE(text.contains(size + " バイト")) << text.toStdString();
    EXPECT_TRUE(text.contains("位置情報を取り除いて送ります")) << text.toStdString();
    const QString fileUrl = QUrl::fromLocalFile(QString::fromStdString((dir.Path() / "写真.jpg").string())).toString();
    // Either spelling passes, with the URL's special characters escaped for HTML or left as they
    // are.
    EXPECT_TRUE(browser->toHtml().contains(fileUrl.toHtmlEscaped()) || browser->toHtml().contains(fileUrl))
        << browser->toHtml().toStdString();
    // The browser reads the picture from the disk, as it renders it.
    const QVariant picture = browser->loadResource(QTextDocument::ImageResource, QUrl(fileUrl));
    EXPECT_TRUE(picture.isValid());
    EXPECT_TRUE(blog.Requests().empty());
    EXPECT_TRUE(answerer.messages.empty());
}

}  // namespace
}  // namespace velkarin::test
