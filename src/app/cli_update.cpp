// velkarin-cli update: a posted article replaced on every blog the history shows it on.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/cli_command.h"
#include "driver/update_operation.h"
#include "platform/text.h"

namespace velkarin::cli {

// Settles the exit status in a fixed order: a run that did not end well gives its own status and
// prints no changes, an ambiguous selection goes to PrintAmbiguous, and only then are the change
// lines printed. They are printed even when AllWent then makes the status 1.
int PrintChanges(const RunOutcome<ArticleChanges>& outcome, bool deleting) {
    if (!outcome.end.ok) return ExitStatus(outcome.end);
    if (outcome.result.ambiguous) return PrintAmbiguous(*outcome.result.ambiguous);
    for (const std::string& line : BlogChangeLines(outcome.result.changes, deleting))
        std::cout << PrintableText(line) << "\n";
    std::cout.flush();
    return AllWent(outcome.result.changes) ? 0 : 1;
}

namespace {

// Add binds the options to the members, so this object must stay in place until the command line
// is parsed. Check and Run then read what parsing left there.
class Update : public CliCommand {
public:
    CLI::App* Add(CLI::App& app) override {
        // An article's life after posting: found by its title in the history, changed on every blog.
        command_ = app.add_subcommand("update", "Replace a posted article on every blog the history shows it on");
        ArticleInput& a = input_.article;
        AddSelectionOptions(command_, input_.which, passwordFile_);
        bodyOpt_ = command_->add_option("--body", body_, "New body text");
        auto* bodyFileOpt = command_->add_option("--body-file", bodyFile_, "File holding the new body text (UTF-8)");
        bodyOpt_->excludes(bodyFileOpt);
        command_->add_option("--new-title", newTitle_, "New title (else the title stays)");
        command_->add_option("--category", a.category, "New category (else the blog keeps the article's)");
        command_->add_option("--blog-title", a.blogTitle, "Blog title");
        AddMaterialOptions(command_, a.material);
        return command_;
    }

    std::optional<int> Check() override {
        // The count tells an empty text from an absent option: --body with an empty value passes
        // here, while an empty --body-file is treated as not given.
        if (bodyFile_.empty() && bodyOpt_->count() == 0) {
            return ArgumentError("--body か --body-file のどちらかを指定してください。");
        }
        return CheckSelection(input_.which);
    }

    int Run(CliRun& run) override {
        // Takes the run's context because reading the body file needs its settings. It fills a
        // copy of input_, but the file's text lands in body_ itself.
        auto makeInput = [this](const RunContext& ctx) {
            UpdateInput input = input_;
            const std::string password = ReadPassword(passwordFile_);
            input.which.passwordGiven = !password.empty();
            input.which.password = password;
            if (!bodyFile_.empty()) body_ = ReadBodyFile(bodyFile_, ctx.settings);
            // Pictures named relative to the body are found as a post finds them: beside its file.
            std::error_code ec;
            const std::filesystem::path bodyFolder = std::filesystem::path(bodyFile_).parent_path();
            // posts/a.txt gives the absolute path of posts; a.txt alone, or a text from --body,
            // has no folder part and gives the current directory. With ec, a failed lookup yields
            // an empty path instead of an exception.
            input.pictureFolder =
                bodyFolder.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(bodyFolder, ec);
            // The title is part of what gets replaced, so without --new-title the title searched
            // for is sent again.
            input.article.title = newTitle_.empty() ? input.which.title : newTitle_;
            input.article.body = BodyWithCrLf(body_);
            return input;
        };
        return PrintChanges(RunOperationWith<UpdateOperation>(run.appDir, run.cancel, run.reporter, makeInput), false);
    }

private:
    CLI::App* command_ = nullptr;
    CLI::Option* bodyOpt_ = nullptr;
    UpdateInput input_;
    std::string body_, bodyFile_, passwordFile_, newTitle_;
};

}  // namespace

std::unique_ptr<CliCommand> UpdateCommand() { return std::make_unique<Update>(); }

}  // namespace velkarin::cli
