#include "driver/post_history.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "driver/blog_kind.h"
#include "platform/error.h"
#include "platform/replace_all.h"

namespace velkarin {

const char kOutcomePosted[] = "posted";
const char kOutcomeFailed[] = "failed";
const char kOutcomeCancelled[] = "cancelled";

namespace {

// A writer waits this long for a reader of another process (the window's history table) to let go.
constexpr int kBusyTimeoutMs = 3000;

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS posts ("
    " id INTEGER PRIMARY KEY,"
    " time INTEGER NOT NULL,"
    " blog_url TEXT NOT NULL,"
    " blog_kind TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " outcome TEXT NOT NULL,"
    " post_id TEXT NOT NULL DEFAULT '',"
    " address TEXT NOT NULL DEFAULT '',"
    " error TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS posts_by_article ON posts (blog_url, title, time);"
    // The pictures an attempt uploaded, by the row of its attempt; a table of their own, so that a
    // history written before pictures existed reads as it did.
    "CREATE TABLE IF NOT EXISTS media (post INTEGER NOT NULL, address TEXT NOT NULL);";

const char kColumns[] = "id, time, blog_url, blog_kind, title, outcome, post_id, address, error";

// One prepared statement, finalized with the object.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return rc_ == SQLITE_OK; }
    sqlite3_stmt* get() const { return stmt_; }
    void Bind(int index, const std::string& text) {
        if (Ok()) rc_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, std::int64_t value) {
        if (Ok()) rc_ = sqlite3_bind_int64(stmt_, index, value);
    }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

HistoryEntry ReadRow(const Statement& s) {
    HistoryEntry e;
    e.id = sqlite3_column_int64(s.get(), 0);
    e.time = sqlite3_column_int64(s.get(), 1);
    e.blogUrl = s.Text(2);
    // Older versions stored the display name: every row reads as the key.
    e.blogKind = BlogKindKey(s.Text(3));
    e.title = s.Text(4);
    e.outcome = s.Text(5);
    e.postId = s.Text(6);
    e.address = s.Text(7);
    e.error = s.Text(8);
    return e;
}

std::string TimeText(std::int64_t time, bool utc, const char* format) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm parts{};
    if (utc)
        gmtime_r(&t, &parts);
    else
        localtime_r(&t, &parts);
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &parts);
    return std::string(buffer, n);
}

std::string OpenError(sqlite3* db, int rc) { return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc); }

}  // namespace

PostHistory::PostHistory(const std::filesystem::path& file) : file_(file) {
    const int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = OpenError(db_, rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw VelkarinError("投稿履歴 " + file.filename().string() + " を開けませんでした: " + why, "history");
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // WAL: a writer killed half way leaves only an unfinished log, which the next opening drops;
    // readers (the history table of the window) never block the run's writes.
    char* message = nullptr;
    if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, &message) !=
            SQLITE_OK ||
        sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        sqlite3_close(db_);
        db_ = nullptr;
        throw VelkarinError("投稿履歴 " + file.filename().string() + " を使えませんでした: " + why, "history");
    }
}

std::optional<PostHistory> PostHistory::OpenForReading(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = OpenError(db, rc);
        sqlite3_close(db);
        throw VelkarinError("投稿履歴 " + file.filename().string() + " を開けませんでした: " + why, "history");
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return PostHistory(db, file);
}

PostHistory::PostHistory(PostHistory&& other) noexcept : db_(other.db_), file_(std::move(other.file_)) {
    other.db_ = nullptr;
}

PostHistory::~PostHistory() { sqlite3_close(db_); }

void PostHistory::Fail(const std::string& what) const {
    throw VelkarinError(
        "投稿履歴 " + file_.filename().string() + " を" + what + "できませんでした: " + sqlite3_errmsg(db_), "history");
}

