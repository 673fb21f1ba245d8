/*
 * Turns a table of control rows into widgets on a form. Create picks the widget class from the
 * row's kind, then BuildControls gives each widget its parent, name, place and font and files it
 * under its name. A form later fetches controls with Controls::Get, which returns null if the type
 * asked for does not fit the class made here.
 */
#include "ui/form_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/app_setup.h"
#include "ui/twips.h"

namespace velkarin::ui {

namespace {

// The widget comes back without a parent, and BuildControls hands it to the form, which then owns
// it. A null caption becomes an empty string.
QWidget* Create(const ControlRow& row) {
    const QString caption = row.caption ? QString::fromUtf8(row.caption) : QString();
    switch (row.kind) {
        case ControlKind::Label:
        case ControlKind::Picture: {
            auto* label = new QLabel(caption);
            if (row.flags & kTopLeft) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (row.flags & kWordWrap) label->setWordWrap(true);
            return label;
        }
        case ControlKind::TextBox: return new QLineEdit;
        case ControlKind::TextArea: {
            auto* area = new QPlainTextEdit(caption);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setTabChangesFocus(true);
            return area;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox;
            combo->setEditable(true);
            return combo;
        }
        case ControlKind::Button: return new QPushButton(caption);
        case ControlKind::CheckBox: return new QCheckBox(caption);
        case ControlKind::Rule: {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::NoFrame);
            // With no frame drawn, the line is nothing but its filled background, so without this
            // the Window colour set below would not show.
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, QColor(caption));
            line->setPalette(palette);
            return line;
        }
    }
    return new QWidget;
}

}  // namespace

Controls BuildControls(QWidget* parent, std::span<const ControlRow> rows) {
    Controls controls;
    for (const ControlRow& row : rows) {
        QWidget* w = Create(row);
        // The parent comes first because a child inherits its font: Bold12 below starts from
        // w->font() and needs the form's face in it.
        w->setParent(parent);
        w->setObjectName(QString::fromLatin1(row.name));
        PlaceInTwips(w, row.left, row.top, row.width, row.height);
        switch (row.font) {
            case ControlFont::Form: break;
            case ControlFont::Gothic9: w->setFont(GothicFont(9)); break;
            case ControlFont::Size9: {
                QFont f = parent->font();
                f.setPointSize(9);
                w->setFont(f);
                break;
            }
            case ControlFont::Bold12: {
                QFont f = w->font();
                f.setPointSize(12);
                f.setBold(true);
                w->setFont(f);
                break;
            }
        }
        // Add files the widget under its object name, so the name must be set by now. If two rows
        // shared a name, both widgets would exist but Get would find only the later one.
        controls.Add(w);
    }
    return controls;
}

}  // namespace velkarin::ui
