/*
 * Turns the records of a loop into JSON and CSV text and stores them. RecordJson feeds both
 * formats: the JSON report collects its objects, and the CSV picks its fields by the names in
 * kColumns. KeepLoopReports claims a free name by creating the JSON file, fills it, writes the CSV
 * and the run file under the same stem, and then makes the copy the user asked for. Failures along
 * the way become warnings, since the posting is over by then.
 */
#include "driver/loop_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include <nlohmann/json.hpp>

#include "driver/loop_rerun.h"
#include "driver/post_history.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/time_text.h"
#include "platform/work_files.h"

namespace velkarin {

const char kReportJsonExtension[] = ".json";
const char kReportCsvExtension[] = ".csv";
const char kRunFileExtension[] = ".run.json";

namespace {

using Json = nlohmann::ordered_json;

// The columns of a record, in the order of both formats.
const char* const kColumns[] = {"record", "line",     "url",     "blog_kind", "title", "outcome",
                                "status", "attempts", "post_id", "address",   "error", "seconds"};

// Tens of thousands of runs in one second would be a loop gone wrong, not a name to wait for.
constexpr int kMaxNamesPerSecond = 10000;

// Milliseconds are as exact as the record's time is worth; the shortest decimal of the rounded
// value is what JSON and CSV show.
double Rounded(double seconds) { return std::round(seconds * 1000) / 1000; }

// The keys here and the names in kColumns have to match: the CSV looks each column up in a const
// object, where a missing key is undefined behaviour.
Json RecordJson(const LoopRecordOutcome& o) {
    Json r;
    r["record"] = o.record;
    r["line"] = o.line;
    r["url"] = HistoryUrl(o.blogUrl);
    r["blog_kind"] = o.blogKind;
    r["title"] = o.title;
    r["outcome"] = o.outcome;
    r["status"] = o.outcome == kLoopPosted ? Json(o.status) : Json(nullptr);
    r["attempts"] = o.attempts;
    r["post_id"] = o.postId;
    r["address"] = HistoryUrl(o.address);
    r["error"] = o.error;
    // 1.23456 seconds becomes 1235 milliseconds and so 1.235.
    r["seconds"] = Rounded(o.seconds);
    return r;
}

// Bytes that are not valid UTF-8 come out as the replacement character; the library's default
// would throw and lose the whole report.
std::string Dump(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

// Numbers go through Dump, whose closing line feed is taken off again so that it does not force
// quotes: 1.5 is dumped as "1.5\n" and ends as 1.5. Strings are taken raw, and null gives an empty
// field. A text with a comma and quotes such as a "b", c becomes "a ""b"", c".
std::string CsvField(const Json& value) {
    std::string text = value.is_string() ? value.get<std::string>() : value.is_null() ? std::string() : Dump(value);
    if (!value.is_string() && !text.empty() && text.back() == '\n') text.pop_back();
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    return "\"" + ReplaceAll(text, "\"", "\"\"") + "\"";
}

std::string ReportText(const PostResult& result, ReportFormat format) {
    return format == ReportFormat::Json ? LoopReportJson(result) : LoopReportCsv(result);
}

// Takes the first free name of `folder` for a loop that started at `started`: its JSON file is
// created empty, so another run in the same second takes the next name.
std::filesystem::path ClaimReportName(const std::filesystem::path& folder, std::int64_t started) {
    // The stem without a number is tried first, then "-2", "-3" and so on. Only the JSON name is
    // tested; the CSV and the run file rely on that claim and share its stem.
    const std::string base = work_files::kLoopReportPrefix + LocalText(started, "%Y%m%d-%H%M%S");
    for (int n = 1; n <= kMaxNamesPerSecond; ++n) {
        const std::string stem = n == 1 ? base : base + "-" + std::to_string(n);
        const std::filesystem::path json = folder / (stem + kReportJsonExtension);
        // O_EXCL makes the test and the creation one step, so two runs cannot both get the same
        // name.
        const int fd = ::open(json.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return folder / stem;
        }
        // Only a taken name is worth another try; a missing right or a full disk would fail for
        // the next names as well.
        if (errno != EEXIST)
            throw VelkarinError("レポートを作成できません: " + json.string() + " (" + std::strerror(errno) + ")",
                                "report");
    }
    throw VelkarinError("レポートの名前が空いていません: " + (folder / base).string(), "report");
}

void Warn(const RunContext& ctx, const std::exception& e) {
    ctx.Warning(std::string(e.what()) + "（投稿は済んでいます。レポートが残らないだけです）");
}

}  // namespace

// Only the last extension counts, so "a.run.json" is JSON and "Loop.CSV" is CSV. A file named just
// ".json" has no extension for the library and gives nothing.
std::optional<ReportFormat> ReportFormatOf(const std::filesystem::path& file) {
    const std::string extension = AsciiLower(file.extension().string());
    if (extension == kReportJsonExtension) return ReportFormat::Json;
    if (extension == kReportCsvExtension) return ReportFormat::Csv;
    return std::nullopt;
}

std::string LoopReportJson(const PostResult& result) {
    Json summary;
    int posted = 0, failed = 0, unknown = 0, skipped = 0;
    Json records = Json::array();
    for (const LoopRecordOutcome& o : result.records) {
        // An outcome that is none of these four would still be listed among the records but enter
        // no count.
        if (o.outcome == kLoopPosted) ++posted;
        if (o.outcome == kLoopFailed) ++failed;
        if (o.outcome == kLoopUnknown) ++unknown;
        if (o.outcome == kLoopSkipped) ++skipped;
        records.push_back(RecordJson(o));
    }
    summary["posted"] = posted;
    summary["failed"] = failed;
    summary["unknown"] = unknown;
    summary["skipped"] = skipped;
    Json report;
    report["started"] = UtcTimeText(result.loopStarted);
    // An end of 0 means none was recorded; the start then stands in for it.
    report["ended"] = UtcTimeText(result.loopEnded ? result.loopEnded : result.loopStarted);
    report["summary"] = summary;
    report["records"] = records;
    return Dump(report);
}

std::string LoopReportCsv(const PostResult& result) {
    std::string csv = "\xEF\xBB\xBF";
    for (const char* column : kColumns) csv += std::string(column == kColumns[0] ? "" : ",") + column;
    csv += "\r\n";
    for (const LoopRecordOutcome& o : result.records) {
        // Going through the JSON object keeps the address masking, the rounding and the null
        // status the same in both formats.
        const Json r = RecordJson(o);
        for (const char* column : kColumns) csv += (column == kColumns[0] ? "" : ",") + CsvField(r[column]);
        csv += "\r\n";
    }
    return csv;
}

void SaveLoopReport(const PostResult& result, const std::filesystem::path& file) {
    const std::optional<ReportFormat> format = ReportFormatOf(file);
    if (!format)
        throw VelkarinError("レポートのファイル名は .json か .csv で終わるようにしてください: " + file.string(),
                            "report");
    WriteFileAtomically(file, ReportText(result, *format));
}

// Works in three stages with their own handlers: the JSON and CSV, the run file, and the copy. The
// stem and result.reportFile carry the outcome of the first stage to the second, while the copy
// depends on neither.
void KeepLoopReports(const RunContext& ctx, const PostInput& input, PostResult& result) {
    if (!input.article.loop || result.loopStarted == 0) return;
    std::filesystem::path stem;
    try {
        std::filesystem::path folder = ctx.folder.File(work_files::kReportFolder);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            throw VelkarinError("レポートのフォルダを作成できません: " + folder.string() + " (" + ec.message() + ")",
                                "report");
        stem = ClaimReportName(folder, result.loopStarted);
        const std::filesystem::path json = stem.string() + kReportJsonExtension;
        try {
            WriteFileAtomically(json, LoopReportJson(result));
        } catch (...) {
            // The claimed name is still an empty file here, which would look like a report.
            // Passing ec keeps a failed removal from replacing the write error that is thrown on.
            std::filesystem::remove(json, ec);
            throw;
        }
        // Set between the two writes: a CSV that fails is warned of, but the JSON is there, so the
        // run file below is still written.
        result.reportFile = json;
        WriteFileAtomically(stem.string() + kReportCsvExtension, LoopReportCsv(result));
    } catch (const std::exception& e) {
        Warn(ctx, e);
    }
    if (!result.reportFile.empty()) {
        try {
            // Owner-only: the keywords and affiliate IDs are the user's business.
            WriteFileAtomically(stem.string() + kRunFileExtension,
                                RunFileJson(ctx, input, result, stem.filename().string()), 0600);
        } catch (const std::exception& e) {
            Warn(ctx, e);
        }
        ctx.Step("レポート: " + result.reportFile.string());
    }
    // Tried even when the reports folder could not be used, so the copy may be the only report
    // left.
    if (!input.reportCopy.empty()) {
        try {
            SaveLoopReport(result, input.reportCopy);
        } catch (const std::exception& e) {
            Warn(ctx, e);
        }
    }
}

}  // namespace velkarin
