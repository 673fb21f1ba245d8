// velkarin-cli: the main window's work without the window, for scripts and headless use.
#include <signal.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "app/cli_secret.h"
#include "driver/article_life.h"
#include "driver/post_history.h"
#include "driver/post_job.h"
#include "driver/post_run.h"
#include "driver/run_checks.h"
#include "driver/run_session.h"
#include "keyring/keyring.h"
#include "net/url.h"
#include "platform/app_folder.h"
#include "platform/error.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/time_text.h"
#include "platform/version.h"
#include "platform/work_files.h"
#include "xmlrpc/category_list.h"

using namespace velkarin;

namespace {

class StderrReporter : public Reporter {
public:
    explicit StderrReporter(bool quiet) : quiet_(quiet) {}
    void Step(const std::string& text) override {
        if (!quiet_) std::cerr << PrintableText(text, true) << "\n";
    }
    void Record(int index, int count, const std::string& blogUrl) override {
        if (!quiet_) std::cerr << "[" << index << "/" << count << "] " << PrintableText(blogUrl) << "\n";
    }
    void Summary(const std::string& text) override {
        if (!quiet_) std::cerr << PrintableText(text) << "\n";
    }
    // Shown even with -q: the user must know, though the run succeeded.
    void Warning(const std::string& text) override { std::cerr << "警告: " << PrintableText(text, true) << "\n"; }

private:
    bool quiet_;
};

// A body larger than any answer the program accepts could not be posted anyway; the cap keeps
// /dev/zero and its like from growing memory without end.
std::size_t BodyFileLimit(const Settings& settings) {
    return static_cast<std::size_t>(settings.http.max_response_bytes);
}

std::string ReadPassword(const std::string& passwordFile) {
    if (!passwordFile.empty()) {
        std::string bytes = ReadFileBytes(passwordFile, 64 * 1024);
        // An editor's byte-order mark and line end are not part of the password.
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        auto end = bytes.find_first_of("\r\n");
        return SanitizeUtf8(bytes.substr(0, end));
    }
    const char* env = std::getenv("VELKARIN_PASSWORD");
    return env ? env : "";
}

// SIGINT, SIGTERM and SIGHUP become the run's Cancel, so the run unwinds through the browser's
// shutdown and leaves no helper process or temporary folder behind; a second signal ends the
// program at once. The signals are blocked in every thread and taken by one waiting thread.
class SignalCancel {
public:
    SignalCancel() {
        sigemptyset(&set_);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, s);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        std::thread([this] {
            for (;;) {
                int sig = 0;
                if (sigwait(&set_, &sig) != 0) continue;
                if (signal_.exchange(sig) != 0) _exit(128 + sig);
                CancelToken* token = token_.load();
                if (token) token->Cancel();
            }
        }).detach();
    }
    void Watch(CancelToken& token) {
        token_ = &token;
        if (signal_.load() != 0) token.Cancel();
    }
    // The signal that ended the run, 0 when none came.
    int Received() const { return signal_.load(); }

private:
    sigset_t set_;
    std::atomic<int> signal_{0};
    std::atomic<CancelToken*> token_{nullptr};
};

// The article of a dry run as its publisher would get it; never the password.
std::string DryRunText(const Article& a) {
    std::string text = a.record > 0 ? "---- wploop.csv の " + std::to_string(a.record) + " 件目\n" : "";
    text += "ブログの種類: " + std::string(a.kind->displayName) + "\n";
    text += "ブログ: " + a.args.blogUrl + "\n";
    text += "タイトル: " + a.args.articleTitle + "\n";
    text += "カテゴリー: " + a.args.category + "\n";
    text += "本文:\n" + a.args.body + "\n";
    for (const std::string& line : a.pictures) text += line + "\n";
    return text;
}

std::string SkippedLine(const Article& a, const HistoryEntry& earlier) {
    return (a.record > 0 ? "wploop.csv の " + std::to_string(a.record) + " 件目: " : std::string()) + "「" +
           a.args.articleTitle + "」は " + LocalTimeText(earlier.time) + " に " + a.args.blogUrl +
           " へ投稿済みのため、投稿しませんでした。";
}

