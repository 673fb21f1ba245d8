// velkarin: the window program. It starts on the start window.
#include <QApplication>
#include <QCommandLineParser>
#include <optional>

#include "platform/app_folder.h"
#include "ui/app_setup.h"
#include "ui/form1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velkarin::ui::SetUpApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velkarin: gathers material and posts an article to a blog."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption appDirOption(QStringLiteral("app-dir"),
                                    QStringLiteral("Application folder (default: $VELKARIN_HOME, else $XDG_DATA_HOME/velkarin)."),
                                    QStringLiteral("DIR"));
    parser.addOption(appDirOption);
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

    (new velkarin::ui::Form1(dir))->show();
    return app.exec();
}
