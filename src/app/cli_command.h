#pragma once
// One subcommand of velkarin-cli is one unit: its options, the checks its parser cannot make, and
// how it runs its operation and prints the result. cli_main.cpp lists them in one table.
#include <CLI/CLI.hpp>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/article_input.h"
#include "driver/article_life.h"
#include "driver/run_session.h"
#include "driver/update_operation.h"
#include "platform/cancel.h"
#include "platform/context.h"
#include "platform/settings.h"

namespace velkarin::cli {

// What every subcommand's run has: the application folder, the cancel that SIGINT, SIGTERM and
// SIGHUP set, and the reporter that prints the steps on stderr.
struct CliRun {
    std::filesystem::path appDir;
    const CancelToken& cancel;
    Reporter& reporter;
};

class CliCommand {
public:
    virtual ~CliCommand() = default;
    // Adds the subcommand and its options to the program's; returns it.
    virtual CLI::App* Add(CLI::App& app) = 0;
    // What the parser cannot check, before anything is fetched or written: an exit status when the
    // arguments are wrong, nothing when the run may start.
    virtual std::optional<int> Check() { return std::nullopt; }
    // Whether the run needs the application folder (every subcommand but the keyring's).
    virtual bool UsesAppFolder() const { return true; }
    // Runs the subcommand; its exit status.
    virtual int Run(CliRun& run) = 0;
};

// The table of subcommands, in the order --help lists them.
std::vector<std::unique_ptr<CliCommand>> CliCommands();

std::unique_ptr<CliCommand> PostCommand();
std::unique_ptr<CliCommand> UpdateCommand();
std::unique_ptr<CliCommand> DeleteCommand();
std::unique_ptr<CliCommand> HistoryCommand();
std::unique_ptr<CliCommand> CategoriesCommand();
std::unique_ptr<CliCommand> SecretCommand();

// --- shared by the units ---

// An argument error found after parsing: said on stderr; exit status 2, as CLI11's own.
int ArgumentError(const std::string& message);

// "--url は http:// か https:// で始まるアドレスにしてください: …" when `url` is not one.
std::optional<int> CheckWebAddress(const std::string& url);

// The password given for the run: the first line of `passwordFile`, else $VELKARIN_PASSWORD.
std::string ReadPassword(const std::string& passwordFile);

// The text of a body file (UTF-8; what is not becomes U+FFFD), capped so that /dev/zero and its
// like cannot grow memory without end.
std::string ReadBodyFile(const std::string& file, const Settings& settings);

// Prints how a run ended that did not end ok ("エラー: …" on stderr); the exit status: 0 when it
// ended ok, else 1 (main makes it 128 + the signal when a signal ended the run).
int ExitStatus(const RunEnd& end);

// The material options: a post and an update assemble the article the same way. Returns them, for
// a run that takes its material from elsewhere and refuses them.
std::vector<CLI::Option*> AddMaterialOptions(CLI::App* command, MaterialRequest& material);

// The options that name the articles of an update or deletion (--title, --url, --login, and --id,
// --address or --all among several of a title on one blog) and where the --url blog's password
// comes from (--password-file).
void AddSelectionOptions(CLI::App* command, ArticleSelection& which, std::string& passwordFile);

// What the parser cannot check of those: some article named, --id only with --url, --url an address.
std::optional<int> CheckSelection(const ArticleSelection& which);

// Several articles of a title on one blog, none chosen: how to choose, and each article as
// "time⇥ID⇥address", on stderr. Returns the exit status, 2.
int PrintAmbiguous(const AmbiguousArticles& ambiguous);

// What an update or deletion did: each blog's outcome a line on stdout, or the run's error, or the
// articles to choose among. The exit status: 0 when no blog failed, 2 when nothing was chosen, else 1.
int PrintChanges(const RunOutcome<ArticleChanges>& outcome, bool deleting);

// Adds --password-file with its help text to `command`.
void AddPasswordFileOption(CLI::App* command, std::string& file, const char* help);

}  // namespace velkarin::cli
