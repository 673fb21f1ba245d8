#include "driver/post_history.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "driver/blog_kind.h"
#include "platform/error.h"
#include "platform/settings_records.h"
#include "platform/text.h"

namespace velkarin {

const char kOutcomePosted[] = "posted";
const char kOutcomeFailed[] = "failed";
const char kOutcomeCancelled[] = "cancelled";
const char kOutcomeUnknown[] = "unknown";
const char kOutcomeDraft[] = "draft";
const char kOutcomeScheduled[] = "scheduled";
const char kOutcomeUpdated[] = "updated";
const char kOutcomeDeleted[] = "deleted";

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
    "CREATE TABLE IF NOT EXISTS media (post INTEGER NOT NULL, address TEXT NOT NULL);"
    // Category IDs a blog kind keeps between runs (WordPress's REST API), by the blog, the address
    // they were asked at and the login.
    "CREATE TABLE IF NOT EXISTS category_ids ("
    " blog_kind TEXT NOT NULL,"
    " blog_key TEXT NOT NULL,"
    " root TEXT NOT NULL,"
    " login_id TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " category_id TEXT NOT NULL,"
    " PRIMARY KEY (blog_kind, blog_key, root, login_id, name));";

// Columns added after the first release, with their declarations: a file written before them gets
// them when it is next opened for writing, and reads as if they were empty until then.
struct AddedColumn {
    const char* name;
    const char* declaration;
    const char* empty;
};
const AddedColumn kAddedColumns[] = {
    {"login_id", "TEXT NOT NULL DEFAULT ''", "''"},
    {"edit_address", "TEXT NOT NULL DEFAULT ''", "''"},
    {"scheduled_time", "INTEGER NOT NULL DEFAULT 0", "0"},
};

const char kFirstColumns[] = "id, time, blog_url, blog_kind, title, outcome, post_id, address, error";

bool HasColumn(sqlite3* db, const char* name) {
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info('posts') WHERE name = ?", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        found = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    return found;
}

// The columns a query reads, in ReadRow's order; a column the file lacks reads as empty.
std::string Columns(sqlite3* db) {
    std::string columns = kFirstColumns;
    for (const AddedColumn& c : kAddedColumns) {
        columns += std::string(", ") + (HasColumn(db, c.name) ? c.name : std::string(c.empty) + " AS " + c.name);
    }
    return columns;
}

// A statement in use: bound, stepped, and reset when done, so a kept statement is ready again.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : owned_(true) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    explicit Statement(sqlite3_stmt* kept) : stmt_(kept), rc_(kept ? SQLITE_OK : SQLITE_ERROR) {}
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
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
    bool owned_ = false;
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
    e.loginId = s.Text(9);
    e.editAddress = s.Text(10);
    e.scheduledTime = sqlite3_column_int64(s.get(), 11);
    return e;
}

bool AddMissingColumns(sqlite3* db, char** message) {
    for (const AddedColumn& c : kAddedColumns) {
        if (HasColumn(db, c.name)) continue;
        const std::string sql = std::string("ALTER TABLE posts ADD COLUMN ") + c.name + " " + c.declaration;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, message) != SQLITE_OK) return false;
    }
    return true;
}

std::string OpenError(sqlite3* db, int rc) { return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc); }

}  // namespace

PostHistory::PostHistory(const std::filesystem::path& file) : file_(file) {
    // The history holds the blogs' addresses and the servers' errors: owner-only like wp.csv. SQLite
    // gives its -wal and -shm files the database's permissions.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
            (void)::fchmod(fd, 0600);
        }
        ::close(fd);
    }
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
    // readers (the history table of the window) never block the run's writes. synchronous=NORMAL
    // syncs at checkpoints only: a commit is in the log as soon as it returns, so a killed program
    // loses no row, and a power cut at most the last ones — not worth a sync per record.
    char* message = nullptr;
    if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &message) !=
            SQLITE_OK ||
        sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK || !AddMissingColumns(db_, &message)) {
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

PostHistory::PostHistory(PostHistory&& other) noexcept
    : db_(other.db_), file_(std::move(other.file_)), insert_(other.insert_), postedSince_(other.postedSince_) {
    other.db_ = nullptr;
    other.insert_ = nullptr;
    other.postedSince_ = nullptr;
}

PostHistory::~PostHistory() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(postedSince_);
    sqlite3_close(db_);
}

