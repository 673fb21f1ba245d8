// velkarin-cli post: the post button's run, a draft or a scheduled post, or (--dry-run) the
// articles printed instead of posted.
#include <iostream>

#include "app/cli_command.h"
#include "driver/loop_report.h"
#include "driver/loop_rerun.h"
#include "driver/post_operation.h"
#include "driver/post_run.h"
#include "driver/run_checks.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/time_text.h"

namespace velkarin::cli {

namespace {

// The article of a dry run as its publisher would get it; never the password.
std::string DryRunText(const Article& a) {
    // Record numbers start at 1; a single post has none above 0 and gets no heading, while record
    // 3 opens with a line naming wploop.csv and 3.
    std::string text = a.record > 0 ? "---- wploop.csv の " + std::to_string(a.record) + " 件目\n" : "";
    text += "ブログの種類: " + std::string(a.kind->displayName) + "\n";
    text += "ブログ: " + a.args.blogUrl + "\n";
    text += "タイトル: " + a.args.articleTitle + "\n";
    text += "カテゴリー: " + a.args.category + "\n";
    text += "本文:\n" + a.args.body + "\n";
    for (const std::string& line : a.pictures) text += line + "\n";
    return text;
}

// The record prefix appears only for a loop's record; a single post's line starts at the title.
// The time and the blog tell the user which earlier post caused the skip.
std::string SkippedLine(const SkippedPost& p) {
    return (p.record > 0 ? "wploop.csv の " + std::to_string(p.record) + " 件目: " : std::string()) + "「" + p.title +
           "」は " + LocalTimeText(p.earlier.time) + " に " + p.blogUrl + " へ投稿済みのため、投稿しませんでした。";
}

// Holds one post command from parsing to exit status. Add binds the options to members, Check
// refuses combinations that make no sense and also completes input_ (mode, time, keepGoing, report
// path), and Run passes it to one of three operations: retry, preview or post. Print then turns
// the result into text and a status. The order matters: Check reads the option pointers that Add
// sets, and Run relies on the mode and time that Check stored.
class Post : public CliCommand {
public:
    CLI::App* Add(CLI::App& app) override {
        command_ = app.add_subcommand("post", "Post an article (the window's post button)");
        ArticleInput& a = input_.article;
        // A loop run posts the records of wploop.csv: the single post's fields are not needed then.
        singlePostOptions_ = {
            command_->add_option("--url", a.blogUrl, "Blog address (for WordPress: the XML-RPC endpoint)"),
            command_->add_option("--login", a.loginId, "Login ID"),
            command_->add_option("--blog-title", a.blogTitle, "Blog title"),
            command_->add_option("--title", a.title, "Article title"),
            command_->add_option("--category", a.category, "Category")};
        bodyOpt_ = command_->add_option("--body", body_, "Body text");
        auto* bodyFileOpt = command_->add_option("--body-file", bodyFile_, "File holding the body text (UTF-8)");
        // Only one source of the body can be given, so Run may overwrite body_ with the file's
        // text without losing anything.
        bodyOpt_->excludes(bodyFileOpt);
        materialOptions_ = AddMaterialOptions(command_, a.material);
        command_->add_flag("--loop", a.loop, "Post to every blog of wploop.csv");
        AddPasswordFileOption(command_, passwordFile_,
                              "File whose first line is the password (else $VELKARIN_PASSWORD)");
        command_->add_flag(
            "--skip-posted", input_.skipPosted,
            "Skip an article the history shows posted or scheduled to the same blog in the last 24 hours");
        keepGoingOpt_ = command_->add_flag(
            "--keep-going", keepGoing_,
            "With --loop: go on after a record that fails and end with a summary (exit 1 when any failed)");
        fromOpt_ = command_->add_option("--from", input_.fromRecord, "With --loop: start at record N of wploop.csv");
        reportOpt_ = command_->add_option("--report", report_,
                                          "With --loop: also write the loop's report to FILE (.json or .csv)");
        command_->add_flag(
            "--retry-failed", retryFailed_,
            "With --loop: post again only the records that failed in the latest loop, with its material and values");
        dryRunOpt_ = command_->add_flag("--dry-run", dryRun_,
                                        "Gather the material and print the articles instead of posting them");
        auto* draftOpt = draftOpt_ =
            command_->add_flag("--draft", draft_, "Save the article as a draft instead of publishing it");
        atOpt_ = command_->add_option(
            "--at", at_, "Publish at this time: \"YYYY-MM-DD HH:MM\" (local time) or ISO 8601 with an offset");
        // With both given the parser stops, so Check never has to choose between Draft and
        // Scheduled.
        draftOpt->excludes(atOpt_);
        return command_;
    }

