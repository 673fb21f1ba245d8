// velkarin-cli categories: the blog's category names fetched into catelist.txt and printed.
#include <iostream>

#include "app/cli_command.h"
#include "driver/categories_operation.h"
#include "platform/text.h"

namespace velkarin::cli {

namespace {

// Fetches a blog's category names and prints them one to a line. The parser fills input_ and
// passwordFile_ through references taken in Add, Check looks at the address, and Run hands a
// finished copy of the input to CategoriesOperation.
class Categories : public CliCommand {
public:
    CLI::App* Add(CLI::App& app) override {
        command_ = app.add_subcommand("categories", "Fetch the blog's categories into catelist.txt");
        command_->add_option("--url", input_.blogUrl, "XML-RPC endpoint")->required();
        command_->add_option("--login", input_.loginId, "Login ID")->required();
        AddPasswordFileOption(command_, passwordFile_,
                              "File whose first line is the password (else $VELKARIN_PASSWORD)");
        return command_;
    }

    // The parser already insists on both options, so only the address's form is left to check.
    std::optional<int> Check() override { return CheckWebAddress(input_.blogUrl); }

    int Run(CliRun& run) override {
        const RunOutcome<CategoriesResult> outcome =
            RunOperationWith<CategoriesOperation>(run.appDir, run.cancel, run.reporter, [this](const RunContext&) {
                CategoriesInput input = input_;
                // The password goes into the copy, so input_ keeps just what the parser wrote.
                input.password = ReadPassword(passwordFile_);
                return input;
            });
        // A failed run prints no names: ExitStatus reports the error and gives 1.
        if (!outcome.end.ok) return ExitStatus(outcome.end);
        for (const std::string& name : outcome.result.names) std::cout << PrintableText(name) << "\n";
        return 0;
    }

private:
    CLI::App* command_ = nullptr;
    CategoriesInput input_;
    std::string passwordFile_;
};

}  // namespace

std::unique_ptr<CliCommand> CategoriesCommand() { return std::make_unique<Categories>(); }

}  // namespace velkarin::cli
