#include "driver/post_run.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "driver/blog_capabilities.h"
#include "driver/body.h"
#include "driver/loop_retry.h"
#include "driver/loop_workers.h"
#include "driver/material_summary.h"
#include "driver/pictures.h"
#include "driver/post_history.h"
#include "driver/run_checks.h"
#include "driver/where_to_begin.h"
#include "keyring/keyring.h"
#include "net/url.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/failure.h"
#include "platform/secrets.h"
#include "platform/settings_records.h"
#include "platform/text.h"
#include "platform/time_text.h"
#include "platform/work_files.h"
#include "sources/material_slots.h"

namespace velkarin {

const char kCompletionMessage[] = "投稿が完了しました！";
const char kLoopPosted[] = "posted";
const char kLoopFailed[] = "failed";
const char kLoopUnknown[] = "unknown";
const char kLoopSkipped[] = "skipped";
const char kAddressUnknown[] = "（アドレスは分かりません）";
const char kDraftSavedMessage[] = "下書きとして保存しました";
const char kScheduledMessage[] = "予約投稿しました";
const char kPublishedAtOnceNote[] = "（予約の日時が近すぎたため、ブログがすぐに公開しました）";

Gathered GatherContent(const RunContext& ctx, const MaterialRequest& m) {
    Gathered g;
    if (!m.videoKeyword.empty()) {
        ctx.Step("YouTube 動画を検索しています…");
        EmbedLookup found = FindVideoEmbed(ctx, m.videoKeyword);
        g.embed = std::move(found.embed);
        g.video = std::move(found.outcome);
    } else {
        g.video = SourceOutcome::NotAsked("キーワードなし");
    }
    ctx.Step("RSS を取得しています…");
    g.gate = FindFeedDigest(ctx);
    const int16_t count = ReadItemCount(m.itemCount);
    ctx.Step("ブログ検索をしています…");
    g.digest = FindBlogDigest(ctx, m.searchKeyword, count);
    if (m.rakuten) ctx.Step("楽天の商品を検索しています…");
    g.rakuten = FindRakutenBlock(ctx, m.searchKeyword, count, m.rakuten, m.rakutenId);
    if (m.amazon) ctx.Step("Amazon の商品を検索しています…");
    g.amazon = FindAmazonBlock(ctx, m.searchKeyword, count, m.amazon, m.amazonTag);
    // A classic source that failed lets the body take its earlier work file; with no such file
    // there is nothing to take, and the summary must not promise an earlier result.
    const std::pair<SourceOutcome*, const char*> earlier[] = {{&g.digest, work_files::kBlogSearchDigest},
                                                              {&g.rakuten, work_files::kRakutenBlock},
                                                              {&g.amazon, work_files::kAmazonBlock}};
    for (const auto& [outcome, file] : earlier) {
        std::error_code ec;
        if (outcome->kind == SourceOutcome::Kind::Failed && !outcome->leaveOut &&
            !std::filesystem::exists(ctx.folder.File(file), ec))
            outcome->leaveOut = true;
    }
    return g;
}

std::string AssembleArticleBody(const RunContext& ctx, const std::string& bodyText, const Gathered& g,
                                const MaterialRequest& m) {
    const auto& s = ctx.settings.sources;
    MaterialChoice choice;
    choice.digest = !g.digest.leaveOut;
    choice.rakuten = m.rakuten && !g.rakuten.leaveOut;
    choice.amazon = m.amazon && !g.amazon.leaveOut;
    choice.rakutenDisclosed = s.rakuten_api != RakutenApi::Classic;
    choice.amazonDisclosed = s.amazon_api != AmazonApi::Classic;
    return AssembleBody(ctx.folder, bodyText, g.embed, g.gate, choice, ctx.settings.disclosure.label);
}

void PrepareForPublisher(const RunContext& ctx, PublisherArgs& args) {
    std::size_t blanked = 0;
    for (std::string* field : {&args.loginId, &args.password, &args.blogTitle, &args.blogUrl, &args.category,
                               &args.articleTitle, &args.body}) {
        blanked += BlankControlCharacters(*field);
    }
    if (blanked) {
        ctx.Step("送れない制御文字 " + std::to_string(blanked) + " 個を空白に置き換えました。");
    }
}

Published Publish(const RunContext& ctx, const BlogService& kind, PublisherArgs& args) {
    ctx.cancel.ThrowIfCancelled();
    // A browser publisher would post a draft or scheduled article as a plain one.
    if (Capability needed; NeededFor(args.mode, needed) && !CanDo(kind, needed)) {
        throw VelkarinError(CannotDoMessage(kind, args.blogUrl, needed), "capability");
    }
    PrepareForPublisher(ctx, args);
    return kind.publish(ctx, args);
}

namespace {

// One try on the blog, `work`, with its row in the history (the kind by its key) however it ends;
// what it throws keeps its type, with any secret the blog echoed taken out of its message. `work`
// gets the row's list of the addresses the blog gave the article's pictures.
Published RecordedTry(const RunContext& ctx, const BlogService& kind, PublisherArgs& args,
                      const std::function<Published(std::vector<std::string>& media)>& work) {
    // Taken before the call: the preparation blanks control characters in its copies.
    HistoryEntry entry;
    entry.blogUrl = args.blogUrl;
    entry.blogKind = kind.key;
    entry.title = args.articleTitle;
    // A server that echoes the request gives the credentials back, perhaps encoded: neither the
    // history nor the message shown may carry them.
    SecretMask mask;
    mask.AddBasic(args.loginId, args.password);
    for (const std::string& secret : SecretValues(ctx.settings)) mask.Add(secret);
    entry.loginId = args.loginId;
    const PostMode mode = args.mode;
    if (mode == PostMode::Scheduled) entry.scheduledTime = args.publishAt;
    Published published;
    try {
        // Checked again here, when the blog is about to be asked: gathering may have taken the time
        // that a blog needs to keep the post back.
        if (mode == PostMode::Scheduled) {
            if (std::string problem =
                    ScheduleTimeProblem(args.publishAt, ctx.clock.Now(), LocalTimeText(args.publishAt).substr(0, 16));
                !problem.empty())
                throw VelkarinError(problem + "（素材を集めている間に時間が過ぎました）この記事は投稿していません。",
                                    "at");
        }
        published = work(entry.media);
    } catch (const std::exception& e) {
        const bool cancelled = dynamic_cast<const Cancelled*>(&e) != nullptr;
        // A cancel that came while the blog was creating the article may have left it there: the
        // next --skip-posted run must not post it twice.
        const bool mayExist =
            dynamic_cast<const OutcomeUnknown*>(&e) || dynamic_cast<const CancelledWhileCreating*>(&e);
        entry.outcome = mayExist ? kOutcomeUnknown : cancelled ? kOutcomeCancelled : kOutcomeFailed;
        entry.error = e.what();
        // Made, but kept back from the public: the article is on the blog as a draft is, and the
        // history keeps it by its ID, so that it can be corrected or removed like one.
        if (const auto* kept = dynamic_cast<const CreatedUnpublished*>(&e)) {
            entry.outcome = kOutcomeDraft;
            entry.postId = kept->made().postId;
            entry.address = kept->made().address;
            entry.editAddress = kept->made().editAddress;
            entry.scheduledTime = 0;
        }
        // Made, then a later step failed: the history names the post, so it can be found and mended.
        if (const auto* made = dynamic_cast<const PostMadeError*>(&e)) entry.postId = made->postId();
        RecordAttempt(ctx, entry, mask);
        const std::string masked = mask.Apply(e.what());
        if (masked == e.what() || cancelled) throw;
        const auto* ve = dynamic_cast<const VelkarinError*>(&e);
        const std::string step = ve ? ve->step() : "publish";
        const Failure failure = ve ? ve->failure() : Failure::Other;
        if (entry.outcome == kOutcomeUnknown) throw OutcomeUnknown(failure, masked, step);
        if (const auto* busy = dynamic_cast<const CreateRefusedBusy*>(&e))
            throw CreateRefusedBusy(failure, masked, step, busy->retryAfter());
        if (const auto* made = dynamic_cast<const PostMadeError*>(&e))
            throw PostMadeError(failure, masked, step, made->postId());
        if (dynamic_cast<const LoginPageNotLoaded*>(&e)) throw LoginPageNotLoaded(failure, masked, step);
        throw VelkarinError(failure, masked, step);
    }
    entry.outcome = mode == PostMode::Draft                                     ? kOutcomeDraft
                    : mode == PostMode::Scheduled && !published.publishedAtOnce ? kOutcomeScheduled
                                                                                : kOutcomePosted;
    // A post the blog published at once went public now, not at the time asked for.
    if (published.publishedAtOnce) entry.scheduledTime = 0;
    entry.postId = published.postId;
    entry.address = published.address;
    entry.editAddress = published.editAddress;
    RecordAttempt(ctx, entry, mask);
    return published;
}

}  // namespace

Published PublishRecorded(const RunContext& ctx, const BlogService& kind, PublisherArgs& args,
                          const std::filesystem::path& pictureFolder) {
    return RecordedTry(ctx, kind, args, [&](std::vector<std::string>& media) {
        // Each blog gets its own copy of the article's pictures, before the article that shows them.
        UploadPictures(ctx, kind, args, pictureFolder.empty() ? ctx.folder.Root() : pictureFolder, media);
        return Publish(ctx, kind, args);
    });
}

namespace {
// A failure that says nothing of the request it met: no connection, no answer in time, a server
// error. Sent again to a post already made, by its ID, it changes nothing twice.
bool PassingFailure(Failure failure) {
    switch (failure) {
        case Failure::ConnectionRefused:
        case Failure::HostNotFound:
        case Failure::TimedOut:
        case Failure::ConnectionFailed:
        case Failure::ServerError: return true;
        default: return false;
    }
}
}  // namespace

Published FinishMadePost(const RunContext& ctx, const BlogService& kind, PublisherArgs& args, const PostMadeError& made,
                         int retries) {
    // A scheduled post keeps its time only through the create; the user must look at it.
    if (retries <= 0 || !kind.update || args.mode == PostMode::Scheduled || !PassingFailure(made.failure())) throw made;
    const std::string postId = made.postId();
    for (int again = 1;; ++again) {
        const double wait = BackoffSeconds(ctx.settings.loop, again);
        ctx.Step(std::string(made.what()) + "\n" + DecimalText(wait) + " 秒待って、記事（ID " + postId +
                 "）にもう一度送ります（" + std::to_string(again) + " / " + std::to_string(retries) + " 回目）…");
        SleepSeconds(ctx, wait);
        try {
            Published published = RecordedTry(ctx, kind, args, [&](std::vector<std::string>&) {
                try {
                    Published p = kind.update(ctx, args, ArticleRef{postId, {}, args.mode == PostMode::Draft});
                    p.postId = postId;
                    return p;
                } catch (const Cancelled&) {
                    throw;
                } catch (const VelkarinError& e) {
                    // Its row in the history names the post it was sent to.
                    throw PostMadeError(e.failure(), e.what(), e.step(), postId);
                }
            });
            published.postId = postId;
            return published;
        } catch (const Cancelled&) {
            throw;
        } catch (const VelkarinError& e) {
            if (again < retries && PassingFailure(e.failure())) continue;
            throw PostMadeError(e.failure(),
                                std::string(e.what()) + "記事（ID " + postId + "）はブログに残っています。", e.step(),
                                postId);
        }
    }
}

namespace {

// The run's material summary goes out whether the publishing succeeded or not.
template <class Work>
auto WithMaterialSummary(const RunContext& ctx, const Gathered& g, Work&& work) {
    try {
        auto result = work();
        ctx.reporter.Summary(MaterialSummary(g));
        return result;
    } catch (...) {
        ctx.reporter.Summary(MaterialSummary(g));
        throw;
    }
}

// The material of the input, else gathered now; either way kept in the result, so a retry or a
// resumed loop posts with it.
const Gathered& GatherOnce(const RunContext& ctx, const PostInput& input, PostResult& result) {
    if (input.material) {
        result.material = input.material;
        return *result.material;
    }
    result.material = GatherContent(ctx, input.article.material);
    if (auto hint = WhereToBegin(ctx.settings, *result.material, input.article.material)) ctx.Warning(*hint);
    return *result.material;
}

// One article: skipped (posted in the last 24 hours), shown instead of posted (dry run), or
// published and recorded; only a published article has something to return.
void PostOneArticle(const RunContext& ctx, const PostInput& input, PostAction action, Article& article,
                    PostResult& result) {
    if (input.skipPosted) {
        std::optional<HistoryEntry> earlier;
        try {
            earlier = RecentPost(ctx.folder, article.args.blogUrl, article.args.articleTitle, ctx.clock.Now());
        } catch (const std::exception& e) {
            // A broken history must not stop posting for good; the user is told it was not asked.
            ctx.Warning(std::string(e.what()) + "（投稿済みかどうか確かめられないまま投稿します）");
        }
        if (earlier) {
            result.skipped.push_back({article.record, article.args.articleTitle, article.args.blogUrl, *earlier});
            return;
        }
    }
    if (action == PostAction::Show) {
        article.pictures = PictureLines(ctx, CheckLocalPictures(ctx, article.args.body, article.pictureFolder));
        PrepareForPublisher(ctx, article.args);
        result.preview.push_back(std::move(article));
        return;
    }
    Published published;
    try {
        published = PublishRecorded(ctx, *article.kind, article.args, article.pictureFolder);
    } catch (const PostMadeError& made) {
        // A loop that keeps going finishes a made post by its ID, as often as it tries a record again.
        const bool keepsGoing = article.record > 0 && input.keepGoing.value_or(ctx.settings.loop.keep_going);
        published = FinishMadePost(ctx, *article.kind, article.args, made, keepsGoing ? ctx.settings.loop.retries : 0);
    }
    published.record = article.record;
    result.published.push_back(std::move(published));
}

}  // namespace

void PostSingle(const RunContext& ctx, const PostInput& input, PostResult& result, PostAction action) {
    const ArticleInput& a = input.article;
    // Before any material is gathered: a run without a blog to post to would only fail at its end.
    if (a.blogUrl.empty()) {
        throw VelkarinError(Failure::EmptyField, PlainSentence(Failure::EmptyField, "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ"), "url");
    }
    if (!IsWebAddress(a.blogUrl)) {
        throw VelkarinError(Failure::BadAddress, PlainSentence(Failure::BadAddress, a.blogUrl), "url");
    }
    CheckBeforeGathering(a);
    // The pictures too: a file that cannot be sent stops the run before anything is fetched or sent.
    const std::filesystem::path pictureFolder = input.pictureFolder.empty() ? ctx.folder.Root() : input.pictureFolder;
    std::vector<LocalPicture> pictures;
    try {
        pictures = CheckLocalPictures(ctx, a.body, pictureFolder);
    } catch (const VelkarinError& e) {
        throw VelkarinError(std::string(e.what()) + "記事は投稿していません。", e.step());
    }
    RequirePictureUploads(GetBlogKind(a.blogUrl, ctx.settings), a.blogUrl, pictures);
    // A password the keyring cannot give stops the run before any source or the blog is asked. A dry
    // run sends nothing and needs none.
    const std::string password =
        action == PostAction::Publish ? BlogPasswords(ctx).For(a.password, a.blogUrl, a.loginId) : a.password;
    const Gathered& g = GatherOnce(ctx, input, result);
    HistoryRun history(ctx.folder);
    WithMaterialSummary(ctx, g, [&] {
        Article article{0,
                        &GetBlogKind(a.blogUrl, ctx.settings),
                        PublisherArgs{a.loginId, password, a.blogTitle, a.blogUrl, a.category, a.title,
                                      AssembleArticleBody(ctx, a.body, g, a.material)},
                        pictureFolder,
                        {}};
        article.args.mode = input.mode;
        article.args.publishAt = input.publishAt;
        PostOneArticle(ctx, input, action, article, result);
        return 0;
    });
}

namespace {

struct LoopEntry {
    SettingsRecord record;
    std::size_t line;
};

// The list read whole and checked before anything is gathered or posted: a record cut short, an
// address that is none and a missing category are reported while no quota is spent yet, and the
// status can say "record i of N".
std::vector<LoopEntry> ReadLoopList(const RunContext& ctx, const PostInput& options) {
    const auto listPath = ctx.folder.File(work_files::kBlogList);
    std::error_code ec;
    if (!std::filesystem::exists(listPath, ec)) {
        throw VelkarinError("ブログリスト wploop.csv がありません: " + listPath.string(), work_files::kBlogList);
    }
    std::vector<LoopEntry> entries;
    {
        SettingsRecordReader reader(listPath);
        if (const std::size_t line = reader.Utf8Line()) {
            ctx.Warning("wploop.csv の " + std::to_string(line) +
                        " 行目は UTF-8 で書かれているようです。wploop.csv は Shift_JIS として読むため、"
                        "日本語が文字化けして投稿されます。Shift_JIS（CP932）で保存し直してください。");
        }
        SettingsRecord r;
        while (reader.Next(r)) entries.push_back({r, reader.RecordLine()});
    }
    // A record whose fields shifted would send its article, and another field as an address, to a
    // stranger: every URL must be an address before the first post. The value is not quoted, since
    // in a shifted record it may be a password.
    for (const LoopEntry& e : entries) {
        if (!IsWebAddress(e.record.blogUrl)) {
            throw VelkarinError("wploop.csv の " + std::to_string(e.line) +
                                    " 行目の RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ が http:// または https:// で始まるアドレスではありません。"
                                    "どの記事も投稿していません。",
                                "wploop.csv");
        }
    }
    const int count = static_cast<int>(entries.size());
    if (options.fromRecord < 1 || (options.fromRecord > 1 && options.fromRecord > count)) {
        throw VelkarinError("wploop.csv には " + std::to_string(count) + " 件の記事しかありません（" +
                                std::to_string(options.fromRecord) + " 件目から始めるよう指定されました）。",
                            "wploop.csv");
    }
    for (int i = options.fromRecord - 1; i < count; ++i) {
        const LoopEntry& e = entries[static_cast<std::size_t>(i)];
        if (!TakesRecord(options, i + 1)) continue;
        if (e.record.category.empty()) {
            throw VelkarinError("wploop.csv の " + std::to_string(i + 1) + " 件目（" + std::to_string(e.line) +
                                    " 行目）: " + kNoCategoryMessage + "どの記事も投稿していません。",
                                "category");
        }
    }
    return entries;
}

Article LoopArticle(const RunContext& ctx, const LoopEntry& e, int index, std::string body) {
    const SettingsRecord& r = e.record;
    // The record lists the URL before the blog title and the article title before the category;
    // the publisher arguments take them by meaning, not by position.
    return Article{
        index + 1,
        &GetBlogKind(r.blogUrl, ctx.settings),
        PublisherArgs{r.loginId, r.password, r.blogTitle, r.blogUrl, r.category, r.articleTitle, std::move(body)},
        {},
        {}};
}

// With skipPosted, true when the history shows every record from fromRecord on just posted; each is
// then told to options.skipped. A history that cannot be read counts as not posted.
// Every record's pictures are checked, and refused for a blog that takes no uploads, before
// anything is gathered or the first record posted.
void CheckLoopPictures(const RunContext& ctx, const std::vector<LoopEntry>& entries, const PostInput& options) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!TakesRecord(options, static_cast<int>(i) + 1)) continue;
        const SettingsRecord& r = entries[i].record;
        const std::string where =
            "wploop.csv の " + std::to_string(i + 1) + " 件目（" + std::to_string(entries[i].line) + " 行目）";
        std::vector<LocalPicture> pictures;
        try {
            pictures = CheckLocalPictures(ctx, r.body, ctx.folder.Root());
        } catch (const VelkarinError& e) {
            throw VelkarinError(where + ": " + e.what() + "どの記事も投稿していません。", e.step());
        }
        RequirePictureUploads(GetBlogKind(r.blogUrl, ctx.settings), r.blogUrl, pictures, where);
    }
}

