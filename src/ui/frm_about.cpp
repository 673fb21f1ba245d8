#include "ui/frm_about.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "driver/post_run.h"
#include "ui/app_setup.h"
#include "ui/twips.h"

namespace velkarin::ui {

namespace {

// A one-pixel rule in the given colour; the pair of them draws the etched separator.
QFrame* Rule(QWidget* parent, const char* name, const QColor& colour) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}

}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    const QString title = QString::fromUtf8(kApplicationTitle);
    setWindowTitle(title + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"));
    setModal(true);
    const qreal dpi = LogicalDpi(this);
    setFixedSize(TwipsToPixels(5730, dpi), TwipsToPixels(3150, dpi));

    auto* picIcon = new QLabel(this);
    picIcon->setObjectName("picIcon");
    PlaceInTwips(picIcon, 240, 240, 540, 540);
    const int iconSize = std::min(picIcon->width(), picIcon->height());
    picIcon->setPixmap(VelkarinPixmap(iconSize));

    auto* lblTitle = new QLabel(title, this);
    lblTitle->setObjectName("lblTitle");
    QFont big = lblTitle->font();
    big.setPointSize(12);
    big.setBold(true);
    lblTitle->setFont(big);
    PlaceInTwips(lblTitle, 1050, 240, 3885, 480);

    auto* lblVersion = new QLabel(QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + VersionText(), this);
    lblVersion->setObjectName("lblVersion");
    PlaceInTwips(lblVersion, 1050, 780, 3885, 225);

    auto* lblDescription = new QLabel(QStringLiteral("Copyright (C) Velkarin の開発者. All rights reserved."), this);
    lblDescription->setObjectName("lblDescription");
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceInTwips(lblDescription, 1050, 1125, 3885, 1170);

    QFrame* grey = Rule(this, "Line1", QColor(0x80, 0x80, 0x80));
    PlaceInTwips(grey, 84, 2430, 5562, 15);
    QFrame* white = Rule(this, "Line2", Qt::white);
    PlaceInTwips(white, 84, 2445, 5562, 15);
    grey->setFixedHeight(1);
    white->setGeometry(grey->x(), grey->y() + 1, grey->width(), 1);

    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName("cmdOK");
    PlaceInTwips(cmdOK, 4245, 2625, 1260, 345);
    // The default button answers Enter; Esc rejects the dialog, which closes it the same way.
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace velkarin::ui
