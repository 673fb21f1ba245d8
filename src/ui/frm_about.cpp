#include "ui/frm_about.h"

#include <QEvent>
#include <QPalette>

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/app_title.h"
#include "ui/app_setup.h"
#include "ui/form_layout.h"
#include "ui/twips.h"

namespace velkarin::ui {

namespace {

using enum ControlKind;

constexpr ControlRow kAboutControls[] = {
    {"picIcon", Picture, nullptr, 240, 240, 540, 540},
    {"lblTitle", Label, nullptr, 1050, 240, 3885, 480, ControlFont::Bold12},
    {"lblVersion", Label, nullptr, 1050, 780, 3885, 225},
    {"lblDescription", Label, "Copyright (C) Velkarin の開発者. All rights reserved.", 1050, 1125, 3885, 1170,
     ControlFont::Form, kTopLeft | kWordWrap},
    // The pair of rules draws the etched separator.
    {"Line1", Rule, "#808080", 84, 2430, 5562, 15},
    {"Line2", Rule, "#ffffff", 84, 2445, 5562, 15},
    {"cmdOK", Button, "OK", 4245, 2625, 1260, 345},
};

}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    const QString title = QString::fromUtf8(kApplicationTitle);
    setWindowTitle(title + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報"));
    setModal(true);
    const qreal dpi = LogicalDpi(this);
    setFixedSize(TwipsToPixels(5730, dpi), TwipsToPixels(3150, dpi));

    const Controls c = BuildControls(this, kAboutControls);
    auto* picIcon = c.Get<QLabel>("picIcon");
    const int iconSize = std::min(picIcon->width(), picIcon->height());
    picIcon->setPixmap(VelkarinPixmap(iconSize));
    c.Get<QLabel>("lblTitle")->setText(title);
    c.Get<QLabel>("lblVersion")->setText(QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + VersionText());
    // One pixel each, the white one right under the grey one, whatever the twips round to.
    auto* grey = c.Get<QFrame>("Line1");
    grey->setFixedHeight(1);
    c.Get<QFrame>("Line2")->setGeometry(grey->x(), grey->y() + 1, grey->width(), 1);
    ColourRules();

    auto* cmdOK = c.Get<QPushButton>("cmdOK");
    // The default button answers Enter; Esc rejects the dialog, which closes it the same way.
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    ShowLabelsAsPlainText(this);
}

void frmAbout::ColourRules() {
    // The etched line in the theme's own shades: grey and white would glare on a dark palette.
    const std::pair<const char*, QPalette::ColorRole> rules[] = {{"Line1", QPalette::Mid}, {"Line2", QPalette::Light}};
    for (const auto& [name, role] : rules) {
        auto* line = findChild<QFrame*>(QString::fromLatin1(name));
        if (!line) continue;
        QPalette p = line->palette();
        p.setColor(QPalette::Window, palette().color(role));
        line->setPalette(p);
    }
}

void frmAbout::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) ColourRules();
}

}  // namespace velkarin::ui