bool EveryRecordPosted(const RunContext& ctx, const std::vector<LoopEntry>& entries, const PostInput& options,
                       PostResult& result) {
    if (!options.skipPosted) return false;
    std::vector<std::pair<int, HistoryEntry>> earlier;
    for (int i = options.fromRecord - 1; i < static_cast<int>(entries.size()); ++i) {
        if (!TakesRecord(options, i + 1)) continue;
        const SettingsRecord& r = entries[static_cast<std::size_t>(i)].record;
        std::optional<HistoryEntry> e;
        try {
            e = RecentPost(ctx.folder, r.blogUrl, r.articleTitle, ctx.clock.Now());
        } catch (const std::exception&) {
            return false;
        }
        if (!e) return false;
        earlier.emplace_back(i, *e);
    }
    if (earlier.empty()) return false;
    for (const auto& [i, e] : earlier) {
        const SettingsRecord& r = entries[static_cast<std::size_t>(i)].record;
        result.skipped.push_back({i + 1, r.articleTitle, r.blogUrl, e});
    }
    return true;
}

// Every record from --from on, each skipped until it is tried.
void ListLoopRecords(const RunContext& ctx, const std::vector<LoopEntry>& entries, const PostInput& options,
                     PostResult& result) {
    result.records.clear();
    for (int i = options.fromRecord - 1; i < static_cast<int>(entries.size()); ++i) {
        if (!TakesRecord(options, i + 1)) continue;
        const LoopEntry& e = entries[static_cast<std::size_t>(i)];
        LoopRecordOutcome o;
        o.record = i + 1;
        o.line = e.line;
        o.blogUrl = e.record.blogUrl;
        o.blogKind = GetBlogKind(e.record.blogUrl, ctx.settings).key;
        o.title = e.record.articleTitle;
        o.outcome = kLoopSkipped;
        result.records.push_back(std::move(o));
    }
}