void PostHistory::Add(const HistoryEntry& e) {
    Statement s(db_,
                "INSERT INTO posts (time, blog_url, blog_kind, title, outcome, post_id, address, error)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, e.time);
    s.Bind(2, e.blogUrl);
    s.Bind(3, e.blogKind);
    s.Bind(4, e.title);
    s.Bind(5, e.outcome);
    s.Bind(6, e.postId);
    s.Bind(7, e.address);
    s.Bind(8, e.error);
    if (!s.Ok() || sqlite3_step(s.get()) != SQLITE_DONE) Fail("書き込み");
    const std::int64_t post = sqlite3_last_insert_rowid(db_);
    for (const std::string& address : e.media) {
        Statement m(db_, "INSERT INTO media (post, address) VALUES (?, ?)");
        m.Bind(1, post);
        m.Bind(2, address);
        if (!m.Ok() || sqlite3_step(m.get()) != SQLITE_DONE) Fail("書き込み");
    }
}

std::vector<HistoryEntry> PostHistory::Newest(int limit) const {
    // A table that is not there yet (a database made by something else) is an empty history.
    Statement s(db_, (std::string("SELECT ") + kColumns + " FROM posts ORDER BY time DESC, id DESC LIMIT ?").c_str());
    s.Bind(1, static_cast<std::int64_t>(limit > 0 ? limit : -1));
    if (!s.Ok()) Fail("読み込み");
    std::vector<HistoryEntry> rows;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) rows.push_back(ReadRow(s));
    if (rc != SQLITE_DONE) Fail("読み込み");
    // A history from before pictures has no media table: its rows have none.
    Statement m(db_, "SELECT address FROM media WHERE post = ? ORDER BY rowid");
    if (m.Ok()) {
        for (HistoryEntry& e : rows) {
            sqlite3_reset(m.get());
            m.Bind(1, e.id);
            while (sqlite3_step(m.get()) == SQLITE_ROW) e.media.push_back(m.Text(0));
        }
    }
    return rows;
}

std::optional<HistoryEntry> PostHistory::PostedSince(const std::string& blogUrl, const std::string& title,
                                                     std::int64_t since) const {
    Statement s(db_, (std::string("SELECT ") + kColumns +
                      " FROM posts WHERE blog_url = ? AND title = ? AND outcome = ? AND time >= ?"
                      " ORDER BY time DESC, id DESC LIMIT 1")
                         .c_str());
    s.Bind(1, blogUrl);
    s.Bind(2, title);
    s.Bind(3, std::string(kOutcomePosted));
    s.Bind(4, since);
    if (!s.Ok()) Fail("読み込み");
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) return ReadRow(s);
    if (rc != SQLITE_DONE) Fail("読み込み");
    return std::nullopt;
}

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string UtcTimeText(std::int64_t time) { return TimeText(time, true, "%Y-%m-%dT%H:%M:%SZ"); }
std::string LocalTimeText(std::int64_t time) { return TimeText(time, false, "%Y-%m-%d %H:%M:%S"); }

std::string HistoryJson(const std::vector<HistoryEntry>& entries) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const HistoryEntry& e : entries) {
        rows.push_back({{"id", e.id},
                        {"time", UtcTimeText(e.time)},
                        {"blog_url", e.blogUrl},
                        {"blog_kind", e.blogKind},
                        {"title", e.title},
                        {"outcome", e.outcome},
                        {"post_id", e.postId},
                        {"address", e.address},
                        {"error", e.error},
                        {"media", e.media}});
    }
    // Text that is not UTF-8 (a server's error in another charset) must not make the list fail.
    return rows.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string OutcomeText(const std::string& outcome) {
    if (outcome == kOutcomePosted) return "投稿済み";
    if (outcome == kOutcomeFailed) return "失敗";
    if (outcome == kOutcomeCancelled) return "中止";
    return outcome;
}

void RecordAttempt(const RunContext& ctx, HistoryEntry entry, const std::string& password) {
    entry.time = NowSeconds();
    if (!password.empty()) {
        for (std::string* text : {&entry.error, &entry.blogUrl, &entry.address}) {
            *text = ReplaceAll(*text, password, "********");
        }
    }
    try {
        PostHistory(ctx.folder.File(work_files::kPostHistory)).Add(entry);
    } catch (const std::exception& e) {
        ctx.Warning(std::string(e.what()) + "（この投稿は履歴に残りません）");
    }
}

std::optional<HistoryEntry> RecentPost(const AppFolder& folder, const std::string& blogUrl, const std::string& title) {
    auto history = PostHistory::OpenForReading(folder.File(work_files::kPostHistory));
    if (!history) return std::nullopt;
    return history->PostedSince(blogUrl, title, NowSeconds() - kDuplicateWindowSeconds);
}

}  // namespace velkarin