    // Each refusal gives status 2, and the first problem found is the one reported. Besides
    // checking, this writes into input_, so it has to run before Run does.
    std::optional<int> Check() override {
        const ArticleInput& a = input_.article;
        // Before the single post's own checks: these say what was meant.
        if (!a.loop && reportOpt_->count() > 0) return ArgumentError("--report は --loop と一緒に指定してください。");
        if (!a.loop && retryFailed_) return ArgumentError("--retry-failed は --loop と一緒に指定してください。");
        if (!a.loop) {
            for (const CLI::Option* o : singlePostOptions_) {
                // This counts uses of the option, not its text: --title "" passes here, while a
                // missing --title is named in the message.
                if (o->count() == 0)
                    return ArgumentError(o->get_name() + " を指定してください（--loop のときは不要です）。");
            }
            if (auto wrong = CheckWebAddress(a.blogUrl)) return wrong;
            // Counting --body lets an intentionally empty body through; only the absence of both
            // options is an error.
            if (bodyFile_.empty() && bodyOpt_->count() == 0) {
                return ArgumentError("--body か --body-file のどちらかを指定してください。");
            }
            // Checked here as well as by the run, so the words name the option.
            if (a.category.empty())
                return ArgumentError(
                    "カテゴリーが選ばれていません。--category にブログにあるカテゴリー名を指定してください"
                    "（一覧は velkarin-cli categories で取得できます）。");
        }
        // The count is kept as text, so it is judged here for single posts and loops alike. The
        // helper's own wording serves only as a yes or no, because the message here names the
        // option.
        if (!ItemCountProblem(a.material.itemCount).empty()) {
            return ArgumentError("--count は 0 から " + std::to_string(kMaxItemCount) +
                                 " までの数にしてください: " + a.material.itemCount);
        }
        if (atOpt_->count() > 0) {
            // Before anything is gathered: a time not understood, or past, posts nothing.
            try {
                // The current time is passed in so that a time already past can be refused. The
                // mode changes only after parsing succeeds, and a VelkarinError ends as status 2
                // like other argument errors.
                input_.publishAt = ParsePostTime(at_, NowSeconds());
                input_.mode = PostMode::Scheduled;
            } catch (const VelkarinError& e) {
                std::cerr << "エラー: " << PrintableText(e.what(), true) << "\n";
                return 2;
            }
        }
        if (draft_) input_.mode = PostMode::Draft;
        // This has to follow the --at and --draft steps, since it recognises both by the mode they
        // set.
        if (dryRun_ && input_.mode != PostMode::Publish) {
            return ArgumentError("--dry-run は --draft や --at と一緒には使えません。");
        }
        if (keepGoingOpt_->count() > 0 && !a.loop)
            return ArgumentError("--keep-going は --loop と一緒に指定してください。");
        // The flag only ever switches this on; without it the input keeps its default.
        if (keepGoing_) input_.keepGoing = true;
        // Whether --from was given is asked separately from its value, so --from 0 is refused
        // while leaving the option out keeps the default start.
        if (fromOpt_->count() > 0) {
            if (!a.loop) return ArgumentError("--from は --loop と一緒に指定してください。");
            if (input_.fromRecord < 1) return ArgumentError("--from は 1 以上の数にしてください。");
        }
        if (reportOpt_->count() > 0) {
            if (dryRun_)
                return ArgumentError(
                    "--report は --dry-run と一緒には使えません（試しの実行はレポートを残しません）。");
            // The file name's ending chooses the report format, so a name with another ending is
            // refused before the loop posts anything.
            if (!ReportFormatOf(report_))
                return ArgumentError("--report のファイル名は .json か .csv で終わるようにしてください: " + report_);
            std::error_code ec;
            // A relative name is resolved against the working folder at this point. The error_code
            // form does not throw, and if resolving fails the path is kept as typed.
            input_.reportCopy = std::filesystem::absolute(report_, ec);
            if (ec) input_.reportCopy = report_;
        }
        if (retryFailed_) {
            // That loop's values and material are posted again: nothing of this command line may change them.
            std::vector<const CLI::Option*> refused = {fromOpt_, atOpt_, draftOpt_, dryRunOpt_};
            // Every material option is refused too, using the list AddMaterialOptions returned, so
            // an option added there is covered without a change here. --report, --keep-going and
            // --skip-posted are not in the list and remain usable with a retry.
            refused.insert(refused.end(), materialOptions_.begin(), materialOptions_.end());
            for (const CLI::Option* o : refused) {
                if (o->count() > 0)
                    return ArgumentError("--retry-failed は " + o->get_name() +
                                         " と一緒には使えません（前回のループ投稿と同じ素材と設定で投稿し直します）。");
            }
        }
        return std::nullopt;
    }