LoopRecordOutcome& RecordOutcome(PostResult& result, int record) {
    for (LoopRecordOutcome& o : result.records)
        if (o.record == record) return o;
    throw std::logic_error("loop record " + std::to_string(record) + " is not listed");
}

// One record tried until it is posted or its failure is not safe to send again; each try is in
// the history. Throws the failure that ended it.
void PostWithRetries(const RunContext& ctx, const PostInput& options, PostAction action, Article& article,
                     PostResult& result, HostPacer& pacer, int retries, int& attempts) {
    const Settings::Loop& loop = ctx.settings.loop;
    const std::string host = PacingHost(*article.kind, article.args.blogUrl);
    for (int again = 0;; ++again) {
        pacer.WaitFor(ctx, host);
        ++attempts;
        try {
            PostOneArticle(ctx, options, action, article, result);
            pacer.Done(host);
            return;
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& e) {
            pacer.Done(host);
            const TryVerdict verdict = JudgeFailedTry(e, *article.kind);
            if (!verdict.safeAgain || action != PostAction::Publish) throw;
            // A wait longer than the user allows is not cut short: the record fails, saying when.
            if (verdict.retryAfter && static_cast<double>(*verdict.retryAfter) > loop.retry_after_max_s) {
                const auto* ve = dynamic_cast<const VelkarinError*>(&e);
                throw VelkarinError(ve ? ve->failure() : Failure::Other,
                                    std::string(e.what()) + "\nブログは " + std::to_string(*verdict.retryAfter) +
                                        " 秒待つよう求めています。" +
                                        LocalTimeText(ctx.clock.Now() + *verdict.retryAfter).substr(0, 16) +
                                        " 以降にもう一度投稿してください。",
                                    ve ? ve->step() : "publish");
            }
            if (again >= retries) throw;
            const double wait =
                verdict.retryAfter ? static_cast<double>(*verdict.retryAfter) : BackoffSeconds(loop, again + 1);
            ctx.Step(std::string(e.what()) + "\n" + DecimalText(wait) + " 秒待って、もう一度送ります（" +
                     std::to_string(again + 1) + " / " + std::to_string(retries) + " 回目）…");
            SleepSeconds(ctx, wait);
        }
    }
}

