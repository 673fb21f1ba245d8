/*
 * Turns the end of a run into text on the status line and in message boxes. EndArticleChanges
 * picks the way for an update or deletion: a run that ended ok gets a box with one report on the
 * blogs, any other goes through ShowRunFailure. Both put the settings' warnings after the main
 * text, and the window is unlocked only after that.
 */
#include "ui/run_messages.h"

#include <QMessageBox>
#include <QStringList>

#include "platform/app_title.h"
#include "ui/app_setup.h"
#include "ui/qt_text.h"
#include "ui/run_host.h"

namespace velkarin::ui {

QString JoinedWarnings(const std::vector<std::string>& warnings) {
    QStringList lines;
    for (const std::string& w : warnings) lines << Q(w);
    return lines.join(QLatin1Char('\n'));
}

// An empty message gives the warnings alone, without leading blank lines, which ShowWarnings
// relies on. The message M with warnings a and b gives M, a blank line, then "警告: a" and "警告: b"
// on lines of their own.
QString WithWarnings(const QString& message, const std::vector<std::string>& warnings) {
    QStringList lines;
    for (const std::string& w : warnings) lines << QStringLiteral("警告: ") + Q(w);
    if (lines.isEmpty()) return message;
    const QString said = lines.join(QLatin1Char('\n'));
    return message.isEmpty() ? said : message + QStringLiteral("\n\n") + said;
}

void ShowWarnings(QWidget* parent, const std::vector<std::string>& warnings) {
    if (!warnings.empty()) ShowMessage(parent, QMessageBox::Warning, WithWarnings(QString(), warnings));
}

void ShowRunFailure(RunHost& host, const RunEnd& end) {
    // The settings' warnings go with whatever box ends the run, as the command line prints them
    // whatever the command.
    const QString message = WithWarnings(Q(end.message), end.settingsWarnings);
    // A cancel puts its own message on the status line; an error puts a fixed sentence there and
    // leaves the details to the box.
    if (end.cancelled) {
        host.SetStatusLine(Q(end.message));
        ShowMessage(host.Window(), QMessageBox::Information, message);
    } else {
        host.SetStatusLine(QStringLiteral("エラーで止まりました。"));
        ShowMessage(host.Window(), QMessageBox::Critical, message);
    }
}

namespace {

void ShowArticleChanges(RunHost& host, const std::vector<BlogChange>& changes, const RunEnd& end, bool deleting) {
    QStringList lines;
    for (const std::string& line : BlogChangeLines(changes, deleting)) lines << Q(line);
    // The settings' warnings after the blogs' outcomes, as the command line prints them.
    QString text = lines.join('\n');
    // The first warning follows a blank line and the later ones a single line break, the same
    // layout WithWarnings gives.
    for (std::size_t i = 0; i < end.settingsWarnings.size(); ++i)
        text += QString::fromLatin1(i == 0 ? "\n\n" : "\n") + QStringLiteral("警告: ") + Q(end.settingsWarnings[i]);
    const QString head =
        deleting ? QStringLiteral("削除の結果（ブログごと）") : QStringLiteral("更新の結果（ブログごと）");
    host.SetStatusLine(head);
    // The icon is a warning as soon as AllWent does not hold for the changes, though the run
    // itself ended ok.
    QMessageBox box(AllWent(changes) ? QMessageBox::Information : QMessageBox::Warning,
                    QString::fromUtf8(kApplicationTitle), head + QStringLiteral("\n\n") + text, QMessageBox::Ok,
                    host.Window());
    box.setObjectName("changesBox");
    // The lines come from the run, so they are shown as typed; left to guess, the box could take
    // text with tags for rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void EndArticleChanges(RunHost& host, const std::vector<BlogChange>& changes, const RunEnd& end, bool deleting) {
    if (end.ok)
        ShowArticleChanges(host, changes, end, deleting);
    else
        ShowRunFailure(host, end);
    // Comes after the report, whose exec returns once the box is closed, so the inputs stay locked
    // while it is read. It runs on failure too, or the window would stay locked.
    host.SetRunning(false);
    host.HistoryChanged();
}

}  // namespace velkarin::ui
