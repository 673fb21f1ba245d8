// The main window's part in an article's life after posting: drafts, scheduled posts, and the
// history window's 更新 and 削除.
#include <QLabel>
#include <QMessageBox>

#include "driver/article_life.h"
#include "driver/post_run.h"
#include "platform/app_title.h"
#include "platform/error.h"
#include "ui/form2.h"
#include "ui/history_dialog.h"
#include "ui/qt_text.h"
#include "ui/run_controller.h"
#include "ui/schedule_dialog.h"

namespace velkarin::ui {

// A draft goes through the same StartPost as the other kinds of post; only options.mode differs.
// While a run is active the click does nothing.
void Form2::menuDraft_Click() {
    if (run_->IsRunning()) return;
    PostOptions options;
    options.mode = PostMode::Draft;
    StartPost(RunKind::Post, Snapshot(), options);
}

void Form2::menuSchedule_Click() {
    if (run_->IsRunning()) return;
    PostOptions options;
    // A false answer leaves before anything is started. The window is read after the time is
    // chosen, so Snapshot() holds its values as of that moment.
    if (!AskScheduleTime(this, options.publishAt)) return;
    options.mode = PostMode::Scheduled;
    StartPost(RunKind::Post, Snapshot(), options);
}

void Form2::ChangeHistoryArticles(RunKind kind, const std::vector<std::int64_t>& rowIds) {
    if (run_->IsRunning() || rowIds.empty()) return;
    // Only deletion asks first; an update goes straight on to the run.
    if (kind == RunKind::Delete) {
        QMessageBox box(
            QMessageBox::Warning, QString::fromUtf8(kApplicationTitle),
            QStringLiteral("選んだ %1 行の記事を、投稿したブログから削除します。よろしいですか？").arg(rowIds.size()),
            QMessageBox::Yes | QMessageBox::No, history_ ? static_cast<QWidget*>(history_) : this);
        box.setObjectName("confirmDeleteBox");
        // Enter on the box chooses No, and any result other than Yes, Esc included, gives up the
        // deletion.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) return;
    }
    // The article as the main window holds it now; the window's password serves a single blog,
    // wploop.csv the others.
    const WindowValues w = Snapshot();
    ArticleSelection logins;
    logins.login = w.id;
    logins.passwordGiven = !w.pass.empty();
    logins.password = w.pass;
    using Changes = std::vector<BlogChange>;
    // The lambda holds copies of the row ids, the window's values and the login, so the work
    // depends on neither this function's locals nor the controls.
    auto work = [kind, rowIds, w, logins](const RunContext& ctx, Changes& changes) {
        const std::vector<ArticleTarget> targets = ArticleTargetsOfRows(ctx, rowIds);
        // When no chosen row yields a target, the throw comes before UpdateArticles or
        // DeleteArticles is called.
        if (targets.empty()) throw VelkarinError("選んだ行の記事は削除済みです。何も変えていません。", "history");
        changes =
            kind == RunKind::Update ? UpdateArticles(ctx, targets, logins, w) : DeleteArticles(ctx, targets, logins);
    };
    status_->setText(kind == RunKind::Update ? QStringLiteral("記事を更新しています…")
                                             : QStringLiteral("記事を削除しています…"));
    // These members are set before Start because ShowArticleChanges reads runKind_ and changes_,
    // and must not find an earlier run's values there.
    runKind_ = kind;
    runNotes_.clear();
    changes_.clear();
    // The results move into changes_ before OnRunFinished is called, since the report is built
    // from the member. The window switches to its running state only if Start accepts the work.
    if (run_->Start<Changes>(work, [this](const RunEnd& end, Changes& changes) {
            changes_ = std::move(changes);
            OnRunFinished(end);
        }))
        SetRunning(true);
}

void Form2::ShowArticleChanges(const RunEnd& end) {
    const bool deleting = runKind_ == RunKind::Delete;
    const std::vector<BlogChange>& changes = changes_;
    QStringList lines;
    for (const std::string& line : BlogChangeLines(changes, deleting)) lines << Q(line);
    // The settings' warnings after the blogs' outcomes, as the command line prints them.
    QString text = lines.join('\n');
    // A blank line parts the first warning from the outcomes, and later ones follow on lines of
    // their own: two warnings add "\n\n警告: a\n警告: b".
    for (std::size_t i = 0; i < end.settingsWarnings.size(); ++i)
        text += QString::fromLatin1(i == 0 ? "\n\n" : "\n") + QStringLiteral("警告: ") + Q(end.settingsWarnings[i]);
    const QString head =
        deleting ? QStringLiteral("削除の結果（ブログごと）") : QStringLiteral("更新の結果（ブログごと）");
    status_->setText(head);
    QMessageBox box(AllWent(changes) ? QMessageBox::Information : QMessageBox::Warning,
                    QString::fromUtf8(kApplicationTitle), head + QStringLiteral("\n\n") + text, QMessageBox::Ok, this);
    box.setObjectName("changesBox");
    // Blog and warning text is shown literally, so markup in it is not rendered.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace velkarin::ui