// What one record left behind when a cancel ended it, for the message of a loop whose workers
// posted several records at once.
std::string LeftBehindLine(const LoopRecordOutcome& o) {
    return "wploop.csv の " + std::to_string(o.record) + " 件目（" + o.blogUrl + "）: " +
           (o.outcome == kLoopPosted ? "投稿済み"
            : o.outcome == kLoopUnknown ? "投稿できたか分かりません（ブログの記事一覧を確かめてください）"
                                        : "投稿していません");
}

int PostRecords(const RunContext& ctx, const PostInput& options, PostAction action, const Gathered& g,
                const std::vector<LoopEntry>& entries, PostResult& result) {
    const int count = static_cast<int>(entries.size());
    const Settings::Loop& loop = ctx.settings.loop;
    const bool keepGoing = options.keepGoing.value_or(loop.keep_going);
    result.keptGoing = keepGoing;
    const int total = static_cast<int>(result.records.size());
    const int parallel = static_cast<int>(std::clamp<std::int64_t>(loop.parallel, 1, 16));
    const int workers = std::max(1, std::min(parallel, total));
    // The workers share the reporter, the keyring and the pacer; each record reports through its own
    // context, whose steps carry the record's number when several run at once.
    LockedReporter locked(ctx.reporter);
    const RunContext shared{ctx.folder, ctx.settings, ctx.cancel, locked, ctx.clock, ctx.categories};
    BlogPasswords passwords(shared);
    std::mutex passwordsMutex;
    HostPacer pacer(loop.min_gap_s);
    std::vector<LoopScheduler::Job> jobs;
    for (const LoopRecordOutcome& o : result.records) {
        const BlogService& kind = GetBlogKind(o.blogUrl, ctx.settings);
        jobs.push_back({PacingHost(kind, o.blogUrl), kind.can.throughBrowser});
    }
    LoopScheduler scheduler(std::move(jobs), parallel, static_cast<int>(loop.browser_parallel));
    const auto started = std::chrono::steady_clock::now();
    std::mutex resultMutex;  // result's vectors and outcomes, and what follows
    int done = 0;
    std::exception_ptr cancelled;                 // the first cancel a record ended with
    std::vector<int> cancelledRecords;            // the records a cancel ended
    std::optional<std::pair<int, Failure>> stop;  // without keep-going: the failing record
    std::string stopWhy, stopStep;

    auto postRecord = [&](std::size_t job) {
        LoopRecordOutcome& outcome = result.records[job];
        const int i = outcome.record - 1;
        const LoopEntry& e = entries[static_cast<std::size_t>(i)];
        const SettingsRecord& r = e.record;
        RecordStepReporter numbered(locked, i + 1, count);
        Reporter& reporter = workers > 1 ? static_cast<Reporter&>(numbered) : static_cast<Reporter&>(locked);
        const RunContext rctx{ctx.folder, ctx.settings, ctx.cancel, reporter, ctx.clock, ctx.categories};
        rctx.reporter.Record(i + 1, count, r.blogUrl);
        Article article = LoopArticle(rctx, e, i, AssembleArticleBody(rctx, r.body, g, options.article.material));
        article.pictureFolder = ctx.folder.Root();
        article.args.mode = options.mode;
        article.args.publishAt = options.publishAt;
        PostResult mine;  // what this record published, skipped or showed
        const auto recordStarted = std::chrono::steady_clock::now();
        auto ended = [&] {
            outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - recordStarted).count();
        };
        std::optional<LoopFailure> failure;
        try {
            // A record whose password the keyring cannot give ends here, as any failing record does.
            if (action == PostAction::Publish) {
                std::lock_guard<std::mutex> lock(passwordsMutex);
                article.args.password = passwords.For(r.password, r.blogUrl, r.loginId);
            }
            // The loop that stops at the first failure stays as it always was: it sends nothing again.
            PostWithRetries(rctx, options, action, article, mine, pacer, keepGoing ? loop.retries : 0,
                            outcome.attempts);
            ended();
            if (!mine.skipped.empty()) {
                outcome.outcome = kLoopSkipped;
                outcome.attempts = 0;  // nothing was sent
                outcome.error = "24 時間以内に投稿済み";
            } else if (!mine.published.empty()) {
                const Published& p = mine.published.back();
                outcome.outcome = kLoopPosted;
                outcome.status = options.mode == PostMode::Draft                             ? "draft"
                                 : options.mode == PostMode::Scheduled && !p.publishedAtOnce ? "scheduled"
                                                                                             : "published";
                outcome.postId = p.postId;
                outcome.address = p.address;
            }
        } catch (const Cancelled& c) {
            ended();
            // The create may have gone out: perhaps posted. Else nothing was made and it may go again.
            const bool mayExist = dynamic_cast<const CancelledWhileCreating*>(&c) != nullptr;
            outcome.outcome = mayExist ? kLoopUnknown : kLoopFailed;
            outcome.error = c.what();
            scheduler.Stop();
            std::lock_guard<std::mutex> lock(resultMutex);
            if (!cancelled) cancelled = std::current_exception();
            cancelledRecords.push_back(i + 1);
            return;
        } catch (const std::exception& ex) {
            ended();
            const auto* ve = dynamic_cast<const VelkarinError*>(&ex);
            const bool unknown = JudgeFailedTry(ex, *article.kind).unknown;
            outcome.outcome = unknown ? kLoopUnknown : kLoopFailed;
            outcome.error = ex.what();
            if (const auto* made = dynamic_cast<const PostMadeError*>(&ex)) outcome.postId = made->postId();
            if (const auto* kept = dynamic_cast<const CreatedUnpublished*>(&ex)) {
                outcome.postId = kept->made().postId;
                outcome.address = kept->made().address;
            }
            if (!keepGoing) {
                // No record starts after this; those running finish, and the earliest failure is told.
                scheduler.Stop();
                std::lock_guard<std::mutex> lock(resultMutex);
                if (!stop || stop->first > i + 1) {
                    stop = std::make_pair(i + 1, ve ? ve->failure() : Failure::Other);
                    stopWhy = ex.what();
                    stopStep = ve ? ve->step() : "publish";
                }
                for (Published& p : mine.published) result.published.push_back(std::move(p));
                return;
            }
            failure = LoopFailure{
                i + 1, r.blogUrl,
                "wploop.csv の " + std::to_string(i + 1) + " 件目（" + std::to_string(e.line) + " 行目、" + r.blogUrl +
                    "）" + (unknown ? "は投稿できたか分かりません: " : "を投稿できませんでした: ") + ex.what(),
                unknown};
            rctx.Warning(failure->message);
        }
        std::lock_guard<std::mutex> lock(resultMutex);
        for (Published& p : mine.published) result.published.push_back(std::move(p));
        for (SkippedPost& s : mine.skipped) result.skipped.push_back(std::move(s));
        for (Article& a : mine.preview) result.preview.push_back(std::move(a));
        if (failure) result.failures.push_back(std::move(*failure));
        // How far the loop is, and how long the rest would take at the pace so far.
        ++done;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        LoopProgress progress;
        progress.done = done;
        progress.total = total;
        progress.posted = static_cast<int>(result.published.size());
        progress.failed = static_cast<int>(result.failures.size());
        progress.secondsLeft = elapsed / done * (total - done);
        locked.Progress(progress);
    };
    RunOnWorkers(workers, [&] {
        // Each worker writes the history through a connection of its own.
        HistoryRun history(ctx.folder);
        while (const auto job = scheduler.Next(ctx.cancel)) {
            try {
                postRecord(*job);
            } catch (...) {
                // Not a record's failure (those end in its outcome) but the loop's own: nothing more starts.
                scheduler.Stop();
                scheduler.Done(*job);
                throw;
            }
            scheduler.Done(*job);
        }
    });

    // Everything downstream reads the records in the list's order, as posted one by one.
    auto byRecord = [](const auto& a, const auto& b) { return a.record < b.record; };
    std::stable_sort(result.published.begin(), result.published.end(), byRecord);
    std::stable_sort(result.skipped.begin(), result.skipped.end(), byRecord);
    std::stable_sort(result.failures.begin(), result.failures.end(), byRecord);
    std::stable_sort(result.preview.begin(), result.preview.end(), byRecord);

    // A cancel that came after the last record had started leaves nothing untried.
    const bool untried = std::any_of(result.records.begin(), result.records.end(), [](const LoopRecordOutcome& o) {
        return o.outcome == kLoopSkipped && o.attempts == 0;
    });
    if (cancelled || (ctx.cancel.IsCancelled() && !stop && untried)) {
        if (workers == 1 || cancelledRecords.empty()) {
            if (cancelled) std::rethrow_exception(cancelled);
            throw Cancelled();
        }
        // Several records were under way: each is named with how the cancel left it.
        std::sort(cancelledRecords.begin(), cancelledRecords.end());
        std::string left = "\n中止した時に投稿中だった記事:";
        for (int record : cancelledRecords) left += "\n" + LeftBehindLine(RecordOutcome(result, record));
        throw Cancelled(left);
    }
    if (stop) {
        const auto [record, failure] = *stop;
        const LoopEntry& e = entries[static_cast<std::size_t>(record - 1)];
        std::string posted;
        bool postedAfter = false;
        for (const Published& p : result.published) {
            posted += (posted.empty() ? "" : "、") + std::to_string(p.record) + " 件目（" +
                      entries[static_cast<std::size_t>(p.record - 1)].record.blogUrl + "）";
            postedAfter = postedAfter || p.record > record;
        }
        result.stoppedAt = record;
        throw LoopStopped(
            failure,
            "wploop.csv の " + std::to_string(record) + " 件目（" + std::to_string(e.line) + " 行目、" +
                e.record.blogUrl + "）で止まりました: " + stopWhy + "\n" +
                (posted.empty() ? "それより前に投稿できた記事はありません。" : "投稿済み: " + posted + "。") +
                (postedAfter ? "ほかの記事は投稿していません。" : "これより後の記事は投稿していません。"),
            stopStep, record);
    }
    return count;
}

}  // namespace

