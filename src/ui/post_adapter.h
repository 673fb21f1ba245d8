#pragma once
// ブログへ投稿, 下書きとして投稿 and 予約投稿…: the controls as a post's input, the questions before and
// after the run (posting again what went out a short while ago, 再試行, 続きから再開), and the
// completion box.
#include <cstdint>

#include "driver/loop_rerun.h"
#include "driver/post_options.h"
#include "driver/run_session.h"
#include "ui/window_values.h"

namespace velkarin::ui {

class RunHost;

class PostAdapter {
public:
    explicit PostAdapter(RunHost& host) : host_(host) {}

    // The post button: the values are checked first.
    void Post();
    // 下書きとして投稿; 予約投稿…, after asking when. The run itself checks the values.
    void PostDraft();
    void PostScheduled();
    // 失敗した記事だけ再投稿: the failed records of the latest loop, with its values and material.
    void RetryFailed();

private:
    // The values a post needs that can be checked before anything is gathered; false (after
    // saying why and putting the keyboard on the box) when one is wrong.
    bool CheckValues(const WindowValues& w);
    // A posting run from the snapshot `w`, after asking about articles just posted.
    void Launch(const WindowValues& w, PostInput input);
    void Finished(RunOutcome<PostResult>& outcome);
    void ShowDone(const RunOutcome<PostResult>& outcome);
    // 再試行 and 続きから再開: the same values, material and mode again, from `fromRecord` on.
    void Again(const PostResult& result, int fromRecord);
    void RetryFinished(RunOutcome<RetryFailedOperation::Result>& outcome);

    RunHost& host_;
    // The last posting run's values and input: 再試行 and 続きから再開 post them again.
    WindowValues values_;
    PostInput input_;
};

}  // namespace velkarin::ui
