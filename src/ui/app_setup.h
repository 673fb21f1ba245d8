#pragma once
// What every window of the program shares: the fonts, the icon, the version and the message box.
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

namespace velkarin::ui {

// Maps the Windows font names the forms ask for to the installed IPA fonts, sets the window
// font and the program's icon. Call once after the QApplication exists.
void SetUpApplication(QApplication& app);

// The font the labels of the main window use: "ＭＳゴシック" at the given size.
QFont GothicFont(int pointSize);

// The program's icon, drawn from the SVG embedded in the program.
QIcon VelkarinIcon();
QPixmap VelkarinPixmap(int size);

// "0.2.3": major, minor and revision.
QString VersionText();

// The program ends on a signal or with the desktop session: its windows close without asking
// anything, as no one may be there to answer.
void CloseWithoutQuestions();
bool ClosingWithoutQuestions();

// A modal message box with an OK button only and "Velkarin" as its caption; returns when
// the user closed it. The text is shown as plain text: messages quote servers, whose words must
// never become markup or a link.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);

// A tooltip that shows `text` as written, line breaks kept. Qt reads a tooltip that looks like
// markup as rich text, and a tooltip here may hold what a server wrote.
QString PlainToolTip(const QString& text);

// Makes every label under `root` that Qt would read as markup when its text looks like some (Qt's
// AutoText, the default) show its text as written. Called at the end of each window's setup: labels
// here show what services and servers answer, and markup from them could draw fake headings, open
// `file:` links or load a local "image" without end. A label that is meant to hold markup says
// so with Qt::RichText and is left alone.
void ShowLabelsAsPlainText(QWidget* root);

}  // namespace velkarin::ui
