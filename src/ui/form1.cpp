#include "ui/form1.h"

#include <QLayout>
#include <QMenuBar>
#include <QPushButton>

#include "ui/form2.h"
#include "ui/frm_about.h"
#include "ui/twips.h"

namespace velkarin::ui {

Form1::Form1(std::filesystem::path appDir, QWidget* parent) : QMainWindow(parent), appDir_(std::move(appDir)) {
    setObjectName("Form1");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Velkarin"));

    auto* client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);
    const qreal dpi = LogicalDpi(this);
    client->setFixedSize(TwipsToPixels(7335, dpi), TwipsToPixels(4305, dpi));

    // Only the button with an action is shown; the form's other three do nothing.
    auto* command1 = new QPushButton(QStringLiteral("設定画面へ"), client);
    command1->setObjectName("Command1");
    PlaceInTwips(command1, 720, 720, 2415, 735);
    command1->setDefault(true);
    connect(command1, &QPushButton::clicked, this, &Form1::Command1_Click);

    QMenu* menuhelp = menuBar()->addMenu(QStringLiteral("ヘルプ（&H）"));
    menuhelp->setObjectName("menuhelp");
    QAction* menuabout = menuhelp->addAction(QStringLiteral("about(&A)"), this, &Form1::menuabout_Click);
    menuabout->setObjectName("menuabout");

    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Form1::Command1_Click() {
    auto* main = new Form2(appDir_);
    main->setAttribute(Qt::WA_DeleteOnClose);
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
