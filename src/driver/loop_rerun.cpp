/*
 * Saves what a loop was run with, and posts its failed records again with the same values and
 * material. RunFileJson writes the values, the gathered material and the lines of the work files.
 * LatestLoopRun picks the newest such file by its name and reads it together with the report it
 * points to. RetryFailedInput checks that the blog list still names the same articles, puts the
 * work files back and narrows the input to the failed record numbers, which RetryFailedOperation
 * hands to PostOperation. A key that ReadLoopRun asks for must be written by RunFileJson, or
 * reading fails.
 */
#include "driver/loop_rerun.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include <nlohmann/json.hpp>

#include "driver/body.h"
#include "driver/loop_report.h"
#include "driver/operation.h"
#include "driver/post_history.h"
#include "driver/post_operation.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/settings_records.h"
#include "platform/text_file.h"
#include "platform/time_text.h"
#include "platform/work_files.h"

namespace velkarin {

namespace {

using Json = nlohmann::ordered_json;

// A run file is a few work files and keywords; one far larger is not one this program wrote.
constexpr std::size_t kMaxRunFileBytes = 64u * 1024 * 1024;

// Publish is what remains after the other two, so a mode added to the enum needs its own name here
// and in ModeNamed, or it would be saved as an immediate post.
const char* ModeName(PostMode mode) {
    return mode == PostMode::Draft ? "draft" : mode == PostMode::Scheduled ? "scheduled" : "publish";
}

PostMode ModeNamed(const std::string& name) {
    if (name == "draft") return PostMode::Draft;
    if (name == "scheduled") return PostMode::Scheduled;
    if (name == "publish") return PostMode::Publish;
    // An unknown name is an error rather than a default, so a damaged run file cannot turn a draft
    // into a published article. ReadLoopRun words it for the user.
    throw std::runtime_error("unknown mode " + name);
}

const char* KindName(SourceOutcome::Kind kind) {
    return kind == SourceOutcome::Kind::Written  ? "written"
           : kind == SourceOutcome::Kind::Failed ? "failed"
                                                 : "not_asked";
}

SourceOutcome::Kind KindNamed(const std::string& name) {
    if (name == "written") return SourceOutcome::Kind::Written;
    if (name == "failed") return SourceOutcome::Kind::Failed;
    if (name == "not_asked") return SourceOutcome::Kind::NotAsked;
    throw std::runtime_error("unknown source outcome " + name);
}

Json SourceJson(const SourceOutcome& s) {
    return Json{{"kind", KindName(s.kind)}, {"items", s.items}, {"reason", s.reason}, {"leave_out", s.leaveOut}};
}

// The mirror of SourceJson. at() throws on a missing key and get on a wrong type, so a
// half-written source is refused rather than filled with defaults.
SourceOutcome SourceOf(const Json& j) {
    SourceOutcome s;
    s.kind = KindNamed(j.at("kind").get<std::string>());
    s.items = j.at("items").get<int>();
    s.reason = j.at("reason").get<std::string>();
    s.leaveOut = j.at("leave_out").get<bool>();
    return s;
}

// Every string of the document with the service secrets masked, whatever field it is in.
void MaskSecrets(Json& j, const Settings& settings) {
    if (j.is_string()) {
        j = RedactSecrets(j.get<std::string>(), settings);
    } else if (j.is_structured()) {
        // Looping over an object visits its values, so strings at any depth are reached while the
        // keys stay as they are.
        for (Json& child : j) MaskSecrets(child, settings);
    }
}

// "2026-12-16T18:50:00Z" back to seconds since 1970.
std::int64_t UtcSeconds(const std::string& text) {
    // The seventh conversion takes the letter after the seconds, so a text cut short or in another
    // zone is refused.
    std::tm tm{};
    char z = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &z) != 7 ||
        z != 'Z')
        throw std::runtime_error("not a UTC time: " + text);
    // std::tm counts years from 1900 and months from 0: 2026-12 is held as 126 and 11. timegm then
    // reads the fields as UTC, where mktime would shift them by the local zone.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&tm));
}

Json ReadJson(const std::filesystem::path& file) { return Json::parse(ReadFileBytes(file, kMaxRunFileBytes)); }

// The order of the loops' names: the start's local time, then "-2", "-3", … (none is 1).
using RunOrder = std::tuple<std::string, int>;