int PrintHistory(const AppFolder& folder, int limit, bool json) {
    std::vector<HistoryEntry> rows;
    if (auto history = PostHistory::OpenForReading(folder.File(work_files::kPostHistory)))
        rows = history->Newest(limit);
    if (json) {
        std::cout << HistoryJson(rows) << std::endl;
        return 0;
    }
    if (rows.empty()) std::cerr << "投稿履歴はまだありません。" << std::endl;
    for (const HistoryEntry& e : rows) {
        const std::string what = !e.error.empty()     ? e.error
                                 : !e.address.empty() ? e.address
                                 : !e.postId.empty()  ? "記事 ID " + e.postId
                                                      : std::string();
        // A scheduled post says when it goes public.
        const std::string when =
            e.scheduledTime > 0 ? "（公開予定 " + LocalTimeText(e.scheduledTime) + "）" : std::string();
        // One row a line, fields split by tabs: a server's line breaks, tabs and control characters in
        // an error are shown escaped, never acting on the terminal.
        const std::string kind = BlogKindDisplayName(e.blogKind);
        std::string line;
        for (const std::string* field : {&kind, &e.blogUrl, &e.title, &what}) line += "\t" + PrintableText(*field);
        line += PrintableText(when);
        std::cout << LocalTimeText(e.time) << "\t" << OutcomeText(e.outcome) << line << "\n";
    }
    std::cout << std::flush;
    return 0;
}

