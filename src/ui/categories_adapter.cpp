/*
 * Asks the blog in the window's controls for its categories and fills the drop-down. The fetch is
 * handed to the run controller with a callback; on success the callback reads the list back from
 * the folder, otherwise it reports the failure.
 */
#include "ui/categories_adapter.h"

#include <QMessageBox>

#include "driver/categories_operation.h"
#include "ui/app_setup.h"
#include "ui/qt_text.h"
#include "ui/run_controller.h"
#include "ui/run_host.h"
#include "ui/run_messages.h"
#include "xmlrpc/category_list.h"

namespace velkarin::ui {

void CategoriesAdapter::Fetch() {
    RunController& runs = host_.Runs();
    if (runs.IsRunning()) return;
    const WindowValues w = host_.Snapshot();
    host_.SetStatusTip(QString());
    host_.SetStatusLine(QStringLiteral("カテゴリ一覧を取得しています…"));
    CategoriesInput input{w.id, w.pass, w.url};
    const bool started = runs.Run<CategoriesOperation>(std::move(input), [this](RunOutcome<CategoriesResult>& outcome) {
        if (outcome.end.ok) {
            // The list as catelist.txt keeps it: what Shift_JIS cannot hold is read back as written.
            try {
                host_.OfferCategories(ReadCategoryList(host_.Folder()));
            } catch (const std::exception& e) {
                ShowMessage(host_.Window(), QMessageBox::Warning,
                            QStringLiteral("カテゴリ一覧を読み込めませんでした。\n") + Q(e.what()));
            }
            ShowWarnings(host_.Window(), outcome.end.settingsWarnings);
        } else {
            ShowRunFailure(host_, outcome.end);
        }
        // Reached on success and failure alike; the catch above also keeps a failed read from
        // skipping it, which would leave the window locked.
        host_.SetRunning(false);
    });
    // Only the callback unlocks the window, so a run that did not start must not lock it.
    if (started) host_.SetRunning(true);
}

}  // namespace velkarin::ui