std::optional<RunOrder> OrderOfRunFile(const std::string& name) {
    // At most nine digits are allowed for the number, which keeps std::stoi below within the range
    // of int. The names of the plain reports do not match, as the whole name must end in
    // ".run.json".
    static const std::regex pattern(std::string(work_files::kLoopReportPrefix) +
                                    R"((\d{8}-\d{6})(?:-(\d{1,9}))?\.run\.json)");
    std::smatch m;
    if (!std::regex_match(name, m, pattern)) return std::nullopt;
    // The date text has a fixed width, so comparing it as text follows time. The number is
    // compared as an integer, so "-10" comes after "-9"; as text it would come before.
    return RunOrder{m[1].str(), m[2].matched ? std::stoi(m[2].str()) : 1};
}

// Reads the run file first, since that names the report, and then the report's records. The two
// have separate handlers so that the message names the file that could not be read.
LoopRun ReadLoopRun(const std::filesystem::path& runFile) {
    LoopRun run;
    run.runFile = runFile;
    try {
        const Json j = ReadJson(runFile);
        if (j.at("format").get<int>() != kRunFileFormat) throw std::runtime_error("another format");
        // Only the stem is stored and it is looked up beside the run file, so the folder can be
        // moved as a whole.
        run.reportFile = runFile.parent_path() / (j.at("report").get<std::string>() + kReportJsonExtension);
        PostInput& v = run.values;
        v.article.loop = true;
        v.mode = ModeNamed(j.at("mode").get<std::string>());
        // Null for a loop that was not scheduled; publishAt then keeps its default.
        if (!j.at("publish_at").is_null()) v.publishAt = UtcSeconds(j.at("publish_at").get<std::string>());
        v.keepGoing = j.at("keep_going").get<bool>();
        v.skipPosted = j.at("skip_posted").get<bool>();
        const Json& m = j.at("material_request");
        MaterialRequest& r = v.article.material;
        r.videoKeyword = m.at("video_keyword").get<std::string>();
        r.searchKeyword = m.at("search_keyword").get<std::string>();
        r.itemCount = m.at("item_count").get<std::string>();
        r.amazon = m.at("amazon").get<bool>();
        r.rakuten = m.at("rakuten").get<bool>();
        r.amazonTag = m.at("amazon_tag").get<std::string>();
        r.rakutenId = m.at("rakuten_id").get<std::string>();
        // With null the material stays unset, which RetryFailedInput later refuses.
        if (const Json& g = j.at("material"); !g.is_null()) {
            Gathered gathered;
            gathered.embed = g.at("embed").get<std::string>();
            gathered.gate = g.at("gate").get<bool>();
            gathered.video = SourceOf(g.at("video"));
            gathered.digest = SourceOf(g.at("digest"));
            gathered.rakuten = SourceOf(g.at("rakuten"));
            gathered.amazon = SourceOf(g.at("amazon"));
            v.material = std::move(gathered);
        }
        for (const auto& [name, lines] : j.at("work_files").items()) {
            // Null records that the file did not exist when the run was saved, as opposed to an
            // empty list for a file without lines.
            if (lines.is_null())
                run.workFiles[name] = std::nullopt;
            else
                run.workFiles[name] = lines.get<std::vector<std::string>>();
        }
    } catch (const VelkarinError&) {
        // Already worded for the user; the handler below would wrap it in a second message.
        throw;
    } catch (const std::exception& e) {
        throw VelkarinError("前回のループ投稿の記録が読めません: " + runFile.string() + " (" + e.what() + ")",
                            "report");
    }
    try {
        const Json report = ReadJson(run.reportFile);
        for (const Json& r : report.at("records")) {
            LoopRecordOutcome o;
            o.record = r.at("record").get<int>();
            o.line = r.at("line").get<std::size_t>();
            o.blogUrl = r.at("url").get<std::string>();
            o.blogKind = r.at("blog_kind").get<std::string>();
            o.title = r.at("title").get<std::string>();
            o.outcome = r.at("outcome").get<std::string>();
            // Null in the report unless the record was posted, so a plain get of a string would
            // throw for the very records a retry is about.
            if (r.at("status").is_string()) o.status = r.at("status").get<std::string>();
            o.attempts = r.at("attempts").get<int>();
            o.postId = r.at("post_id").get<std::string>();
            o.address = r.at("address").get<std::string>();
            o.error = r.at("error").get<std::string>();
            o.seconds = r.at("seconds").get<double>();
            run.records.push_back(std::move(o));
        }
    } catch (const VelkarinError&) {
        throw;
    } catch (const std::exception& e) {
        throw VelkarinError(
            "前回のループ投稿のレポートが読めません: " + run.reportFile.string() + " (" + e.what() + ")", "report");
    }
    return run;
}

}  // namespace

