#pragma once
// frmAbout, the About box: the program's title, version and copyright.
#include <QDialog>

namespace velkarin::ui {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ColourRules();
};

}  // namespace velkarin::ui
