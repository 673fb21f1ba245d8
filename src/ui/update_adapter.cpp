#include "ui/update_adapter.h"

#include "driver/update_operation.h"
#include "ui/run_controller.h"
#include "ui/run_host.h"
#include "ui/run_messages.h"

namespace velkarin::ui {

ArticleSelection LoginsFromWindow(const WindowValues& w) {
    ArticleSelection logins;
    logins.login = w.id;
    // The field's password was typed for the blog the URL field names, and goes to that blog only;
    // the rows chosen on other blogs get theirs from wploop.csv or the keyring.
    logins.url = w.url;
    logins.passwordGiven = !w.pass.empty() && !w.url.empty();
    logins.password = logins.passwordGiven ? w.pass : std::string();
    return logins;
}

void UpdateAdapter::Update(const std::vector<std::int64_t>& rowIds) {
    RunController& runs = host_.Runs();
    if (runs.IsRunning() || rowIds.empty()) return;
    // The article as the main window holds it now.
    const WindowValues w = host_.Snapshot();
    UpdateInput input{LoginsFromWindow(w), rowIds, ArticleFromWindow(w), {}};
    input.article.loop = false;
    host_.SetStatusLine(QStringLiteral("記事を更新しています…"));
    const bool started = runs.Run<UpdateOperation>(std::move(input), [this](RunOutcome<ArticleChanges>& outcome) {
        EndArticleChanges(host_, outcome.result.changes, outcome.end, false);
    });
    if (started) host_.SetRunning(true);
}

}  // namespace velkarin::ui