bool TakesRecord(const PostInput& input, int record) {
    return record >= input.fromRecord &&
           (input.onlyRecords.empty() ||
            std::find(input.onlyRecords.begin(), input.onlyRecords.end(), record) != input.onlyRecords.end());
}

void CheckPostMode(const RunContext& ctx, const PostInput& options) {
    Capability needed;
    if (!NeededFor(options.mode, needed)) return;
    if (options.mode == PostMode::Scheduled) {
        if (std::string problem =
                ScheduleTimeProblem(options.publishAt, ctx.clock.Now(), LocalTimeText(options.publishAt).substr(0, 16));
            !problem.empty())
            throw VelkarinError(problem + "何も投稿していません。", "at");
    }
    std::vector<std::string> urls;
    if (!options.article.loop) {
        urls.push_back(options.article.blogUrl);
    } else {
        const auto listPath = ctx.folder.File(work_files::kBlogList);
        std::error_code ec;
        // A missing list is reported by the loop itself, as for any post.
        if (std::filesystem::exists(listPath, ec)) {
            for (const SettingsRecord& r : ReadSettingsRecords(listPath)) urls.push_back(r.blogUrl);
        }
    }
    std::string refused;
    for (const std::string& url : urls) {
        const BlogService& kind = GetBlogKind(url, ctx.settings);
        if (!CanDo(kind, needed)) refused += (refused.empty() ? "" : "\n") + CannotDoMessage(kind, url, needed);
    }
    if (!refused.empty()) throw VelkarinError(refused + "\n何も投稿していません。", "capability");
}

