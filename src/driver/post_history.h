#pragma once
// The post history: one row per publish attempt in history.sqlite3 of the application folder, so
// the user can see what went where, and a run can tell an article it already posted.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/article_input.h"
#include "platform/app_folder.h"
#include "platform/category_cache.h"
#include "platform/context.h"
#include "platform/secrets.h"
#include "platform/work_files.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velkarin {

// How an attempt ended, as stored: "posted", "failed", "cancelled" or "unknown" (the blog may
// have created the article, the program could not tell; it counts as posted for the duplicate check,
// as a scheduled one does);
// an article kept as a draft ("draft") or scheduled ("scheduled"); an article changed ("updated") or
// removed ("deleted") after it was posted.
extern const char kOutcomePosted[];
extern const char kOutcomeFailed[];
extern const char kOutcomeCancelled[];
extern const char kOutcomeUnknown[];
extern const char kOutcomeDraft[];
extern const char kOutcomeScheduled[];
extern const char kOutcomeUpdated[];
extern const char kOutcomeDeleted[];

struct HistoryEntry {
    std::int64_t id = 0;    // given by the database
    std::int64_t time = 0;  // seconds since 1970-01-01 UTC
    std::string blogUrl;
    std::string blogKind;  // the key of its row of the registry ("xmlrpc", "hatena", …)
    std::string title;
    std::string outcome;
    std::string postId;              // the blog's ID of the article, where the publisher learned it
    std::string address;             // the article's address, where the publisher learned it
    std::string error;               // the error's message when the attempt failed
    std::string loginId;             // the login the article went out under (never the password)
    std::string editAddress;         // where the blog takes changes of the entry (AtomPub)
    std::int64_t scheduledTime = 0;  // a scheduled post: when it goes public, seconds since 1970 UTC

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

    // Adds the row at once: WAL with synchronous=NORMAL, so a program killed after Add returned
    // keeps it (a power cut may take the last rows).
    void Add(const HistoryEntry& entry);

    // The newest `limit` rows, newest first (all rows when `limit` is 0).
    std::vector<HistoryEntry> Newest(int limit = 0) const;

    // The newest row saying `title` was posted, perhaps posted or scheduled to the blog of `blogUrl`
    // (by BlogKey) at `since` or later. A draft, a cancelled or a failed attempt does not count.
    std::optional<HistoryEntry> PostedSince(const std::string& blogUrl, const std::string& title,
                                            std::int64_t since) const;

    // The category IDs kept for `blog` between runs (CategoryMemory), and their changes.
    CategoryIds CategoryIdsOf(const CategoryBlog& blog) const;
    void RememberCategory(const CategoryBlog& blog, const std::string& name, const std::string& id);
    void ForgetCategory(const CategoryBlog& blog, const std::string& name);

    PostHistory(PostHistory&& other) noexcept;

private:
    PostHistory(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
    [[noreturn]] void Fail(const std::string& what) const;
    sqlite3_stmt* Prepared(sqlite3_stmt*& slot, const char* sql) const;

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    // Prepared on first use and kept, so a loop of many records parses its SQL once.
    mutable sqlite3_stmt* insert_ = nullptr;
    mutable sqlite3_stmt* postedSince_ = nullptr;
};

// One history connection for a whole run: while an object of this class lives, RecordAttempt and
// RecentPost of this thread use one connection to the folder's history instead of opening the
// database per record. Opened on first use; a history that cannot be opened is tried again at the
// next record. An object made while another lives on the same thread does nothing.
class HistoryRun {
public:
    explicit HistoryRun(const AppFolder& folder);
    ~HistoryRun();
    HistoryRun(const HistoryRun&) = delete;
    HistoryRun& operator=(const HistoryRun&) = delete;

    // The run's connection to `file`, opened (and the database created) when `create` or when the
    // file exists; nullptr when there is no run on this thread for that file, or no history yet.
    static PostHistory* For(const std::filesystem::path& file, bool create);

private:
    bool active_ = false;
    std::filesystem::path file_;
    std::optional<PostHistory> history_;
};

// The category IDs kept in the folder's history between runs (its table category_ids), through the
// run's connection where there is one. A history that cannot be read or written recalls nothing.
class HistoryCategoryMemory : public CategoryMemory {
public:
    explicit HistoryCategoryMemory(const AppFolder& folder);
    CategoryIds Recall(const CategoryBlog& blog) override;
    void Remember(const CategoryBlog& blog, const std::string& name, const std::string& id) override;
    void Forget(const CategoryBlog& blog, const std::string& name) override;

private:
    template <typename Work>
    void With(bool create, Work&& work);
    std::filesystem::path file_;
};

// The blog's address as the history keeps it: as typed, but for a password standing in the
// address itself (http://user:password@host/), which is masked.
std::string HistoryUrl(const std::string& blogUrl);

// How long an article counts as just posted: another post of the same title to the same blog
// within this time is taken for an accidental duplicate.
constexpr std::int64_t kDuplicateWindowSeconds = 24 * 60 * 60;

// The rows as a JSON array of objects (id, time, blog_url, blog_kind, title, outcome, post_id,
// address, error, login_id, edit_address, scheduled_time, media), the times in UTC as above
// (scheduled_time null when the row has none).
std::string HistoryJson(const std::vector<HistoryEntry>& entries);

// The outcome in the words the user reads: 投稿済み, 失敗, 中止, 要確認, 下書き, 予約, 更新済み, 削除済み.
std::string OutcomeText(const std::string& outcome);

// Adds the attempt to the folder's history, its time set to now by the run's clock. No secret reaches the file: the
// error's text goes through `mask`, the addresses through HistoryUrl. A history that cannot be
// written (a full disk, a locked or read-only file) does not fail the post: the run is warned instead.
void RecordAttempt(const RunContext& ctx, HistoryEntry entry, const SecretMask& mask);

// What tells one blog from another in the history: host and path of its address without the
// scheme, cut before "xmlrpc.php", "wp-json" or "index.php?rest_route=", so the XML-RPC endpoint
// and the REST root of one WordPress give the same key.
std::string BlogKey(const std::string& blogUrl);

// The folder's row saying `title` was posted to `blogUrl` in the 24 hours before `now`; std::nullopt
// when there is none or no history yet. Throws VelkarinError when the history cannot be read.
std::optional<HistoryEntry> RecentPost(const AppFolder& folder, const std::string& blogUrl, const std::string& title,
                                       std::int64_t now);

// An article of a run that the history shows posted to the same blog a short while ago.
struct RecentRepost {
    int record = 0;  // its record of wploop.csv (1-based); 0 for the window's own article
    std::string title;
    HistoryEntry earlier;
};

// Asked before a run: the articles of it (the input's own, or for a loop the records of wploop.csv
// from `fromRecord` on) that went to the same blog within kDuplicateWindowSeconds before `now`. A
// history or list that cannot be read gives none: the run itself reports what it cannot read.
std::vector<RecentRepost> RecentReposts(const AppFolder& folder, const ArticleInput& article, int fromRecord,
                                        std::int64_t now);

}  // namespace velkarin
