// velkarin-cli delete: a posted article removed from every blog the history shows it on, after a
// question on the terminal unless --yes.
#include <unistd.h>

#include <iostream>

#include "app/cli_command.h"
#include "driver/delete_operation.h"
#include "driver/update_operation.h"

namespace velkarin::cli {

namespace {

// Removes the chosen article from its blogs and reports each outcome. Check refuses a bad
// selection, or a run that would have to ask with no terminal to answer on. Run then builds the
// input for DeleteOperation and tells a declined question apart from a finished or failed
// deletion.
class Delete : public CliCommand {
public:
    CLI::App* Add(CLI::App& app) override {
        command_ = app.add_subcommand("delete", "Remove a posted article from every blog the history shows it on");
        AddSelectionOptions(command_, input_.which, passwordFile_);
        command_->add_flag("--yes", yes_, "Do not ask before deleting");
        return command_;
    }

    std::optional<int> Check() override {
        if (auto status = CheckSelection(input_.which)) return status;
        // Only stdin matters here, as that is where the answer would be read from.
        if (!yes_ && !isatty(STDIN_FILENO)) {
            return ArgumentError("削除するには --yes を付けてください（端末がないため確かめられません）。");
        }
        return std::nullopt;
    }

    int Run(CliRun& run) override {
        auto makeInput = [this](const RunContext&) {
            DeleteInput input = input_;
            const std::string password = ReadPassword(passwordFile_);
            // An empty first line or an unset variable counts as no password given, not as an
            // empty password.
            input.which.passwordGiven = !password.empty();
            input.which.password = password;
            input.ask = !yes_;
            return input;
        };
        const RunOutcome<DeleteResult> outcome =
            RunOperationWith<DeleteOperation>(run.appDir, run.cancel, run.reporter, makeInput);
        // Declining leaves the run itself ok, so it needs its own test; status 1 tells a script
        // that nothing was deleted.
        if (outcome.end.ok && outcome.result.declined) {
            std::cerr << "削除を取りやめました。" << std::endl;
            return 1;
        }
        return PrintChanges({outcome.end, {outcome.result.changes, outcome.result.ambiguous}}, true);
    }

private:
    CLI::App* command_ = nullptr;
    DeleteInput input_;
    std::string passwordFile_;
    bool yes_ = false;
};

}  // namespace

std::unique_ptr<CliCommand> DeleteCommand() { return std::make_unique<Delete>(); }

}  // namespace velkarin::cli
