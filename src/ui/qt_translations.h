#pragma once
// Qt's own texts (the buttons of message boxes and file dialogs, the context menus of the text
// boxes) in Japanese, from the translations Qt ships (package qt6-translations-l10n).
class QCoreApplication;

namespace velkarin::ui {

// Installs Qt's Japanese translations on the application. False when they are not installed:
// the program then runs with Qt's English texts.
bool InstallQtJapanese(QCoreApplication& app);

}  // namespace velkarin::ui