int PostLoop(const RunContext& ctx, const PostInput& input, PostResult& result, PostAction action) {
    if (std::string problem = ItemCountProblem(input.article.material.itemCount); !problem.empty())
        throw VelkarinError(problem, "item-count");
    const std::vector<LoopEntry> entries = ReadLoopList(ctx, input);
    CheckLoopPictures(ctx, entries, input);
    HistoryRun history(ctx.folder);
    ListLoopRecords(ctx, entries, input, result);
    result.loopStarted = ctx.clock.Now();
    struct EndTime {
        const RunContext& ctx;
        PostResult& result;
        ~EndTime() { result.loopEnded = ctx.clock.Now(); }
    } endTime{ctx, result};
    // Nothing to post: gathering would only spend the sources' daily quotas.
    if (EveryRecordPosted(ctx, entries, input, result)) {
        for (const SkippedPost& skipped : result.skipped) {
            LoopRecordOutcome& o = RecordOutcome(result, skipped.record);
            o.error = "24 時間以内に投稿済み";
        }
        return static_cast<int>(entries.size());
    }
    const Gathered& g = GatherOnce(ctx, input, result);
    return WithMaterialSummary(ctx, g, [&] { return PostRecords(ctx, input, action, g, entries, result); });
}

void PostArticle(const RunContext& ctx, const PostInput& input, PostResult& result, PostAction action) {
    // Before any gathering or browser: a run the blogs cannot take posts nothing.
    CheckPostMode(ctx, input);
    if (input.article.loop) {
        PostLoop(ctx, input, result, action);
    } else {
        PostSingle(ctx, input, result, action);
    }
}

