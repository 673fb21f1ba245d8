// velkarin: the window program. It starts on the start window.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/app_folder.h"
#include "platform/secrets.h"
#include "ui/app_setup.h"
#include "ui/form1.h"

#include <xcb/xcb.h>

namespace {

const char kDescription[] = "Velkarin: gathers material and posts an article to a blog.";

void AddOptions(QCommandLineParser& parser, QCommandLineOption& appDirOption) {
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(appDirOption);
}

QCommandLineOption AppDirOption() {
    return QCommandLineOption(
        QStringLiteral("app-dir"),
        QStringLiteral("Application folder (default: $VELKARIN_HOME, else $XDG_DATA_HOME/velkarin)."),
        QStringLiteral("DIR"));
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// True when a Wayland compositor answers on the socket WAYLAND_DISPLAY names (a path, or a name in
// XDG_RUNTIME_DIR): a variable left over from another session names none, and Qt would abort.
bool WaylandAnswers() {
    const std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    const std::string path = name.front() == '/' ? name : Env("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

// Why no window can be shown here, or empty when one can. Qt aborts the program when its window
// platform cannot start, so a display that is named but not there is tried first, the way Qt's own
// X11 platform connects.
std::string WhyNoDisplay() {
    const std::string platform = Env("QT_QPA_PLATFORM");
    // A platform the user chose other than X11 (offscreen, wayland, vnc) is Qt's to start.
    if (!platform.empty() && platform.rfind("xcb", 0) != 0) return {};
    const std::string display = Env("DISPLAY");
    if (display.empty()) {
        if (Env("WAYLAND_DISPLAY").empty()) return "DISPLAY and WAYLAND_DISPLAY are unset";
        if (!platform.empty() || WaylandAnswers()) return {};
        return "DISPLAY is unset and no Wayland compositor answers at WAYLAND_DISPLAY=" + Env("WAYLAND_DISPLAY");
    }
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (reached || (platform.empty() && WaylandAnswers())) return {};
    return "cannot connect to the X display DISPLAY=" + display;
}

// The end of the desktop session (SIGTERM, SIGHUP) and Ctrl-C close the windows like the user
// would: a run in progress is cancelled and unwinds through the browser's shutdown first.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int sig) {
    const char c = static_cast<char>(sig);
    (void)!::write(g_signalPipe[1], &c, 1);
}

void CloseOnSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c = 0;
        (void)!::read(g_signalPipe[0], &c, 1);
        velkarin::ui::CloseWithoutQuestions();
        QApplication::closeAllWindows();
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    velkarin::KeepSecretsOutOfCoreDumps();
    if (const std::string why = WhyNoDisplay(); !why.empty()) {
        // Without a display Qt's window platform aborts; --help and --version still answer.
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Velkarin"));
        QCoreApplication::setApplicationVersion(velkarin::ui::VersionText());
        QCommandLineParser parser;
        QCommandLineOption appDirOption = AppDirOption();
        AddOptions(parser, appDirOption);
        parser.process(core);
        std::fprintf(stderr, "velkarin: no display here (%s). Start it in a desktop session, or use velkarin-cli.\n",
                     why.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    velkarin::ui::SetUpApplication(app);

    QCommandLineParser parser;
    QCommandLineOption appDirOption = AppDirOption();
    AddOptions(parser, appDirOption);
    parser.process(app);

    std::optional<std::string> appDir;
    if (parser.isSet(appDirOption)) appDir = parser.value(appDirOption).toStdString();
    std::filesystem::path dir;
    try {
        dir = velkarin::AppFolder(velkarin::AppFolder::DefaultPath(appDir)).Root();
    } catch (const std::exception& e) {
        velkarin::ui::ShowMessage(nullptr, QMessageBox::Critical, QString::fromStdString(e.what()));
        return 1;
    }

    CloseOnSignals(app);
    // The desktop session ends: unsaved input is asked about when the session lets the program ask.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager& manager) {
        if (!manager.allowsInteraction()) velkarin::ui::CloseWithoutQuestions();
        QApplication::closeAllWindows();
        // A window the user chose to keep open (to save first) keeps the session from ending.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && !velkarin::ui::ClosingWithoutQuestions()) {
                manager.cancel();
                break;
            }
        }
        manager.release();
    });
    (new velkarin::ui::Form1(dir))->show();
    return app.exec();
}