sqlite3_stmt* PostHistory::Prepared(sqlite3_stmt*& slot, const char* sql) const {
    if (!slot && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
        sqlite3_finalize(slot);
        slot = nullptr;
    }
    return slot;
}

void PostHistory::Fail(const std::string& what) const {
    throw VelkarinError(
        "投稿履歴 " + file_.filename().string() + " を" + what + "できませんでした: " + sqlite3_errmsg(db_), "history");
}

void PostHistory::Add(const HistoryEntry& e) {
    Statement s(Prepared(insert_,
                         "INSERT INTO posts (time, blog_url, blog_kind, title, outcome, post_id, address, error,"
                         " login_id, edit_address, scheduled_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    s.Bind(1, e.time);
    s.Bind(2, e.blogUrl);
    s.Bind(3, e.blogKind);
    s.Bind(4, e.title);
    s.Bind(5, e.outcome);
    s.Bind(6, e.postId);
    s.Bind(7, e.address);
    s.Bind(8, e.error);
    s.Bind(9, e.loginId);
    s.Bind(10, e.editAddress);
    s.Bind(11, e.scheduledTime);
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
    Statement s(db_,
                (std::string("SELECT ") + Columns(db_) + " FROM posts ORDER BY time DESC, id DESC LIMIT ?").c_str());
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
    // The blog is compared by its key, not its address as typed: the XML-RPC endpoint and the
    // REST root of one blog are the same blog.
    // Prepared once per connection: the columns an older file lacks do not change while it is open.
    const std::string sql = std::string("SELECT ") + Columns(db_) +
                            " FROM posts WHERE title = ? AND outcome IN (?, ?, ?) AND time >= ?"
                            " ORDER BY time DESC, id DESC";
    Statement s(Prepared(postedSince_, sql.c_str()));
    s.Bind(1, title);
    s.Bind(2, std::string(kOutcomePosted));
    s.Bind(3, std::string(kOutcomeUnknown));
    // A scheduled article goes public by itself: another post of it would show it twice.
    s.Bind(4, std::string(kOutcomeScheduled));
    s.Bind(5, since);
    if (!s.Ok()) Fail("読み込み");
    const std::string key = BlogKey(blogUrl);
    for (;;) {
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) Fail("読み込み");
        HistoryEntry row = ReadRow(s);
        if (BlogKey(row.blogUrl) == key) return row;
    }
}

std::string BlogKey(const std::string& blogUrl) {
    std::string rest = blogUrl;
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) rest.erase(0, scheme + 3);
    std::string query;
    if (const auto q = rest.find_first_of("?#"); q != std::string::npos) {
        query = rest.substr(q);
        rest.erase(q);
    }
    const auto slash = rest.find('/');
    std::string host = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    host = AsciiLower(host);
    // WordPress answers XML-RPC at <home>/xmlrpc.php and REST at <home>/wp-json/ or
    // <home>/index.php?rest_route=/: what comes before those is the blog's home.
    bool restRoute = query.rfind("?rest_route=", 0) == 0;
    for (const char* marker : {"/xmlrpc.php", "/wp-json", "/index.php"}) {
        const auto at = path.find(marker);
        if (at == std::string::npos) continue;
        if (std::string(marker) == "/index.php" && !restRoute) continue;
        path.erase(at + 1);
        break;
    }
    if (restRoute) query.clear();
    if (path.empty() || path.back() != '/') path.push_back('/');
    return host + path + query;
}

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
                        {"login_id", e.loginId},
                        {"edit_address", e.editAddress},
                        {"scheduled_time", e.scheduledTime > 0 ? nlohmann::ordered_json(UtcTimeText(e.scheduledTime))
                                                               : nlohmann::ordered_json(nullptr)},
                        {"media", e.media}});
    }
    // Text that is not UTF-8 (a server's error in another charset) must not make the list fail.
    return rows.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string OutcomeText(const std::string& outcome) {
    if (outcome == kOutcomePosted) return "投稿済み";
    if (outcome == kOutcomeFailed) return "失敗";
    if (outcome == kOutcomeCancelled) return "中止";
    if (outcome == kOutcomeUnknown) return "要確認";
    if (outcome == kOutcomeDraft) return "下書き";
    if (outcome == kOutcomeScheduled) return "予約";
    if (outcome == kOutcomeUpdated) return "更新済み";
    if (outcome == kOutcomeDeleted) return "削除済み";
    return outcome;
}

