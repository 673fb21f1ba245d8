#pragma once
// The forms' controls as data: designer name, kind, caption and place in twips, one row a control.
// One loop turns a table into widgets; each form's constructor keeps only its special cases and
// its wiring.
#include <QHash>
#include <QString>
#include <QWidget>
#include <span>

namespace velkarin::ui {

enum class ControlKind {
    Label,     // caption as given
    TextBox,   // a one-line box, empty
    TextArea,  // a multi-line editor with its vertical scroll bar always shown; Tab moves on
    ComboBox,  // editable drop-down
    Button,
    CheckBox,
    Picture,  // an empty label the form draws a picture into
    Rule,     // a one-pixel line; the caption is its colour ("#808080")
};

enum class ControlFont {
    Form,     // the form's own
    Gothic9,  // the forms' Japanese gothic face at 9 points
    Size9,    // the form's face at 9 points
    Bold12,   // the form's face at 12 points, bold
};

// Label options.
enum ControlFlag : unsigned {
    kNoFlags = 0,
    kTopLeft = 1,   // text at the top left corner, as the forms draw captions
    kWordWrap = 2,  // long text wraps within the label
};

struct ControlRow {
    const char* name;  // the designer name, the widget's object name
    ControlKind kind;
    const char* caption;           // UTF-8; nullptr when the form sets it
    int left, top, width, height;  // twips
    ControlFont font = ControlFont::Form;
    unsigned flags = kNoFlags;
};

// The controls of a form by designer name.
class Controls {
public:
    template <typename T>
    T* Get(const char* name) const {
        return qobject_cast<T*>(widgets_.value(QString::fromLatin1(name)));
    }
    void Add(QWidget* w) { widgets_.insert(w->objectName(), w); }

private:
    QHash<QString, QWidget*> widgets_;
};

// Creates the rows' controls on `parent` in table order, so that a later control lies above an
// earlier one it overlaps.
Controls BuildControls(QWidget* parent, std::span<const ControlRow> rows);

}  // namespace velkarin::ui
