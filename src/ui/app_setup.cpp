#include "ui/app_setup.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextDocument>

#include "platform/app_title.h"
#include "platform/version.h"
#include "ui/qt_translations.h"

// Resources of a static library must be registered by hand, from the global namespace.
static void InitVelkarinResources() { Q_INIT_RESOURCE(velkarin); }

namespace velkarin::ui {

namespace {
const char kGothic[] = "ＭＳゴシック";
const char kPGothic[] = "ＭＳ Ｐゴシック";
}  // namespace

void SetUpApplication(QApplication& app) {
    InitVelkarinResources();
    // fontconfig knows no alias for the Windows gothic faces and would fall back to a Latin face
    // with stand-in glyphs; the IPA fonts have the same metrics the forms were drawn with.
    QFont::insertSubstitution(kGothic, "IPAGothic");
    QFont::insertSubstitution(kPGothic, "IPAPGothic");
    app.setApplicationName("Velkarin");
    app.setApplicationVersion(VersionText());
    app.setFont(QFont(kPGothic, 9));
    app.setWindowIcon(VelkarinIcon());
    InstallQtJapanese(app);
}

QFont GothicFont(int pointSize) { return QFont(kGothic, pointSize); }

QPixmap VelkarinPixmap(int size) {
    InitVelkarinResources();
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/velkarin/velkarin.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon VelkarinIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(VelkarinPixmap(size));
    return icon;
}

QString VersionText() { return QString::fromLatin1(kVersionText); }

namespace {
bool g_closingWithoutQuestions = false;
}  // namespace

void CloseWithoutQuestions() { g_closingWithoutQuestions = true; }
bool ClosingWithoutQuestions() { return g_closingWithoutQuestions; }

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QString::fromUtf8(kShortName), text, QMessageBox::Ok, parent);
    box.setObjectName("messageBox");
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void ShowLabelsAsPlainText(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
    }
}

QString PlainToolTip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace velkarin::ui
