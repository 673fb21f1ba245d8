#pragma once
// Helpers of the window tests: one QApplication on the offscreen platform, and an answerer that
// deals with modal dialogs the way a person would, so no test waits for a hand on the mouse.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "ui/app_setup.h"

namespace velkarin::test {

// Creates the application once per test program (offscreen, the program's fonts and icon). The
// offscreen platform gets two screens: a desktop of 1920 × 1080 (the primary) and, to its right,
// the room a 1080-line laptop at 150 % scaling leaves, 1280 × 720.
QApplication& TestApplication();

// The laptop screen of the test application.
QScreen* SmallScreen();

// What a message box showed when it came up.
struct SeenMessage {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Watches for modal dialogs while it lives. A message box is recorded and closed with its OK
// button; any other dialog is handed to `onDialog`, which must close it. A message box that would
// read its text as markup when it looks like some (Qt's AutoText) fails the test: messages quote
// servers.
class ModalAnswerer {
public:
    ModalAnswerer();
    ~ModalAnswerer();

    std::vector<SeenMessage> messages;
    // Runs just before a message box is closed (to look at the window while it shows).
    std::function<void(const SeenMessage&)> onMessage;
    // The button a message box is answered with when it has one (else it is rejected, which is
    // Cancel for a question).
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    // Closes any modal dialog other than a message box.
    std::function<void(QWidget*)> onDialog;
    int dialogsSeen = 0;

private:
    void Poll();

    QTimer timer_;
    QPointer<QWidget> handled_;
};

// Waits (processing events) until the condition holds or the time is up; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// ---- definitions ----

inline QApplication& TestApplication() {
    static QApplication* app = [] {
        static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/velkarin-screens-XXXXXX.json"));
        if (config.open()) {
            config.write(R"({"screens": [
                {"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96},
                {"name": "laptop", "x": 1920, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96}]})");
            config.flush();
        }
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toLocal8Bit());
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        velkarin::ui::SetUpApplication(*a);
        return a;
    }();
    return *app;
}

inline QScreen* SmallScreen() {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QStringLiteral("laptop")) return screen;
    }
    return nullptr;
}

inline ModalAnswerer::ModalAnswerer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

inline ModalAnswerer::~ModalAnswerer() { timer_.stop(); }

inline void ModalAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == handled_) return;
    handled_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        SeenMessage seen{box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        EXPECT_NE(box->textFormat(), Qt::AutoText)
            << box->objectName().toStdString() << ": " << box->text().toStdString();
        if (onMessage) onMessage(seen);
        messages.push_back(seen);
        if (QAbstractButton* chosen = box->button(answer))
            chosen->click();
        else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
        return;
    }
    ++dialogsSeen;
    if (onDialog) onDialog(modal);
}

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Fills the main window with one article to one XML-RPC blog, as a user would type it.
inline void FillArticle(QWidget* window, const std::string& endpoint) {
    auto box = [&](const char* name) { return window->findChild<QLineEdit*>(name); };
    box("id")->setText("hanako");
    box("pass")->setText("pw");
    box("url")->setText(QString::fromStdString(endpoint));
    box("bname")->setText("花子の日記");
    box("title")->setText("春の京都");
    window->findChild<QComboBox*>("Combo1")->setEditText("日記");
    window->findChild<QPlainTextEdit*>("note")->setPlainText("本文");
}

}  // namespace velkarin::test