std::string HistoryUrl(const std::string& blogUrl) {
    const auto scheme = blogUrl.find("://");
    if (scheme == std::string::npos) return blogUrl;
    const auto authorityEnd = blogUrl.find_first_of("/?#", scheme + 3);
    const auto at = blogUrl.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
    if (at == std::string::npos || at < scheme + 3) return blogUrl;
    const auto colon = blogUrl.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return blogUrl;
    return blogUrl.substr(0, colon + 1) + "********" + blogUrl.substr(at);
}

namespace {
thread_local HistoryRun* gRun = nullptr;
}  // namespace

HistoryRun::HistoryRun(const AppFolder& folder) : file_(folder.File(work_files::kPostHistory)) {
    if (gRun) return;
    active_ = true;
    gRun = this;
}

HistoryRun::~HistoryRun() {
    if (active_) gRun = nullptr;
}

PostHistory* HistoryRun::For(const std::filesystem::path& file, bool create) {
    if (!gRun || gRun->file_ != file) return nullptr;
    if (!gRun->history_) {
        std::error_code ec;
        if (!create && !std::filesystem::exists(file, ec)) return nullptr;
        gRun->history_.emplace(file);
    }
    return &*gRun->history_;
}

namespace {

// Binds the blog's key columns as parameters 1 to 4.
void BindBlog(Statement& s, const CategoryBlog& blog) {
    s.Bind(1, blog.kind);
    s.Bind(2, BlogKey(blog.address));
    s.Bind(3, HistoryUrl(blog.address));
    s.Bind(4, blog.loginId);
}

}  // namespace

CategoryIds PostHistory::CategoryIdsOf(const CategoryBlog& blog) const {
    Statement s(db_,
                "SELECT name, category_id FROM category_ids"
                " WHERE blog_kind = ? AND blog_key = ? AND root = ? AND login_id = ?");
    BindBlog(s, blog);
    if (!s.Ok()) Fail("読み込み");
    CategoryIds ids;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) ids[s.Text(0)] = s.Text(1);
    if (rc != SQLITE_DONE) Fail("読み込み");
    return ids;
}

void PostHistory::RememberCategory(const CategoryBlog& blog, const std::string& name, const std::string& id) {
    Statement s(db_,
                "INSERT OR REPLACE INTO category_ids (blog_kind, blog_key, root, login_id, name, category_id)"
                " VALUES (?, ?, ?, ?, ?, ?)");
    BindBlog(s, blog);
    s.Bind(5, name);
    s.Bind(6, id);
    if (!s.Ok() || sqlite3_step(s.get()) != SQLITE_DONE) Fail("書き込み");
}