std::vector<Published> PostArticle(const RunContext& ctx, const PostInput& input) {
    PostResult result;
    PostArticle(ctx, input, result);
    return result.published;
}

std::string CompletionMessage(PostMode mode, std::int64_t publishAt, const std::vector<Published>& published) {
    if (mode == PostMode::Draft) return kDraftSavedMessage;
    const bool allAtOnce = !published.empty() && std::all_of(published.begin(), published.end(),
                                                             [](const Published& p) { return p.publishedAtOnce; });
    if (mode == PostMode::Scheduled && allAtOnce) return std::string(kCompletionMessage) + kPublishedAtOnceNote;
    if (mode == PostMode::Scheduled) {
        return std::string(kScheduledMessage) + "（公開: " + LocalTimeText(publishAt).substr(0, 16) + "）";
    }
    return kCompletionMessage;
}

std::string LoopProgressText(const LoopProgress& p) {
    const long left = static_cast<long>(p.secondsLeft + 0.5);
    char clock[32];
    std::snprintf(clock, sizeof clock, "%ld:%02ld", left / 60, left % 60);
    return "進捗 " + std::to_string(p.done) + "/" + std::to_string(p.total) + " 件（投稿 " + std::to_string(p.posted) +
           "、失敗 " + std::to_string(p.failed) + "）残り約 " + clock;
}

