/*
 * Gathers an article's material in a run that posts nothing and shows the result in a preview
 * window. Preview checks the item count, starts the run and returns; the callback later fills the
 * dialog or reports the failure, and ends the running state either way.
 */
#include "ui/preview_adapter.h"

#include <QMessageBox>

#include "driver/post_operation.h"
#include "driver/run_checks.h"
#include "ui/app_setup.h"
#include "ui/preview_dialog.h"
#include "ui/qt_text.h"
#include "ui/run_controller.h"
#include "ui/run_host.h"
#include "ui/run_messages.h"

namespace velkarin::ui {

void PreviewAdapter::Preview() {
    RunController& runs = host_.Runs();
    if (runs.IsRunning()) return;
    const WindowValues w = host_.Snapshot();
    host_.SetStatusTip(QString());
    if (const std::string problem = ItemCountProblem(w.Text9); !problem.empty()) {
        host_.SetStatusLine(QStringLiteral("投稿しませんでした。"));
        ShowMessage(host_.Window(), QMessageBox::Warning, Q(problem));
        host_.FocusControl("Text9");
        return;
    }
    PostInput input;
    input.article = ArticleFromWindow(w);
    host_.SetStatusLine(QStringLiteral("プレビューの素材を集めています…"));
    const bool started = runs.Run<PreviewOperation>(std::move(input), [this](RunOutcome<PostResult>& outcome) {
        const RunEnd& end = outcome.end;
        if (end.ok) {
            host_.SetStatusLine(QStringLiteral("プレビューを表示しました（投稿はしていません）。"));
            // The dialog deletes itself when closed, so this test relies on dialog_ being null by
            // then. One still open is reused and given the new articles.
            if (!dialog_) {
                dialog_ = new PreviewDialog(host_.Window());
                dialog_->setAttribute(Qt::WA_DeleteOnClose);
            }
            dialog_->ShowArticles(outcome.result.preview);
            dialog_->show();
            dialog_->raise();
            ShowWarnings(host_.Window(), end.settingsWarnings);
        } else {
            ShowRunFailure(host_, end);
        }
        host_.SetRunning(false);
    });
    // The window is set running only if the run began, as the callback is what sets it back.
    if (started) host_.SetRunning(true);
}

}  // namespace velkarin::ui
