/*
 * Shows the small start window, whose button opens the main window and whose help menu opens the
 * About box. The two windows replace each other: this one closes once the main window is up, and a
 * new one is made when the main window signals a return.
 */
#include "ui/form1.h"

#include <QLayout>
#include <QMenuBar>
#include <QPushButton>

#include "ui/form2.h"
#include "ui/form_layout.h"
#include "ui/frm_about.h"
#include "ui/twips.h"

namespace velkarin::ui {

namespace {
// Only the button with an action is shown; the form's other three do nothing.
constexpr ControlRow kForm1Controls[] = {
    {"Command1", ControlKind::Button, "設定画面へ", 720, 720, 2415, 735},
};
}  // namespace

Form1::Form1(std::filesystem::path appDir, QWidget* parent) : QMainWindow(parent), appDir_(std::move(appDir)) {
    setObjectName("Form1");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Velkarin"));

    auto* client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);
    const qreal dpi = LogicalDpi(this);
    // Sizes are in twips, 1440 to the inch: at 96 dpi the 7335 by 4305 area is 489 by 287 pixels.
    client->setFixedSize(TwipsToPixels(7335, dpi), TwipsToPixels(4305, dpi));

    auto* command1 = BuildControls(client, kForm1Controls).Get<QPushButton>("Command1");
    command1->setDefault(true);
    connect(command1, &QPushButton::clicked, this, &Form1::Command1_Click);

    QMenu* menuhelp = menuBar()->addMenu(QStringLiteral("ヘルプ（&H）"));
    menuhelp->setObjectName("menuhelp");
    QAction* menuabout = menuhelp->addAction(QStringLiteral("about(&A)"), this, &Form1::menuabout_Click);
    menuabout->setObjectName("menuabout");

    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Form1::Command1_Click() {
    // Created without a parent, as a child would be destroyed together with this window.
    auto* main = new Form2(appDir_);
    main->setAttribute(Qt::WA_DeleteOnClose);
    // A copy for the lambda below: this window is already deleted when the signal comes, so
    // capturing `this` would dangle.
    const auto dir = appDir_;
    // "閉じる" brings a fresh start window back; the close box ends the program instead.
    connect(main, &Form2::returnToStart, [dir] { (new Form1(dir))->show(); });
    main->show();
    emit mainWindowOpened(main);
    close();
}

void Form1::menuabout_Click() {
    frmAbout about(this);
    about.exec();
}

}  // namespace velkarin::ui
