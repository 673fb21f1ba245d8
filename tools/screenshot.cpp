// Renders the main window filled with sample Japanese text into a PNG, for the README.
// Run it under a real X server: xvfb-run build/velkarin-screenshot docs/screenshot.png
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

#include "ui/app_setup.h"
#include "ui/form2.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velkarin::ui::SetUpApplication(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velkarin-screenshot OUT.png\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString dir = QDir::tempPath() + QStringLiteral("/velkarin-screenshot");
    velkarin::ui::Form2 window(dir.toStdString());
    auto set = [&window](const char* name, const QString& text) {
        window.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    };
    set("id", QStringLiteral("hanako"));
    set("pass", QStringLiteral("secret"));
    set("url", QStringLiteral("https://blog.example.jp/xmlrpc.php"));
    set("bname", QStringLiteral("花子の旅日記"));
    set("title", QStringLiteral("春の京都を歩く"));
    set("Text8", QStringLiteral("京都 桜"));
    set("Text9", QStringLiteral("5"));
    set("Text2", QStringLiteral("京都 桜 散歩"));
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("Combo1"));
    combo->addItems({QStringLiteral("旅行"), QStringLiteral("日記")});
    combo->setEditText(QStringLiteral("旅行"));
    window.findChild<QPlainTextEdit*>(QStringLiteral("note"))
        ->setPlainText(QStringLiteral("今日は朝から哲学の道を歩きました。\n桜が満開で、川沿いは花びらでいっぱいです。\n"
                                      "お昼は湯豆腐をいただきました。"));
    window.findChild<QCheckBox*>(QStringLiteral("Check3"))->setChecked(true);
    window.show();
    int rc = 1;
    QTimer::singleShot(300, [&] {
        rc = window.grab().save(out) ? 0 : 1;
        // The sample input is not to be saved: quitting closes the window without its question.
        velkarin::ui::CloseWithoutQuestions();
        app.quit();
    });
    app.exec();
    QDir(dir).removeRecursively();
    return rc;
}
