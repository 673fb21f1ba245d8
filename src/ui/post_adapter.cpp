/*
 * Turns the window's values into posting runs and handles how each one ends. The post commands
 * take a snapshot and reach Launch, which asks about recent articles, keeps values_ and input_ and
 * starts the run. Finished then shows the box that fits the outcome and may call Again, which
 * launches once more from the kept values. RetryFailed runs another operation, and RetryFinished
 * refills input_ so that ShowDone serves both. A window set running is set back before a follow-up
 * run starts.
 */
#include "ui/post_adapter.h"

#include <QMessageBox>
#include <QStringList>

#include "driver/material_summary.h"
#include "driver/post_operation.h"
#include "driver/post_run.h"
#include "driver/run_checks.h"
#include "platform/time_text.h"
#include "ui/app_setup.h"
#include "ui/completion_box.h"
#include "ui/post_prompts.h"
#include "ui/qt_text.h"
#include "ui/run_controller.h"
#include "ui/run_host.h"
#include "ui/run_messages.h"
#include "ui/schedule_dialog.h"

namespace velkarin::ui {

void PostAdapter::Post() {
    if (host_.Runs().IsRunning()) return;
    const WindowValues w = host_.Snapshot();
    // A new run: the summary of an earlier post is not this run's.
    host_.SetStatusTip(QString());
    if (!CheckValues(w)) return;
    Launch(w, PostInput{});
}

void PostAdapter::PostDraft() {
    if (host_.Runs().IsRunning()) return;
    PostInput input;
    input.mode = PostMode::Draft;
    Launch(host_.Snapshot(), input);
}

void PostAdapter::PostScheduled() {
    if (host_.Runs().IsRunning()) return;
    PostInput input;
    // The snapshot is taken after this question, so the run uses the window's values as they are
    // once a time is chosen. Without a time nothing is launched.
    if (!AskScheduleTime(host_.Window(), host_.Runs().clock(), input.publishAt)) return;
    input.mode = PostMode::Scheduled;
    Launch(host_.Snapshot(), input);
}

// Tells only the first problem found. An empty Combo1 counts as one only while Check4 is off; the
// item count is checked either way. box stays null when all is well, and otherwise names the
// control that gets the focus.
bool PostAdapter::CheckValues(const WindowValues& w) {
    const char* box = nullptr;
    QString why;
    if (!w.Check4 && w.Combo1.empty()) {
        box = "Combo1";
        why = QString::fromUtf8(kNoCategoryMessage);
    } else if (const std::string problem = ItemCountProblem(w.Text9); !problem.empty()) {
        box = "Text9";
        why = Q(problem);
    }
    if (!box) return true;
    host_.SetStatusLine(QStringLiteral("投稿しませんでした。"));
    ShowMessage(host_.Window(), QMessageBox::Warning, why);
    host_.FocusControl(box);
    return false;
}

void PostAdapter::Launch(const WindowValues& w, PostInput input) {
    RunController& runs = host_.Runs();
    // Tested again here because a question such as the schedule dialog may have been open since
    // the caller's test, and Again makes none of its own.
    if (runs.IsRunning()) return;
    input.article = ArticleFromWindow(w);
    // The box beside the loop's says it for this run, whatever velkarin.toml says.
    if (w.Check4 && !input.keepGoing) input.keepGoing = w.keepGoing;
    // This may set skipPosted in input, so it has to come before input_ is copied. A refusal
    // leaves values_ and input_ as the previous run set them.
    if (!ConfirmRepost(host_.Window(), host_.Folder(), input, runs.clock().Now())) {
        host_.SetStatusLine(QStringLiteral("投稿しませんでした。"));
        return;
    }
    values_ = w;
    host_.SetStatusLine(QStringLiteral("投稿を始めます…"));
    host_.SetStatusTip(QString());
    // Copied before the move below, because Finished, ShowDone and Again still read the mode, time
    // and article after the run has taken its input.
    input_ = input;
    if (runs.Run<PostOperation>(std::move(input), [this](RunOutcome<PostResult>& outcome) { Finished(outcome); }))
        host_.SetRunning(true);
}

void PostAdapter::Again(const PostResult& result, int fromRecord) {
    // The material gathered for the stopped run: the sources are not asked again. A draft or
    // scheduled run goes on as one.
    PostInput input;
    // skipPosted is not carried over, so Launch may ask about recently posted articles again.
    input.mode = input_.mode;
    input.publishAt = input_.publishAt;
    input.fromRecord = fromRecord;
    input.material = result.material;
    // The kept values are used and not a new snapshot, so edits made in the window since the
    // stopped run do not reach this one.
    Launch(values_, input);
}

void PostAdapter::ShowDone(const RunOutcome<PostResult>& outcome) {
    const PostResult& result = outcome.result;
    CompletionReport report;
    report.published = result.published;
    for (const SkippedPost& p : result.skipped) {
        // A record number above 0 is put in front, as in 「3 件目: 」; otherwise the title and time
        // stand alone.
        report.skipped << (p.record > 0 ? QStringLiteral("%1 件目: ").arg(p.record) : QString()) +
                              QStringLiteral("「%1」（%2 に投稿）").arg(Q(p.title), Q(LocalTimeText(p.earlier.time)));
    }
    report.loop = input_.article.loop;
    report.warnings = JoinedWarnings(outcome.end.warnings);
    // A plain publish sets no headline here, a draft or scheduled run gets one from its mode and
    // time, and a loop with failures replaces either below.
    if (input_.mode != PostMode::Publish)
        report.headline = Q(CompletionMessage(input_.mode, input_.publishAt, result.published));
    // A loop that went on past failed records says how it went instead of the completion message.
    const bool someFailed = result.keptGoing && !result.failures.empty();
    if (someFailed) report.headline = Q(LoopSummaryLine(result));
    // True when no article went out and at least one was skipped. The material is then left out of
    // the report, and the status line says so unless failed records take precedence.
    const bool nothingPosted = report.published.empty() && !report.skipped.isEmpty();
    if (result.material && !nothingPosted) {
        for (const std::string& line : MaterialSummaryLines(*result.material)) report.material << Q(line);
        report.materialMissing = TickedSourceGaveNothing(*result.material, input_.article.material);
    }
    host_.SetStatusLine(someFailed ? Q(LoopSummaryLine(result))
                        : nothingPosted ? QStringLiteral("記事は投稿しませんでした（投稿済みを飛ばしました）。")
                                        : QString::fromUtf8(kCompletionMessage));
    host_.SetStatusTip(PlainToolTip(host_.Runs().Notes().join(QStringLiteral("\n"))));
    ShowCompletion(host_.Window(), report);
}

void PostAdapter::Finished(RunOutcome<PostResult>& outcome) {
    const RunEnd& end = outcome.end;
    const PostResult& result = outcome.result;
    const bool loop = input_.article.loop;
    const int currentRecord = host_.Runs().CurrentRecord();
    const QString message = WithWarnings(Q(end.message), end.settingsWarnings);
    // Whatever the box asks, the run is over once it is closed; a loop's report is shown then.
    auto over = [this, loop, &result] {
        host_.SetRunning(false);
        host_.HistoryChanged();
        if (loop && !result.records.empty()) host_.ShowLoopReport(result);
    };
    // The order of the branches matters. A cancelled loop with a known record can be resumed, so
    // it is tested before the general cancel; an error with a record number offers a resume, a
    // failed single post a retry, and a loop error without a record only a message.
    if (end.ok) {
        ShowDone(outcome);
    } else if (end.cancelled && loop && currentRecord > 0) {
        // The records posted before the cancel are named; the loop can go on where it stopped.
        QStringList posted;
        for (const Published& p : result.published) posted << QStringLiteral("%1 件目").arg(p.record);
        // If the record under way at the cancel is the last one published, it is done and the loop
        // goes on after it. With records 1 to 3 published and 3 current, from is 4; with only 1
        // and 2 published, it is 3 and that record is posted again.
        const int from = !result.published.empty() && result.published.back().record == currentRecord
                             ? currentRecord + 1
                             : currentRecord;
        const QString text =
            WithWarnings(Q(end.message) + QStringLiteral("\n") +
                             (posted.isEmpty() ? QStringLiteral("中止する前に投稿した記事はありません。")
                                               : QStringLiteral("中止する前に投稿した記事: ") +
                                                     posted.join(QStringLiteral("、")) + QStringLiteral("。")),
                         end.settingsWarnings);
        host_.SetStatusLine(Q(end.message));
        const bool resume = AskResume(host_.Window(), text, from, true);
        // This has to come before Again: its SetRunning(false) would otherwise undo the
        // SetRunning(true) of the run Again starts.
        over();
        if (resume) Again(result, from);
        return;
    } else if (end.cancelled) {
        host_.SetStatusLine(Q(end.message));
        ShowMessage(host_.Window(), QMessageBox::Information, message);
    } else if (result.stoppedAt > 0) {
        host_.SetStatusLine(QStringLiteral("エラーで止まりました。"));
        const bool resume = AskResume(host_.Window(), message, result.stoppedAt);
        over();
        // The failed record and those after it, with the values and material of the stopped run.
        if (resume) Again(result, result.stoppedAt);
        return;
    } else if (!loop) {
        host_.SetStatusLine(QStringLiteral("エラーで止まりました。"));
        host_.SetStatusTip(PlainToolTip(host_.Runs().Notes().join(QStringLiteral("\n"))));
        const bool retry = AskRetry(host_.Window(), message);
        over();
        if (retry) Again(result, 1);
        return;
    } else {
        host_.SetStatusLine(QStringLiteral("エラーで止まりました。"));
        host_.SetStatusTip(PlainToolTip(host_.Runs().Notes().join(QStringLiteral("\n"))));
        ShowMessage(host_.Window(), QMessageBox::Critical, message);
    }
    over();
}

void PostAdapter::RetryFailed() {
    RunController& runs = host_.Runs();
    if (runs.IsRunning()) return;
    host_.SetStatusLine(QStringLiteral("前回のループ投稿で失敗した記事を再投稿します…"));
    host_.SetStatusTip(QString());
    // The operation gets an empty input and nothing from the window; the mode and time of the loop
    // come back in its result.
    if (runs.Run<RetryFailedOperation>(
            PostInput{}, [this](RunOutcome<RetryFailedOperation::Result>& outcome) { RetryFinished(outcome); }))
        host_.SetRunning(true);
}

void PostAdapter::RetryFinished(RunOutcome<RetryFailedOperation::Result>& outcome) {
    const RunEnd& end = outcome.end;
    const RetryFailedOperation::Result& retry = outcome.result;
    // The completion speaks of the loop the records failed in: its mode and time.
    input_ = PostInput{};
    input_.article.loop = true;
    input_.mode = retry.mode;
    input_.publishAt = retry.publishAt;
    // Having nothing to retry is also a successful end, so it is tested first; the next branch
    // would announce a completed post.
    if (end.ok && retry.nothingFailed) {
        host_.SetStatusLine(Q(NothingFailedMessage(retry)));
        ShowMessage(host_.Window(), QMessageBox::Information, Q(NothingFailedMessage(retry)));
    } else if (end.ok) {
        // The retry's result wraps an ordinary one, which is paired with the same end so that
        // ShowDone can take it.
        ShowDone(RunOutcome<PostResult>{end, retry.post});
    } else {
        // Stopped or cancelled: the report below says which records went; a retry takes the rest.
        host_.SetStatusLine(end.cancelled ? Q(end.message) : QStringLiteral("エラーで止まりました。"));
        ShowMessage(host_.Window(), end.cancelled ? QMessageBox::Information : QMessageBox::Critical,
                    WithWarnings(Q(end.message), end.settingsWarnings));
    }
    host_.SetRunning(false);
    host_.HistoryChanged();
    if (!retry.post.records.empty()) host_.ShowLoopReport(retry.post);
}

}  // namespace velkarin::ui
