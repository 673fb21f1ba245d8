#pragma once
// The post history: one row per publish attempt in history.sqlite3 of the application folder, so
// the user can see what went where, and a run can tell an article it already posted.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_folder.h"
#include "platform/context.h"
#include "platform/work_files.h"

struct sqlite3;

namespace velkarin {

// How an attempt ended, as stored: "posted", "failed" or "cancelled".
extern const char kOutcomePosted[];
extern const char kOutcomeFailed[];
extern const char kOutcomeCancelled[];

struct HistoryEntry {
    std::int64_t id = 0;    // given by the database
    std::int64_t time = 0;  // seconds since 1970-01-01 UTC
    std::string blogUrl;
    std::string blogKind;  // the key of its row of the registry ("xmlrpc", "hatena", …)
    std::string title;
    std::string outcome;
    std::string postId;   // the blog's ID of the article, where the publisher learned it
    std::string address;  // the article's address, where the publisher learned it
    std::string error;    // the error's message when the attempt failed

    // The addresses the blog gave the article's pictures.
    std::vector<std::string> media;
};

// An open history database. Every failure throws VelkarinError naming the file and what SQLite
// said (a full disk, a locked or read-only file, a file that is no database).
class PostHistory {
public:
    // Opens the database for writing, creating it and its table when missing; journal in WAL mode,
    // so a run killed mid-write leaves the committed rows intact.
    explicit PostHistory(const std::filesystem::path& file);
    ~PostHistory();
    PostHistory(const PostHistory&) = delete;
    PostHistory& operator=(const PostHistory&) = delete;

    // Opens an existing database for reading only; std::nullopt when there is none yet.
    static std::optional<PostHistory> OpenForReading(const std::filesystem::path& file);

    void Add(const HistoryEntry& entry);

    // The newest `limit` rows, newest first (all rows when `limit` is 0).
    std::vector<HistoryEntry> Newest(int limit = 0) const;

    // The newest row saying `title` was posted to `blogUrl` at `since` or later.
    std::optional<HistoryEntry> PostedSince(const std::string& blogUrl, const std::string& title,
                                            std::int64_t since) const;

    PostHistory(PostHistory&& other) noexcept;

private:
    PostHistory(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
    [[noreturn]] void Fail(const std::string& what) const;

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
};

// Seconds since 1970-01-01 UTC, now.
std::int64_t NowSeconds();

// "2026-12-16T18:50:00Z"
std::string UtcTimeText(std::int64_t time);
// "2026-12-16 19:50:00" in the machine's time zone.
std::string LocalTimeText(std::int64_t time);

// How long an article counts as just posted: another post of the same title to the same blog
// within this time is taken for an accidental duplicate.
constexpr std::int64_t kDuplicateWindowSeconds = 24 * 60 * 60;

// The rows as a JSON array of objects (id, time, blog_url, blog_kind, title, outcome, post_id,
// address, error, media), `time` in UTC as above.
std::string HistoryJson(const std::vector<HistoryEntry>& entries);

// The outcome in the words the user reads: 投稿済み, 失敗, 中止.
std::string OutcomeText(const std::string& outcome);

// Adds the attempt to the folder's history, its time set to now. The password never reaches the
// file: where the error's text quotes it, it is masked. A history that cannot be written (a full
// disk, a locked or read-only file) does not fail the post: the run is warned instead.
void RecordAttempt(const RunContext& ctx, HistoryEntry entry, const std::string& password);

// The folder's row saying `title` was posted to `blogUrl` in the last 24 hours; std::nullopt when
// there is none or no history yet. Throws VelkarinError when the history cannot be read.
std::optional<HistoryEntry> RecentPost(const AppFolder& folder, const std::string& blogUrl, const std::string& title);

}  // namespace velkarin