std::string LoopSummaryLine(const PostResult& result) {
    int failed = 0, unknown = 0;
    for (const LoopFailure& f : result.failures) (f.unknown ? unknown : failed)++;
    return std::to_string(result.published.size()) + " 件投稿、" + std::to_string(failed) + " 件失敗、" +
           std::to_string(unknown) + " 件要確認、" + std::to_string(result.skipped.size()) + " 件スキップ";
}

std::string PublishedText(const Published& published) {
    if (IsWebAddress(published.address)) return published.address;
    if (!published.postId.empty()) return "記事 ID: " + published.postId;
    return {};
}

std::string PublishedPrefix(std::size_t index) { return std::to_string(index + 1) + " 件目: "; }

namespace {
// The record of wploop.csv an entry belongs to (0-based), so skipped records and --from keep the
// numbers the list has.
std::size_t RecordIndex(const std::vector<Published>& published, std::size_t i) {
    return published[i].record > 0 ? static_cast<std::size_t>(published[i].record - 1) : i;
}
}  // namespace

std::vector<std::string> PublishedLines(const std::vector<Published>& published, bool loop) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < published.size(); ++i) {
        const std::string what = PublishedText(published[i]);
        if (loop)
            lines.push_back(PublishedPrefix(RecordIndex(published, i)) + (what.empty() ? kAddressUnknown : what) +
                            (published[i].publishedAtOnce ? kPublishedAtOnceNote : ""));
        else if (!what.empty())
            lines.push_back(what);
    }
    return lines;
}

}  // namespace velkarin