    // The retry goes its own way with input_ as it stands; the dry run and the real post share
    // makeInput, so a preview is built from the same input as the post it stands for.
    int Run(CliRun& run) override {
        auto makeInput = [this](const RunContext& ctx) {
            PostInput input = input_;
            // The body file is read here and not in Check because its size cap comes from the
            // settings, which only the run's context supplies.
            if (!bodyFile_.empty()) body_ = ReadBodyFile(bodyFile_, ctx.settings);
            // A picture named relative to the body sits beside the body's file (or in the working
            // folder for --body), as it would for a browser opening that file.
            std::error_code ec;
            const std::filesystem::path bodyFolder = std::filesystem::path(bodyFile_).parent_path();
            // "texts/a.html" gives the absolute path of "texts"; "a.html" and no file at all both
            // have an empty parent and give the working folder. Neither call throws, as both take
            // ec.
            input.pictureFolder =
                bodyFolder.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(bodyFolder, ec);
            input.article.password = ReadPassword(passwordFile_);
            input.article.body = BodyWithCrLf(body_);
            return input;
        };
        if (retryFailed_) {
            // No body, password or picture folder is read for a retry, since makeInput is not
            // used.
            const RunOutcome<RetryFailedOperation::Result> outcome =
                RunOperation<RetryFailedOperation>(run.appDir, run.cancel, run.reporter, input_);
            // Having nothing to retry is a success with a message of its own, so it must be caught
            // before Print would announce a completed post.
            if (outcome.end.ok && outcome.result.nothingFailed) {
                std::cout << PrintableText(NothingFailedMessage(outcome.result)) << std::endl;
                return 0;
            }
            // Mode and time come from the result: --at and --draft are refused with
            // --retry-failed, so input_ knows nothing of what the earlier loop used.
            return Print(outcome.end, outcome.result.post, outcome.result.mode, outcome.result.publishAt);
        }
        const RunOutcome<PostResult> outcome =
            dryRun_ ? RunOperationWith<PreviewOperation>(run.appDir, run.cancel, run.reporter, makeInput)
                    : RunOperationWith<PostOperation>(run.appDir, run.cancel, run.reporter, makeInput);
        return Print(outcome.end, outcome.result, input_.mode, input_.publishAt);
    }

private:
    // What the run did, on stdout (the error on stderr); the exit status.
    int Print(const RunEnd& end, const PostResult& result, PostMode mode, std::int64_t publishAt) {
        // In the order of the records, as the run went through them.
        std::size_t shown = 0;
        // Merges two lists by record number, which relies on both being in record order. With
        // previews for 1 and 3 and a skip for 2, the inner loop prints preview 1 and stops at 3,
        // the skip line follows, and the loop after this one prints preview 3.
        for (const SkippedPost& p : result.skipped) {
            for (; shown < result.preview.size() && result.preview[shown].record < p.record; ++shown)
                std::cout << DryRunText(result.preview[shown]);
            std::cout << PrintableText(SkippedLine(p)) << "\n";
        }
        for (; shown < result.preview.size(); ++shown) std::cout << DryRunText(result.preview[shown]);
        // Flushed before anything goes to stderr, so on a terminal the error appears below the
        // articles it follows.
        std::cout.flush();
        if (!end.ok) {
            const int status = ExitStatus(end);
            // The hint appears only when the run names a record to resume from: with stoppedAt at
            // 4 it suggests --loop --from 4.
            if (result.stoppedAt > 0) {
                std::cerr << "続きから投稿するには --loop --from " << result.stoppedAt << " を付けて実行してください。"
                          << std::endl;
            }
            return status;
        }
        // A loop that kept going ends ok even when records failed, so its status comes from the
        // failures: five records with one failure give 1, and none give 0. A dry run passes by
        // this branch, having posted nothing to sum up.
        if (result.keptGoing && !dryRun_) {
            // The completion message would mislead after a failure or when nothing was posted, so
            // it needs an empty failure list and at least one published article.
            if (result.failures.empty() && !result.published.empty())
                std::cout << CompletionMessage(mode, publishAt, result.published) << "\n";
            for (const std::string& line : PublishedLines(result.published, true)) {
                std::cout << PrintableText(line) << "\n";
            }
            // Also with -q: a script reads how the run went here, and the status says whether all went.
            std::cout << LoopSummaryLine(result) << std::endl;
            return result.failures.empty() ? 0 : 1;
        }
        const bool loop = input_.article.loop;
        const std::size_t skipped = result.skipped.size();
        // A dry run posted nothing, nor did a run whose every article was skipped.
        if (!dryRun_ && result.published.empty() && skipped > 0) {
            std::cout << "投稿した記事はありません（24 時間以内に投稿済みの " << skipped << " 件を飛ばしました）。"
                      << std::endl;
        } else if (!dryRun_ && (loop || skipped == 0)) {
            std::cout << CompletionMessage(mode, publishAt, result.published) << "\n";
            // The article's address (or the post ID the blog gave) on the line after the message.
            for (const std::string& line : PublishedLines(result.published, loop)) {
                std::cout << PrintableText(line) << "\n";
            }
            std::cout.flush();
        }
        return 0;
    }

    // The option pointers here are set by Add and belong to CLI11; they stay null until then, and
    // Check uses them without testing.
    CLI::App* command_ = nullptr;
    std::vector<CLI::Option*> singlePostOptions_;
    CLI::Option* bodyOpt_ = nullptr;
    CLI::Option* fromOpt_ = nullptr;
    CLI::Option* keepGoingOpt_ = nullptr;
    CLI::Option* atOpt_ = nullptr;
    CLI::Option* draftOpt_ = nullptr;
    CLI::Option* dryRunOpt_ = nullptr;
    CLI::Option* reportOpt_ = nullptr;
    std::vector<CLI::Option*> materialOptions_;
    std::string report_;
    bool retryFailed_ = false;
    // Filled in two stages, by the parser and then by Check. Run gives the posting and preview
    // operations a copy, so the password never enters this member.
    PostInput input_;
    // at_ is the time as typed; the parsed value lives in input_.publishAt.
    std::string body_, bodyFile_, passwordFile_, at_;
    bool dryRun_ = false;
    bool keepGoing_ = false;
    bool draft_ = false;
};

}  // namespace

std::unique_ptr<CliCommand> PostCommand() { return std::make_unique<Post>(); }

}  // namespace velkarin::cli
