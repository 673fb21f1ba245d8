#pragma once
// The report of a loop: how each record ended, kept in the application folder's reports/ as JSON
// and as CSV after every loop (also one that stopped or was cancelled), with the run's values and
// material beside it (loop-….run.json) so that the records that failed can be posted again.
#include <filesystem>
#include <optional>
#include <string>

#include "driver/post_options.h"
#include "platform/context.h"

namespace velkarin {

enum class ReportFormat { Json, Csv };

// The format a report file's name asks for: ".json" or ".csv", in any letter case; nothing for any
// other name (the command line refuses it before the run).
std::optional<ReportFormat> ReportFormatOf(const std::filesystem::path& file);

// The report of a loop's result as JSON:
// {"started","ended","summary":{"posted","failed","unknown","skipped"},"records":[{"record","line",
// "url","blog_kind","title","outcome","status","attempts","post_id","address","error","seconds"}]}.
// Times are UTC ISO 8601; `url` and `address` have a password written into them masked as in the
// history; `status` is null unless the record was posted; `post_id`, `address` and `error` are
// strings, empty when there is none; `seconds` is a number (milliseconds kept).
std::string LoopReportJson(const PostResult& result);

// The same records as CSV for spreadsheet programs: UTF-8 with a byte-order mark, a header row of
// the JSON's record keys, CR LF line ends, fields with a comma, quote, CR or LF quoted (RFC 4180),
// an empty field for a null status. Fields are written as they are: every one comes from the
// user's own list or the blogs the user chose, and the JSON is the report for programs.
std::string LoopReportCsv(const PostResult& result);

// Writes the report of `result` at `file`, JSON or CSV as its name says. Throws VelkarinError
// naming the file when it cannot be written or its name asks for neither.
void SaveLoopReport(const PostResult& result, const std::filesystem::path& file);

// After a loop that started (result.loopStarted set): reports/loop-YYYYMMDD-HHMMSS.json and .csv
// (the local time the loop started; a name already taken gets "-2", "-3", …), the run's values and
// material as loop-….run.json (owner-only, no password or service secret), and the copy
// input.reportCopy asks for. result.reportFile gets the JSON's path. What cannot be written is a
// warning; this never throws.
void KeepLoopReports(const RunContext& ctx, const PostInput& input, PostResult& result);

// The extensions of the three files a loop keeps under one name in reports/.
extern const char kReportJsonExtension[];  // ".json"
extern const char kReportCsvExtension[];   // ".csv"
extern const char kRunFileExtension[];     // ".run.json"

// The run file's version: a reader refuses a file of another.
inline constexpr int kRunFileFormat = 1;

}  // namespace velkarin