// Asks on the terminal before an article is removed, naming every blog it is on.
bool ConfirmDelete(const RunContext& ctx, const ArticleSelection& selection) {
    const std::vector<ArticleTarget> targets = FindArticleTargets(ctx, selection);
    if (targets.empty()) return true;  // the deletion itself says there is nothing to delete
    std::cerr << "「" << PrintableText(selection.title) << "」を次のブログから削除します:\n";
    for (const ArticleTarget& t : targets) std::cerr << "  " << PrintableText(t.row.blogUrl) << "\n";
    std::cerr << "よろしいですか？ [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

// Argument errors found after parsing; exit code 2 like CLI11's own.
int ArgumentError(const std::string& message) {
    std::cerr << message << "\n";
    return 2;
}

// The command line as parsed: the subcommand given and its values.
struct Command {
    CLI::App* post = nullptr;
    CLI::App* update = nullptr;
    CLI::App* remove = nullptr;
    CLI::App* history = nullptr;
    CLI::App* cats = nullptr;
    CLI::App* secret = nullptr;
    CLI::Option* bodyOpt = nullptr;
    CLI::Option* updBodyOpt = nullptr;
    CLI::Option* fromOpt = nullptr;
    CLI::Option* atOpt = nullptr;
    CLI::Option* limitOpt = nullptr;
    std::vector<CLI::Option*> singlePostOptions;

    std::string appDir;
    bool quiet = false;
    WindowValues w;
    std::string body, bodyFile, passwordFile;
    PostOptions postOptions;
    bool dryRun = false;
    bool draft = false;
    std::string at;
    ArticleSelection selection;
    std::string newTitle;
    bool yes = false;
    int historyLimit = 0;
    bool historyJson = false;
    std::string catUrl, catLogin;
    cli::SecretCommand secretCommand;
};

// The program's options and subcommands, bound to `c`.
void AddOptions(CLI::App& app, Command& c) {
    app.set_version_flag("--version", std::string("velkarin-cli ") + kVersionText);
    app.add_option("--app-dir", c.appDir, "Application folder (default: $VELKARIN_HOME, else $XDG_DATA_HOME/velkarin)");
    app.add_flag("-q,--quiet", c.quiet, "Do not print the steps of the run and its material summary on stderr");
    app.require_subcommand(1);

    c.post = app.add_subcommand("post", "Post an article (the window's post button)");
    // A loop run posts the records of wploop.csv: the single post's fields are not needed then.
    c.singlePostOptions = {c.post->add_option("--url", c.w.url, "Blog address (for WordPress: the XML-RPC endpoint)"),
                           c.post->add_option("--login", c.w.id, "Login ID"),
                           c.post->add_option("--blog-title", c.w.bname, "Blog title"),
                           c.post->add_option("--title", c.w.title, "Article title"),
                           c.post->add_option("--category", c.w.Combo1, "Category")};
    c.bodyOpt = c.post->add_option("--body", c.body, "Body text");
    auto* bodyFileOpt = c.post->add_option("--body-file", c.bodyFile, "File holding the body text (UTF-8)");
    c.bodyOpt->excludes(bodyFileOpt);
    // The material options: a post and an update assemble the article the same way.
    auto addMaterialOptions = [&c](CLI::App* command) {
        command->add_option("--video-keyword", c.w.Text2, "YouTube keyword");
        command->add_option("--search-keyword", c.w.Text8, "Search keyword for the blog search and the shops");
        command->add_option("--count", c.w.Text9, "Number of items the blog search and Rakuten take in");
        command->add_flag("--amazon", c.w.Check1, "Add the Amazon block");
        command->add_flag("--rakuten", c.w.Check3, "Add the Rakuten block");
        command->add_option("--amazon-tag", c.w.amazonid, "Your Amazon associate tag");
        command->add_option("--rakuten-id", c.w.rakutenid, "Your Rakuten affiliate ID");
    };
    addMaterialOptions(c.post);
    c.post->add_flag("--loop", c.w.Check4, "Post to every blog of wploop.csv");
    c.post->add_option("--password-file", c.passwordFile,
                       "File whose first line is the password (else $VELKARIN_PASSWORD)");
    c.post->add_flag("--skip-posted", c.postOptions.skipPosted,
                     "Skip an article the history shows posted to the same blog in the last 24 hours");
    c.fromOpt = c.post->add_option("--from", c.postOptions.fromRecord, "With --loop: start at record N of wploop.csv");
    c.post->add_flag("--dry-run", c.dryRun, "Gather the material and print the articles instead of posting them");
    auto* draftOpt = c.post->add_flag("--draft", c.draft, "Save the article as a draft instead of publishing it");
    c.atOpt = c.post->add_option("--at", c.at,
                                 "Publish at this time: \"YYYY-MM-DD HH:MM\" (local time) or ISO 8601 with an offset");
    draftOpt->excludes(c.atOpt);

    // An article's life after posting: found by its title in the history, changed on every blog.
    c.update = app.add_subcommand("update", "Replace a posted article on every blog the history shows it on");
    c.update->add_option("--title", c.selection.title, "Title the article was posted under")->required();
    c.updBodyOpt = c.update->add_option("--body", c.body, "New body text");
    auto* updBodyFileOpt = c.update->add_option("--body-file", c.bodyFile, "File holding the new body text (UTF-8)");
    c.updBodyOpt->excludes(updBodyFileOpt);
    c.update->add_option("--new-title", c.newTitle, "New title (else the title stays)");
    c.update->add_option("--category", c.w.Combo1, "New category (else the blog keeps the article's)");
    c.update->add_option("--blog-title", c.w.bname, "Blog title");
    c.update->add_option("--url", c.selection.url, "Only the article on this blog");
    c.update->add_option("--login", c.selection.login, "Only the articles posted under this login ID");
    c.update->add_option("--password-file", c.passwordFile,
                         "File whose first line is the password (else $VELKARIN_PASSWORD, else wploop.csv)");
    addMaterialOptions(c.update);

    c.remove = app.add_subcommand("delete", "Remove a posted article from every blog the history shows it on");
    c.remove->add_option("--title", c.selection.title, "Title the article was posted under")->required();
    c.remove->add_option("--url", c.selection.url, "Only the article on this blog");
    c.remove->add_option("--login", c.selection.login, "Only the articles posted under this login ID");
    c.remove->add_option("--password-file", c.passwordFile,
                         "File whose first line is the password (else $VELKARIN_PASSWORD, else wploop.csv)");
    c.remove->add_flag("--yes", c.yes, "Do not ask before deleting");

    c.history = app.add_subcommand("history", "List the post history, newest first");
    c.limitOpt = c.history->add_option("--limit", c.historyLimit, "Only the newest N attempts");
    c.history->add_flag("--json", c.historyJson, "Print the rows as a JSON array");

    c.cats = app.add_subcommand("categories", "Fetch the blog's categories into catelist.txt");
    c.cats->add_option("--url", c.catUrl, "XML-RPC endpoint")->required();
    c.cats->add_option("--login", c.catLogin, "Login ID")->required();
    c.cats->add_option("--password-file", c.passwordFile,
                       "File whose first line is the password (else $VELKARIN_PASSWORD)");

    c.secret = cli::AddSecretCommand(app, c.secretCommand);
}

// Checks what the parser cannot before anything is fetched or written; an exit code when the
// arguments are wrong, nothing when the run may start.
std::optional<int> CheckArguments(Command& c) {
    // Arguments are checked before anything is fetched or written.
    if (*c.post) {
        if (!c.w.Check4) {
            for (const CLI::Option* o : c.singlePostOptions) {
                if (o->count() == 0)
                    return ArgumentError(o->get_name() + " を指定してください（--loop のときは不要です）。");
            }
            if (!IsWebAddress(c.w.url))
                return ArgumentError("--url は http:// か https:// で始まるアドレスにしてください: " + c.w.url);
            if (c.bodyFile.empty() && c.bodyOpt->count() == 0) {
                return ArgumentError("--body か --body-file のどちらかを指定してください。");
            }
            // Checked here as well as by the run, so the words name the option.
            if (c.w.Combo1.empty())
                return ArgumentError(
                    "カテゴリーが選ばれていません。--category にブログにあるカテゴリー名を指定してください"
                    "（一覧は velkarin-cli categories で取得できます）。");
        }
        if (!ItemCountProblem(c.w.Text9).empty()) {
            return ArgumentError("--count は 0 から " + std::to_string(kMaxItemCount) +
                                 " までの数にしてください: " + c.w.Text9);
        }
    }
    if (*c.post && c.atOpt->count() > 0) {
        // Before anything is gathered: a time not understood, or past, posts nothing.
        try {
            c.postOptions.publishAt = ParsePostTime(c.at, NowSeconds());
            c.postOptions.mode = PostMode::Scheduled;
        } catch (const VelkarinError& e) {
            std::cerr << "エラー: " << PrintableText(e.what(), true) << "\n";
            return 2;
        }
    }
    if (*c.post && c.draft) c.postOptions.mode = PostMode::Draft;
    if (*c.post && c.dryRun && c.postOptions.mode != PostMode::Publish) {
        return ArgumentError("--dry-run は --draft や --at と一緒には使えません。");
    }
    if (*c.update) {
        if (c.bodyFile.empty() && c.updBodyOpt->count() == 0) {
            return ArgumentError("--body か --body-file のどちらかを指定してください。");
        }
        if (!c.selection.url.empty() && !IsWebAddress(c.selection.url)) {
            return ArgumentError("--url は http:// か https:// で始まるアドレスにしてください: " + c.selection.url);
        }
    }
    if (*c.remove && !c.yes && !isatty(STDIN_FILENO)) {
        return ArgumentError("削除するには --yes を付けてください（端末がないため確かめられません）。");
    }
    if (*c.post && c.fromOpt->count() > 0) {
        if (!c.w.Check4) return ArgumentError("--from は --loop と一緒に指定してください。");
        if (c.postOptions.fromRecord < 1) return ArgumentError("--from は 1 以上の数にしてください。");
    }
    if (*c.history && c.limitOpt->count() > 0 && c.historyLimit < 1) {
        return ArgumentError("--limit は 1 以上の数にしてください。");
    }
    if (*c.cats && !IsWebAddress(c.catUrl)) {
        return ArgumentError("--url は http:// か https:// で始まるアドレスにしてください: " + c.catUrl);
    }
    return std::nullopt;
}

// velkarin-cli post: the post button's run; the articles skipped and a dry run's are printed as
// they come.
int PostCommand(const RunContext& ctx, Command& c, const std::string& password, PostResult& result) {
    if (!c.bodyFile.empty()) c.body = SanitizeUtf8(ReadFileBytes(c.bodyFile, BodyFileLimit(ctx.settings)));
    // A picture named relative to the body sits beside the body's file (or in the working
    // folder for --body), as it would for a browser opening that file.
    std::error_code ec;
    const std::filesystem::path bodyFolder = std::filesystem::path(c.bodyFile).parent_path();
    c.postOptions.pictureFolder =
        bodyFolder.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(bodyFolder, ec);
    c.w.pass = password;
    c.w.note = BodyWithCrLf(c.body);
    c.postOptions.skipped = [](const Article& a, const HistoryEntry& earlier) {
        std::cout << PrintableText(SkippedLine(a, earlier)) << std::endl;
    };
    if (c.dryRun) c.postOptions.dryRun = [](const Article& a) { std::cout << DryRunText(a) << std::flush; };
    PostRun(ctx, c.w, c.postOptions, result);
    const std::size_t skipped = result.skipped.size();
    // A dry run posted nothing, nor did a run whose every article was skipped.
    if (!c.dryRun && result.published.empty() && skipped > 0) {
        std::cout << "投稿した記事はありません（24 時間以内に投稿済みの " << skipped << " 件を飛ばしました）。"
                  << std::endl;
    } else if (!c.dryRun && (c.w.Check4 || skipped == 0)) {
        std::cout << CompletionMessage(c.postOptions.mode, c.postOptions.publishAt) << "\n";
        // The article's address (or the post ID the blog gave) on the line after the message.
        for (const std::string& line : PublishedLines(result.published, c.w.Check4)) {
            std::cout << PrintableText(line) << "\n";
        }
        std::cout.flush();
    }
    return 0;
}

// velkarin-cli update and delete: the article changed on every blog the history shows it on.
int ChangeCommand(const RunContext& ctx, Command& c, const std::string& password) {
    c.selection.passwordGiven = !password.empty();
    c.selection.password = password;
    std::vector<BlogChange> changes;
    if (*c.update) {
        if (!c.bodyFile.empty()) c.body = SanitizeUtf8(ReadFileBytes(c.bodyFile, BodyFileLimit(ctx.settings)));
        c.w.title = c.newTitle.empty() ? c.selection.title : c.newTitle;
        c.w.note = BodyWithCrLf(c.body);
        changes = UpdateEverywhere(ctx, c.selection, c.w);
    } else {
        if (!c.yes && !ConfirmDelete(ctx, c.selection)) {
            std::cerr << "削除を取りやめました。" << std::endl;
            return 1;
        }
        changes = DeleteEverywhere(ctx, c.selection);
    }
    for (const std::string& line : BlogChangeLines(changes, c.remove->parsed()))
        std::cout << PrintableText(line) << "\n";
    std::cout.flush();
    return AllWent(changes) ? 0 : 1;
}

// velkarin-cli categories: the names written to catelist.txt, one a line.
int CategoriesCommand(const RunContext& ctx, const Command& c, const std::string& password) {
    const std::string pass = BlogPasswords(ctx).For(password, c.catUrl, c.catLogin);
    for (const std::string& name : GetCategoryList(ctx, c.catLogin, pass, c.catUrl)) {
        std::cout << PrintableText(name) << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Velkarin: gathers material and posts an article to a blog.", "velkarin-cli"};
    Command c;
    AddOptions(app, c);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;  // every argument error, whatever CLI11's own code for it
    }

    // The keyring is the user's, not the application folder's.
    if (*c.secret) return cli::RunSecretCommand(c.secretCommand);
    if (const std::optional<int> wrong = CheckArguments(c)) return *wrong;

    SignalCancel signals;
    CancelToken cancel;
    signals.Watch(cancel);
    std::filesystem::path root;
    try {
        root = AppFolder::DefaultPath(c.appDir.empty() ? std::nullopt : std::optional<std::string>(c.appDir));
        // Reading the history takes no lock and no settings: it runs beside a posting run.
        if (*c.history) return PrintHistory(AppFolder(root), c.historyLimit, c.historyJson);
    } catch (const std::exception& e) {
        std::cerr << "エラー: " << PrintableText(velkarin::InPlainJapanese(e.what()), true) << std::endl;
        return 1;
    }

    StderrReporter reporter(c.quiet);
    PostResult posted;
    int code = 0;
    const RunEnd end = RunSession(root, cancel, reporter, [&](const RunContext& ctx) {
        const std::string password = ReadPassword(c.passwordFile);
        if (*c.post) {
            code = PostCommand(ctx, c, password, posted);
        } else if (*c.update || *c.remove) {
            code = ChangeCommand(ctx, c, password);
        } else if (*c.cats) {
            code = CategoriesCommand(ctx, c, password);
        }
    });
    if (end.ok) return code;
    std::cerr << "エラー: " << PrintableText(end.message, true) << std::endl;
    if (posted.stoppedAt > 0) {
        std::cerr << "続きから投稿するには --loop --from " << posted.stoppedAt << " を付けて実行してください。"
                  << std::endl;
    }
    if (const int sig = signals.Received()) return 128 + sig;
    return 1;
}
