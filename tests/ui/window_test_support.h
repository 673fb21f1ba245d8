#pragma once
// Helpers of the window tests: one QApplication on the offscreen platform, an answerer that deals
// with modal dialogs the way a person would, so no test waits for a hand on the mouse, and the main
// window's controls by name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>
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
    QString name;  // the box's object name
    QString caption;
    QString text;
    QString informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QStringList buttonNames;  // object names of the buttons added beside the standard ones
    QString defaultButton;    // "ok" for the standard OK button, else the default button's object name
    // The label the text is drawn by, and how it reads it (plain text, rich text).
    QString label;
    Qt::TextFormat labelFormat = Qt::PlainText;
};

// Watches for modal dialogs while it lives. A message box is recorded and answered (below); any
// other dialog is handed to `onDialog`, which must close it. A message box that would read its text
// as markup when it looks like some (Qt's AutoText) fails the test: messages quote servers.
class ModalAnswerer {
public:
    ModalAnswerer();
    ~ModalAnswerer();

    std::vector<SeenMessage> messages;
    // Runs just before a message box is closed (to look at the window while it shows).
    std::function<void(const SeenMessage&)> onMessage;
    // Names the button (by object name) to click on a box; an empty name, or no `choose`, answers
    // with `answer`. A named button the box lacks fails the test.
    std::function<QString(const SeenMessage&)> choose;
    // The button a message box is answered with when it has one (else OK where there is one, else
    // the box is rejected, which is Cancel for a question).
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
        SeenMessage seen;
        seen.name = box->objectName();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        for (QAbstractButton* b : box->buttons()) {
            if (!b->objectName().isEmpty()) seen.buttonNames << b->objectName();
        }
        if (QPushButton* d = box->defaultButton())
            seen.defaultButton = d == box->button(QMessageBox::Ok) ? QStringLiteral("ok") : d->objectName();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen.label = label->text();
            seen.labelFormat = label->textFormat();
        }
        EXPECT_NE(box->textFormat(), Qt::AutoText)
            << box->objectName().toStdString() << ": " << box->text().toStdString();
        if (onMessage) onMessage(seen);
        messages.push_back(seen);
        if (const QString name = choose ? choose(seen) : QString(); !name.isEmpty()) {
            if (auto* b = box->findChild<QAbstractButton*>(name)) {
                b->click();
                return;
            }
            ADD_FAILURE() << "no button " << name.toStdString() << " on " << seen.text.toStdString();
        }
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

// The named child of a window. A missing one throws, which fails and ends the test (a helper's
// ASSERT would end only the helper).
template <class T>
T* Find(const QWidget* window, const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    if (!w) throw std::runtime_error(std::string("the window has no ") + name);
    return w;
}

// Types the blog of an XML-RPC endpoint into the main window as a user would: login, password,
// address and the blog's name.
inline void FillBlog(const QWidget* window, const std::string& endpoint, const QString& password = "pw") {
    Find<QLineEdit>(window, "id")->setText("hanako");
    Find<QLineEdit>(window, "pass")->setText(password);
    Find<QLineEdit>(window, "url")->setText(QString::fromStdString(endpoint));
    Find<QLineEdit>(window, "bname")->setText("花子の日記");
}

// Fills the main window with one article to one XML-RPC blog, as a user would type it.
inline void FillArticle(const QWidget* window, const std::string& endpoint) {
    FillBlog(window, endpoint);
    Find<QLineEdit>(window, "title")->setText("春の京都");
    Find<QComboBox>(window, "Combo1")->setEditText("日記");
    Find<QPlainTextEdit>(window, "note")->setPlainText("本文");
}

// The main window's controls by name, for a fixture that holds the window; every lookup throws
// when the control is missing (see Find).
template <class Window>
class MainWindowControls {
protected:
    virtual ~MainWindowControls() = default;
    virtual Window* MainWindow() const = 0;

    template <class T>
    T* Find(const char* name) const {
        return test::Find<T>(MainWindow(), name);
    }
    QLineEdit* Box(const char* name) const { return Find<QLineEdit>(name); }
    QComboBox* Combo() const { return Find<QComboBox>("Combo1"); }
    QPlainTextEdit* Note() const { return Find<QPlainTextEdit>("note"); }
    void Click(const char* name) const { Find<QPushButton>(name)->click(); }
    // Triggers a menu action of the window.
    void Trigger(const char* action) const { Find<QAction>(action)->trigger(); }
    // No run going and 投稿 enabled again.
    bool Idle() const { return Find<QPushButton>("Command1")->isEnabled() && !MainWindow()->IsRunning(); }
    void FillBlog(const std::string& endpoint, const QString& password = "pw") const {
        test::FillBlog(MainWindow(), endpoint, password);
    }
};

}  // namespace velkarin::test