std::string RunFileJson(const RunContext& ctx, const PostInput& input, const PostResult& result,
                        const std::string& reportName) {
    Json j;
    j["format"] = kRunFileFormat;
    j["report"] = reportName;
    j["started"] = UtcTimeText(result.loopStarted);
    j["mode"] = ModeName(input.mode);
    j["publish_at"] = input.mode == PostMode::Scheduled ? Json(UtcTimeText(input.publishAt)) : Json(nullptr);
    // Stores the value that applied to this loop, with the setting already worked in, so a later
    // change of the settings does not alter what the file says.
    j["keep_going"] = input.keepGoing.value_or(ctx.settings.loop.keep_going);
    j["skip_posted"] = input.skipPosted;
    const MaterialRequest& m = input.article.material;
    j["material_request"] = Json{{"video_keyword", m.videoKeyword},
                                 {"search_keyword", m.searchKeyword},
                                 {"item_count", m.itemCount},
                                 {"amazon", m.amazon},
                                 {"rakuten", m.rakuten},
                                 {"amazon_tag", m.amazonTag},
                                 {"rakuten_id", m.rakutenId}};
    if (result.material) {
        const Gathered& g = *result.material;
        j["material"] = Json{{"embed", g.embed},
                             {"gate", g.gate},
                             {"video", SourceJson(g.video)},
                             {"digest", SourceJson(g.digest)},
                             {"rakuten", SourceJson(g.rakuten)},
                             {"amazon", SourceJson(g.amazon)}};
    } else {
        j["material"] = nullptr;
    }
    Json files = Json::object();
    // The files are read as they are at this moment, so this has to run before another gathering
    // replaces them.
    for (const char* name : kMaterialWorkFiles) {
        const std::filesystem::path path = ctx.folder.File(name);
        std::error_code ec;
        files[name] = std::filesystem::exists(path, ec) ? Json(ReadTextLines(path)) : Json(nullptr);
    }
    j["work_files"] = files;
    // Comes after the last field is set: a string added to the document below this call would be
    // saved unmasked.
    MaskSecrets(j, ctx.settings);
    // A work file line or an error text may hold invalid UTF-8. It is replaced here, as the
    // default handling would throw and leave the loop without a run file.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Goes by the names and not by file times, so copying or touching an old run file does not make it
// the latest.
std::optional<LoopRun> LatestLoopRun(const AppFolder& folder) {
    const std::filesystem::path reports = folder.File(work_files::kReportFolder);
    std::optional<std::pair<RunOrder, std::filesystem::path>> latest;
    std::error_code ec;
    // A missing reports folder sets ec, the loop is not entered and the result is nothing. An
    // error on the way ends the search with the best name found so far.
    for (std::filesystem::directory_iterator it(reports, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<RunOrder> order = OrderOfRunFile(it->path().filename().string());
        if (order && (!latest || latest->first < *order)) latest.emplace(*order, it->path());
    }
    if (!latest) return std::nullopt;
    // If the newest file cannot be read this throws; it does not fall back to an older loop, whose
    // failed records would be other ones.
    return ReadLoopRun(latest->second);
}

// Takes only the outcome kLoopFailed; skipped and unknown records are left alone. The numbers come
// out ascending and without repeats: 5, 2, 5 gives 2, 5.
std::vector<int> FailedRecords(const LoopRun& run) {
    std::vector<int> failed;
    for (const LoopRecordOutcome& o : run.records)
        if (o.outcome == kLoopFailed) failed.push_back(o.record);
    std::sort(failed.begin(), failed.end());
    failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
    return failed;
}

// Every refusal comes before the first write, so a retry that is turned down leaves the work files
// as they were. The caller's input is the base, and the earlier run's values are laid over it.
PostInput RetryFailedInput(const RunContext& ctx, const LoopRun& run, PostInput base) {
    const std::vector<int> failed = FailedRecords(run);
    if (failed.empty())
        throw VelkarinError("前回のループ投稿（" + run.reportFile.string() + "）に失敗した記事はありません。",
                            "report");
    if (!run.values.material)
        throw VelkarinError(
            "前回のループ投稿（" + run.reportFile.string() + "）の素材が残っていないため、同じ記事を投稿し直せません。",
            "report");
    const std::filesystem::path listPath = ctx.folder.File(work_files::kBlogList);
    std::error_code ec;
    if (!std::filesystem::exists(listPath, ec))
        throw VelkarinError("ブログリスト wploop.csv がありません: " + listPath.string(), work_files::kBlogList);
    const std::vector<SettingsRecord> list = ReadSettingsRecords(listPath);
    for (const int record : failed) {
        // Needs no test for the end: the numbers in failed were taken from these same records.
        const auto earlier = std::find_if(run.records.begin(), run.records.end(),
                                          [&](const LoopRecordOutcome& o) { return o.record == record; });
        // Record numbers start at 1, so record 3 is list[2]. The range is tested first, which
        // keeps the indexing within the list when it has become shorter. The report holds
        // addresses as HistoryUrl gives them, so the list's address goes through it too; a raw one
        // with a password in it would not match.
        const bool same = record >= 1 && record <= static_cast<int>(list.size()) &&
                          HistoryUrl(list[static_cast<std::size_t>(record - 1)].blogUrl) == earlier->blogUrl &&
                          list[static_cast<std::size_t>(record - 1)].articleTitle == earlier->title;
        if (!same)
            throw VelkarinError("wploop.csv の " + std::to_string(record) + " 件目が、前回のループ投稿のとき（" +
                                    earlier->blogUrl + " へ「" + earlier->title +
                                    "」）と変わっています。別の記事を投稿しないよう、どの記事も投稿していません。"
                                    "wploop.csv を元に戻すか、--from で投稿し直してください。",
                                "wploop.csv");
    }
    // The body is assembled from these files: another run since may have gathered them anew.
    for (const auto& [name, lines] : run.workFiles) {
        // The names come from the run file; one that AssembleBody does not read is passed over, so
        // it cannot overwrite another file of the folder, such as the blog list.
        if (std::find(std::begin(kMaterialWorkFiles), std::end(kMaterialWorkFiles), name) ==
            std::end(kMaterialWorkFiles))
            continue;
        // A file that was absent then is written without lines. It adds nothing to the body, just
        // like a missing one, and it replaces what a later run may have left there.
        WriteTextLines(ctx.folder.File(name), lines.value_or(std::vector<std::string>{}));
    }
    // Fields not set from here on, reportCopy among them, stay as the caller gave them.
    base.article.loop = true;
    base.article.material = run.values.article.material;
    base.mode = run.values.mode;
    base.publishAt = run.values.publishAt;
    // Either one keeping going keeps it going; neither, and velkarin.toml says.
    if (base.keepGoing.value_or(false) || run.values.keepGoing.value_or(false)) base.keepGoing = true;
    // Skipping holds when either run asked for it: true then and false now gives true.
    base.skipPosted = base.skipPosted || run.values.skipPosted;
    base.material = run.values.material;
    base.fromRecord = 1;
    base.onlyRecords = failed;
    return base;
}

RetryFailedOperation::Result RetryFailedOperation::Run(const RunContext& ctx, const Input& input) {
    std::optional<LoopRun> run = LatestLoopRun(ctx.folder);
    if (!run)
        throw VelkarinError(
            "再投稿するループ投稿がありません（reports フォルダーに前回のループ投稿の記録がありません）。", "report");
    // The result is filled step by step, so what is set before an error, such as the earlier
    // report and the mode, is already in it when posting stops.
    return FilledAsItGoes<Result>([&](Result& result) {
        result.earlierReport = run->reportFile;
        // Asked here first because RetryFailedInput throws for the same case; here it is an
        // ordinary outcome, and no work file is touched.
        if (FailedRecords(*run).empty()) {
            result.nothingFailed = true;
            return;
        }
        const PostInput retry = RetryFailedInput(ctx, *run, input);
        result.mode = retry.mode;
        result.publishAt = retry.publishAt;
        try {
            result.post = PostOperation::Run(ctx, retry);
        } catch (StoppedWithResult<PostResult>& stopped) {
            // The records posted so far are moved into this result before the error goes on. The
            // error inside is thrown rather than the wrapper, which carries a PostResult and not
            // this operation's result.
            result.post = std::move(stopped.result);
            std::rethrow_exception(stopped.error);
        }
    });
}

// Uses earlierReport, which Run sets before it finds that nothing failed.
std::string NothingFailedMessage(const RetryFailedOperation::Result& result) {
    return "前回のループ投稿（" + result.earlierReport.string() + "）に失敗した記事はありません。";
}

}  // namespace velkarin
