// velkarin-cli: the main window's work without the window, for scripts and headless use.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>

#include "driver/post_run.h"
#include "driver/replace_all.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/text_file.h"
#include "xmlrpc/category_list.h"

using namespace velkarin;

namespace {

class StderrReporter : public Reporter {
public:
    explicit StderrReporter(bool quiet) : quiet_(quiet) {}
    void Step(const std::string& text) override {
        if (!quiet_) std::cerr << text << "\n";
    }
    void Record(int index, int count, const std::string& blogUrl) override {
        if (!quiet_) std::cerr << "[" << index << "/" << count << "] " << blogUrl << "\n";
    }
    void Summary(const std::string& text) override {
        if (!quiet_) std::cerr << text << "\n";
    }
    // A warning asks the user to act, so -q does not hide it.
    void Warning(const std::string& text) override { std::cerr << "警告: " << text << "\n"; }

private:
    bool quiet_;
};

std::string ReadPassword(const std::string& passwordFile) {
    if (!passwordFile.empty()) {
        std::string bytes = ReadFileBytes(passwordFile);
        auto end = bytes.find_first_of("\r\n");
        return SanitizeUtf8(bytes.substr(0, end));
    }
    const char* env = std::getenv("VELKARIN_PASSWORD");
    return env ? env : "";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Velkarin: gathers material and posts an article to a blog.", "velkarin-cli"};
    app.set_version_flag("--version", "velkarin-cli 0.2.3");
    std::string appDir;
    bool quiet = false;
    app.add_option("--app-dir", appDir, "Application folder (default: $VELKARIN_HOME, else $XDG_DATA_HOME/velkarin)");
    app.add_flag("-q,--quiet", quiet, "Do not print the steps of the run and its material summary on stderr");
    app.require_subcommand(1);

    WindowValues w;
    std::string body, bodyFile, passwordFile;
    auto* post = app.add_subcommand("post", "Post an article (the window's post button)");
    // A loop run posts the records of wploop.csv: the single post's fields are not needed then.
    std::vector<CLI::Option*> singlePostOptions = {
        post->add_option("--url", w.url, "Blog address (for WordPress: the XML-RPC endpoint)"),
        post->add_option("--login", w.id, "Login ID"),
        post->add_option("--blog-title", w.bname, "Blog title"),
        post->add_option("--title", w.title, "Article title"),
        post->add_option("--category", w.Combo1, "Category")};
    auto* bodyOpt = post->add_option("--body", body, "Body text");
    auto* bodyFileOpt = post->add_option("--body-file", bodyFile, "File holding the body text (UTF-8)");
    bodyOpt->excludes(bodyFileOpt);
    post->add_option("--video-keyword", w.Text2, "YouTube keyword");
    post->add_option("--search-keyword", w.Text8, "Search keyword for the blog search and the shops");
    post->add_option("--count", w.Text9, "Number of items the blog search and Rakuten take in");
    post->add_flag("--amazon", w.Check1, "Add the Amazon block");
    post->add_flag("--rakuten", w.Check3, "Add the Rakuten block");
    post->add_option("--amazon-tag", w.amazonid, "Your Amazon associate tag");
    post->add_option("--rakuten-id", w.rakutenid, "Your Rakuten affiliate ID");
    post->add_flag("--loop", w.Check4, "Post to every blog of wploop.csv");
    post->add_option("--password-file", passwordFile, "File whose first line is the password (else $VELKARIN_PASSWORD)");

    std::string catUrl, catLogin;
    auto* cats = app.add_subcommand("categories", "Fetch the blog's categories into catelist.txt");
    cats->add_option("--url", catUrl, "XML-RPC endpoint")->required();
    cats->add_option("--login", catLogin, "Login ID")->required();
    cats->add_option("--password-file", passwordFile, "File whose first line is the password (else $VELKARIN_PASSWORD)");

    CLI11_PARSE(app, argc, argv);

    try {
        AppFolder folder(AppFolder::DefaultPath(appDir.empty() ? std::nullopt : std::optional<std::string>(appDir)));
        Settings settings = LoadSettings(folder.File("velkarin.toml"));
        CancelToken cancel;
        StderrReporter reporter(quiet);
        RunContext ctx{folder, settings, cancel, reporter};
        const std::string password = ReadPassword(passwordFile);

        if (*post) {
            if (!w.Check4) {
                for (const CLI::Option* o : singlePostOptions) {
                    if (o->count() == 0) {
                        std::cerr << o->get_name() << " を指定してください（--loop のときは不要です）。\n";
                        return 2;
                    }
                }
            }
            if (!bodyFile.empty()) body = SanitizeUtf8(ReadFileBytes(bodyFile));
            else if (bodyOpt->count() == 0 && !w.Check4) {
                std::cerr << "--body か --body-file のどちらかを指定してください。\n";
                return 2;
            }
            w.pass = password;
            w.note = BodyWithCrLf(body);
            PostArticle(ctx, w);
            std::cout << kCompletionMessage << std::endl;
            return 0;
        }
        if (*cats) {
            for (const std::string& name : GetCategoryList(ctx, catLogin, password, catUrl)) {
                std::cout << name << "\n";
            }
            return 0;
        }
    } catch (const VelkarinError& e) {
        std::cerr << "エラー: " << e.what() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "エラー: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
