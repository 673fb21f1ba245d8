/*
 * Deletes the posted articles of chosen history rows once the user has confirmed. The logins come
 * from the window's current values, and the run's callback passes the changes and the outcome to
 * the ending shared with other article changes.
 */
#include "ui/delete_adapter.h"

#include <QMessageBox>

#include "driver/delete_operation.h"
#include "platform/app_title.h"
#include "ui/run_controller.h"
#include "ui/run_host.h"
#include "ui/run_messages.h"
#include "ui/update_adapter.h"

namespace velkarin::ui {

void DeleteAdapter::Delete(const std::vector<std::int64_t>& rowIds, QWidget* asking) {
    RunController& runs = host_.Runs();
    if (runs.IsRunning() || rowIds.empty()) return;
    QMessageBox box(
        QMessageBox::Warning, QString::fromUtf8(kApplicationTitle),
        QStringLiteral("選んだ %1 行の記事を、投稿したブログから削除します。よろしいですか？").arg(rowIds.size()),
        QMessageBox::Yes | QMessageBox::No, asking ? asking : host_.Window());
    box.setObjectName("confirmDeleteBox");
    box.setTextFormat(Qt::PlainText);
    // Enter alone must not delete anything; closing the box also counts as No.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return;
    // Built only after a Yes, so a refused question neither reads the window nor touches the
    // status line.
    DeleteInput input{LoginsFromWindow(host_.Snapshot()), rowIds, false};
    host_.SetStatusLine(QStringLiteral("記事を削除しています…"));
    const bool started = runs.Run<DeleteOperation>(std::move(input), [this](RunOutcome<DeleteResult>& outcome) {
        EndArticleChanges(host_, outcome.result.changes, outcome.end, true);
    });
    if (started) host_.SetRunning(true);
}

}  // namespace velkarin::ui
