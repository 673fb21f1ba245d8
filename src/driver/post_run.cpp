#include "driver/post_run.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "driver/body.h"
#include "driver/material_summary.h"
#include "driver/pictures.h"
#include "driver/post_history.h"
#include "driver/url_encode.h"
#include "net/plain_errors.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/replace_all.h"
#include "platform/secrets.h"
#include "platform/settings_records.h"
#include "platform/work_files.h"
#include "sources/sources.h"
#include "sources/today_sources.h"

namespace velkarin {

const char kCompletionMessage[] = "投稿が完了しました！";
const char kAddressUnknown[] = "（アドレスは分かりません）";

Gathered GatherContent(const RunContext& ctx, const WindowValues& w) {
    const auto& s = ctx.settings.sources;
    Gathered g;
    if (!w.Text2.empty()) {
        ctx.Step("YouTube 動画を検索しています…");
        if (s.youtube_api == "data-api") {
            EmbedLookup found = GetYouTubeDataApiEmbed(ctx, w.Text2);
            g.embed = std::move(found.embed);
            g.video = std::move(found.outcome);
        } else {
            g.embed = GetYouTubeEmbed(ctx, w.Text2);
            g.video = g.embed == kNoVideoMessage ? SourceOutcome::Failed("見つかりませんでした", false)
                                                 : SourceOutcome::Written(1);
        }
    } else {
        g.video = SourceOutcome::NotAsked("キーワードなし");
    }
    ctx.Step("RSS を取得しています…");
    g.gate = GetRss(ctx, ctx.settings.driver.feed_address);
    const int16_t count = ReadItemCount(w.Text9);
    ctx.Step("ブログ検索をしています…");
    g.digest = s.blog_search == "hatena-bookmark" ? GetHatenaBookmarks(ctx, w.Text8, count)
                                                  : GetYahooBlogs(ctx, UrlEncodeEuc(w.Text8), count);
    const std::string utf8Keyword = UrlEncodeUtf8(w.Text8);
    if (w.Check3) ctx.Step("楽天の商品を検索しています…");
    g.rakuten = s.rakuten_api == "openapi" ? GetRakutenOpenApiItems(ctx, w.Text8, count, w.Check3, w.rakutenid)
                                           : GetRakutenItems(ctx, utf8Keyword, count, w.Check3, w.rakutenid);
    if (w.Check1) ctx.Step("Amazon の商品を検索しています…");
    g.amazon = s.amazon_api == "creators" ? GetAmazonCreatorsItems(ctx, w.Text8, count, w.Check1, w.amazonid)
                                          : GetAmazonItems(ctx, utf8Keyword, w.Check1, w.amazonid);
    return g;
}

std::string AssembleArticleBody(const RunContext& ctx, const std::string& bodyText, const Gathered& g,
                                const WindowValues& w) {
    const auto& s = ctx.settings.sources;
    MaterialChoice choice;
    choice.digest = !g.digest.leaveOut;
    choice.rakuten = w.Check3 && !g.rakuten.leaveOut;
    choice.amazon = w.Check1 && !g.amazon.leaveOut;
    choice.rakutenDisclosed = s.rakuten_api != "classic";
    choice.amazonDisclosed = s.amazon_api != "classic";
    return AssembleBody(ctx.folder, bodyText, g.embed, g.gate, choice, ctx.settings.disclosure.label);
}

void PrepareForPublisher(const RunContext& ctx, const BlogService& kind, PublisherArgs& args) {
    if (!kind.bodyInCdata) args.body = WithoutCdata(args.body);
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
    PrepareForPublisher(ctx, kind, args);
    return kind.publish(ctx, args);
}

Published PublishRecorded(const RunContext& ctx, const BlogService& kind, PublisherArgs& args,
                          const std::filesystem::path& pictureFolder) {
    // Taken before the call: the preparation blanks control characters in its copies.
    HistoryEntry entry;
    entry.blogUrl = args.blogUrl;
    entry.blogKind = kind.key;
    entry.title = args.articleTitle;
    const std::string password = args.password;
    Published published;
    try {
        // Each blog gets its own copy of the article's pictures, before the article that shows them.
        UploadPictures(ctx, kind, args, pictureFolder.empty() ? ctx.folder.Root() : pictureFolder, entry.media);
        published = Publish(ctx, kind, args);
    } catch (const std::exception& e) {
        entry.outcome = dynamic_cast<const Cancelled*>(&e) ? kOutcomeCancelled : kOutcomeFailed;
        entry.error = e.what();
        RecordAttempt(ctx, entry, password);
        throw;
    }
    entry.outcome = kOutcomePosted;
    entry.postId = published.postId;
    entry.address = published.address;
    RecordAttempt(ctx, entry, password);
    return published;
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

int PostRecords(const RunContext& ctx, const WindowValues& w, const Gathered& g, const PostOptions& options,
                std::vector<Published>* published);

// Every record's pictures are checked, and refused for a blog that takes no uploads, before
// anything is gathered or the first record posted. A list that cannot be read is left to the
// loop itself, which reports it where it always has.
void CheckLoopPictures(const RunContext& ctx, const PostOptions& options) {
    const auto listPath = ctx.folder.File(work_files::kBlogList);
    std::error_code ec;
    if (!std::filesystem::exists(listPath, ec)) return;
    std::vector<std::pair<SettingsRecord, std::size_t>> records;
    try {
        SettingsRecordReader reader(listPath);
        SettingsRecord r;
        while (reader.Next(r)) records.emplace_back(r, reader.RecordLine());
    } catch (const VelkarinError&) {
        return;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (static_cast<int>(i) + 1 < options.fromRecord) continue;
        const SettingsRecord& r = records[i].first;
        const std::string where =
            "wploop.csv の " + std::to_string(i + 1) + " 件目（" + std::to_string(records[i].second) + " 行目）";
        std::vector<LocalPicture> pictures;
        try {
            pictures = CheckLocalPictures(ctx, r.body, ctx.folder.Root());
        } catch (const VelkarinError& e) {
            throw VelkarinError(where + ": " + e.what() + "どの記事も投稿していません。", e.step());
        }
        RequirePictureUploads(GetBlogKind(r.blogUrl, ctx.settings), r.blogUrl, pictures, where);
    }
}

Gathered GatherOnce(const RunContext& ctx, const WindowValues& w, const PostOptions& options) {
    if (options.material && options.material->has_value()) return **options.material;
    Gathered g = GatherContent(ctx, w);
    if (options.material) *options.material = g;
    return g;
}

// One article: skipped (posted in the last 24 hours), shown instead of posted (dry run), or
// published and recorded; only a published article has something to return.
std::optional<Published> PostOneArticle(const RunContext& ctx, const PostOptions& options, Article& article) {
    if (options.skipPosted) {
        std::optional<HistoryEntry> earlier;
        try {
            earlier = RecentPost(ctx.folder, article.args.blogUrl, article.args.articleTitle);
        } catch (const std::exception& e) {
            // A broken history must not stop posting for good; the user is told it was not asked.
            ctx.Warning(std::string(e.what()) + "（投稿済みかどうか確かめられないまま投稿します）");
        }
        if (earlier) {
            if (options.skipped) options.skipped(article, *earlier);
            return std::nullopt;
        }
    }
    if (options.dryRun) {
        article.pictures = PictureLines(ctx, CheckLocalPictures(ctx, article.args.body, article.pictureFolder));
        PrepareForPublisher(ctx, *article.kind, article.args);
        options.dryRun(article);
        return std::nullopt;
    }
    Published published = PublishRecorded(ctx, *article.kind, article.args, article.pictureFolder);
    published.record = article.record;
    return published;
}

}  // namespace

std::optional<Published> PostSingle(const RunContext& ctx, const WindowValues& w, const PostOptions& options) {
    // Before any material is gathered: a run without a blog to post to would only fail at its end.
    if (w.url.empty()) throw VelkarinError(PlainSentence(Failure::EmptyField, "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ"), "url");
    if (!IsWebAddress(w.url)) throw VelkarinError(PlainSentence(Failure::BadAddress, w.url), "url");
    // The pictures too: a file that cannot be sent stops the run before anything is fetched or sent.
    const std::filesystem::path pictureFolder =
        options.pictureFolder.empty() ? ctx.folder.Root() : options.pictureFolder;
    std::vector<LocalPicture> pictures;
    try {
        pictures = CheckLocalPictures(ctx, w.note, pictureFolder);
    } catch (const VelkarinError& e) {
        throw VelkarinError(std::string(e.what()) + "記事は投稿していません。", e.step());
    }
    RequirePictureUploads(GetBlogKind(w.url, ctx.settings), w.url, pictures);
    Gathered g = GatherOnce(ctx, w, options);
    return WithMaterialSummary(ctx, g, [&] {
        PostJob job = PostJobFromWindow(w);
        Article article{0, &GetBlogKind(job.blogUrl, ctx.settings),
                        PublisherArgs{job.loginId, job.password, job.blogTitle, job.blogUrl, job.category,
                                      job.articleTitle, AssembleArticleBody(ctx, job.bodyText, g, w)},
                        pictureFolder};
        return PostOneArticle(ctx, options, article);
    });
}

int PostLoop(const RunContext& ctx, const WindowValues& w, const PostOptions& options,
             std::vector<Published>* published) {
    CheckLoopPictures(ctx, options);
    Gathered g = GatherOnce(ctx, w, options);
    return WithMaterialSummary(ctx, g, [&] { return PostRecords(ctx, w, g, options, published); });
}

namespace {

int PostRecords(const RunContext& ctx, const WindowValues& w, const Gathered& g, const PostOptions& options,
                std::vector<Published>* published) {
    const auto listPath = ctx.folder.File(work_files::kBlogList);
    std::error_code ec;
    if (!std::filesystem::exists(listPath, ec)) {
        throw VelkarinError("ブログリスト wploop.csv がありません: " + listPath.string(), work_files::kBlogList);
    }
    // The list is read whole first so that a record cut short is reported before anything is
    // posted, and so that the status can say "record i of N".
    struct Entry {
        SettingsRecord record;
        std::size_t line;
    };
    std::vector<Entry> entries;
    {
        SettingsRecordReader reader(listPath);
        SettingsRecord r;
        while (reader.Next(r)) entries.push_back({r, reader.RecordLine()});
    }
    // A record whose fields shifted would send its article, and another field as an address, to a
    // stranger: every URL must be an address before the first post. The value is not quoted, since
    // in a shifted record it may be a password.
    for (const Entry& e : entries) {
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
    std::string posted;
    for (int i = options.fromRecord - 1; i < count; ++i) {
        const SettingsRecord& r = entries[static_cast<std::size_t>(i)].record;
        ctx.cancel.ThrowIfCancelled();
        ctx.reporter.Record(i + 1, count, r.blogUrl);
        // The record lists the URL before the blog title and the article title before the
        // category; the publisher arguments take them by meaning, not by position.
        Article article{i + 1, &GetBlogKind(r.blogUrl, ctx.settings),
                        PublisherArgs{r.loginId, r.password, r.blogTitle, r.blogUrl, r.category, r.articleTitle,
                                      AssembleArticleBody(ctx, r.body, g, w)},
                        ctx.folder.Root()};
        auto stopped = [&](const std::string& why, const std::string& step) {
            std::string done =
                posted.empty() ? "それより前に投稿できた記事はありません。" : "投稿済み: " + posted + "。";
            return LoopStopped("wploop.csv の " + std::to_string(i + 1) + " 件目（" +
                                   std::to_string(entries[static_cast<std::size_t>(i)].line) + " 行目、" + r.blogUrl +
                                   "）で止まりました: " + why + "\n" + done + "これより後の記事は投稿していません。",
                               step, i + 1);
        };
        try {
            std::optional<Published> p = PostOneArticle(ctx, options, article);
            if (p && published) published->push_back(std::move(*p));
        } catch (const Cancelled&) {
            throw;
        } catch (const VelkarinError& e) {
            throw stopped(e.what(), e.step());
        } catch (const std::exception& e) {
            throw stopped(e.what(), "publish");
        }
        posted += (posted.empty() ? "" : "、") + std::to_string(i + 1) + " 件目（" + r.blogUrl + "）";
    }
    return count;
}

}  // namespace

std::vector<Published> PostArticle(const RunContext& ctx, const WindowValues& w, const PostOptions& options) {
    for (const std::string& warning : ExposedSecretFileWarnings(ctx.folder)) ctx.Warning(warning);
    std::vector<Published> published;
    if (w.Check4) {
        PostLoop(ctx, w, options, &published);
    } else if (std::optional<Published> p = PostSingle(ctx, w, options)) {
        published.push_back(std::move(*p));
    }
    return published;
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
            lines.push_back(PublishedPrefix(RecordIndex(published, i)) + (what.empty() ? kAddressUnknown : what));
        else if (!what.empty())
            lines.push_back(what);
    }
    return lines;
}

}  // namespace velkarin
