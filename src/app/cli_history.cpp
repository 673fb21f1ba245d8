// velkarin-cli history: the post history, newest first, as lines or as JSON. Reading it takes no
// lock and no settings: it runs beside a posting run.
#include <iostream>

#include "app/cli_command.h"
#include "driver/blog_kind.h"
#include "driver/post_history.h"
#include "platform/app_folder.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "platform/time_text.h"
#include "platform/work_files.h"

namespace velkarin::cli {

namespace {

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

class History : public CliCommand {
public:
    CLI::App* Add(CLI::App& app) override {
        command_ = app.add_subcommand("history", "List the post history, newest first");
        limitOpt_ = command_->add_option("--limit", limit_, "Only the newest N attempts");
        command_->add_flag("--json", json_, "Print the rows as a JSON array");
        return command_;
    }

    std::optional<int> Check() override {
        if (limitOpt_->count() > 0 && limit_ < 1) return ArgumentError("--limit は 1 以上の数にしてください。");
        return std::nullopt;
    }

    int Run(CliRun& run) override {
        try {
            return PrintHistory(AppFolder(run.appDir), limit_, json_);
        } catch (const std::exception& e) {
            std::cerr << "エラー: " << PrintableText(InPlainJapanese(e.what()), true) << std::endl;
            return 1;
        }
    }

private:
    CLI::App* command_ = nullptr;
    CLI::Option* limitOpt_ = nullptr;
    int limit_ = 0;
    bool json_ = false;
};

}  // namespace

std::unique_ptr<CliCommand> HistoryCommand() { return std::make_unique<History>(); }

}  // namespace velkarin::cli