void PostHistory::ForgetCategory(const CategoryBlog& blog, const std::string& name) {
    Statement s(db_,
                "DELETE FROM category_ids"
                " WHERE blog_kind = ? AND blog_key = ? AND root = ? AND login_id = ? AND name = ?");
    BindBlog(s, blog);
    s.Bind(5, name);
    if (!s.Ok() || sqlite3_step(s.get()) != SQLITE_DONE) Fail("書き込み");
}

HistoryCategoryMemory::HistoryCategoryMemory(const AppFolder& folder) : file_(folder.File(work_files::kPostHistory)) {}

template <typename Work>
void HistoryCategoryMemory::With(bool create, Work&& work) {
    try {
        if (PostHistory* run = HistoryRun::For(file_, create)) {
            work(*run);
            return;
        }
        std::error_code ec;
        if (!create && !std::filesystem::exists(file_, ec)) return;
        PostHistory history(file_);
        work(history);
    } catch (const VelkarinError&) {
        // A history that cannot be used only costs the lookup it would have saved.
    }
}

CategoryIds HistoryCategoryMemory::Recall(const CategoryBlog& blog) {
    CategoryIds ids;
    With(false, [&](PostHistory& h) { ids = h.CategoryIdsOf(blog); });
    return ids;
}

void HistoryCategoryMemory::Remember(const CategoryBlog& blog, const std::string& name, const std::string& id) {
    With(true, [&](PostHistory& h) { h.RememberCategory(blog, name, id); });
}

void HistoryCategoryMemory::Forget(const CategoryBlog& blog, const std::string& name) {
    With(false, [&](PostHistory& h) { h.ForgetCategory(blog, name); });
}

void RecordAttempt(const RunContext& ctx, HistoryEntry entry, const SecretMask& mask) {
    entry.time = ctx.clock.Now();
    // The address stays as typed, or the duplicate check would never find it again (a password
    // "blog" in ".../xmlrpc/blog"); only a password written into it is masked.
    entry.blogUrl = HistoryUrl(entry.blogUrl);
    entry.address = HistoryUrl(entry.address);
    entry.editAddress = HistoryUrl(entry.editAddress);
    entry.error = mask.Apply(std::move(entry.error));
    try {
        const auto file = ctx.folder.File(work_files::kPostHistory);
        if (PostHistory* run = HistoryRun::For(file, true))
            run->Add(entry);
        else
            PostHistory(file).Add(entry);
    } catch (const std::exception& e) {
        ctx.Warning(std::string(e.what()) + "（この投稿は履歴に残りません）");
    }
}

std::optional<HistoryEntry> RecentPost(const AppFolder& folder, const std::string& blogUrl, const std::string& title,
                                       std::int64_t now) {
    const auto file = folder.File(work_files::kPostHistory);
    const std::int64_t since = now - kDuplicateWindowSeconds;
    if (PostHistory* run = HistoryRun::For(file, false)) return run->PostedSince(HistoryUrl(blogUrl), title, since);
    auto history = PostHistory::OpenForReading(file);
    if (!history) return std::nullopt;
    return history->PostedSince(HistoryUrl(blogUrl), title, since);
}

std::vector<RecentRepost> RecentReposts(const AppFolder& folder, const ArticleInput& article, int fromRecord,
                                        std::int64_t now) {
    std::vector<RecentRepost> found;
    try {
        if (!article.loop) {
            if (auto e = RecentPost(folder, article.blogUrl, article.title, now))
                found.push_back({0, article.title, *e});
            return found;
        }
        const std::vector<SettingsRecord> records = ReadSettingsRecords(folder.File(work_files::kBlogList));
        for (std::size_t i = static_cast<std::size_t>(std::max(fromRecord, 1)) - 1; i < records.size(); ++i) {
            if (auto e = RecentPost(folder, records[i].blogUrl, records[i].articleTitle, now))
                found.push_back({static_cast<int>(i) + 1, records[i].articleTitle, *e});
        }
    } catch (const std::exception&) {
        return {};
    }
    return found;
}

}  // namespace velkarin
