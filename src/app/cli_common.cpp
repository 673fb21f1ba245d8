// What the subcommands of velkarin-cli share: argument errors, the password and body files, and how
// a run's end becomes the exit status.
#include <cstdlib>
#include <iostream>

#include "app/cli_command.h"
#include "net/url.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace velkarin::cli {

// Turns command-line mistakes, password and body files, and run results into what the subcommands
// share. Argument checks build on ArgumentError, so a refusal is always a line on stderr and
// status 2, while a started run that fails goes through ExitStatus and gives 1. The option helpers
// bind CLI11 options to the caller's structures by reference, so those must outlive the parse.
int ArgumentError(const std::string& message) {
    std::cerr << message << "\n";
    return 2;
}

std::optional<int> CheckWebAddress(const std::string& url) {
    if (IsWebAddress(url)) return std::nullopt;
    return ArgumentError("--url は http:// か https:// で始まるアドレスにしてください: " + url);
}

std::string ReadPassword(const std::string& passwordFile) {
    // A named file settles the matter: if its first line is empty the result is empty, without
    // falling back to the environment variable.
    if (!passwordFile.empty()) {
        std::string bytes = ReadFileBytes(passwordFile, 64 * 1024);
        // An editor's byte-order mark and line end are not part of the password.
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        // Without a line end this is npos and substr takes the whole text; "abc\r\ndef" gives
        // "abc".
        auto end = bytes.find_first_of("\r\n");
        return SanitizeUtf8(bytes.substr(0, end));
    }
    const char* env = std::getenv("VELKARIN_PASSWORD");
    return env ? env : "";
}

std::string ReadBodyFile(const std::string& file, const Settings& settings) {
    // A body larger than any answer the program accepts could not be posted anyway.
    return SanitizeUtf8(ReadFileBytes(file, static_cast<std::size_t>(settings.http.max_response_bytes)));
}

int ExitStatus(const RunEnd& end) {
    if (end.ok) return 0;
    std::cerr << "エラー: " << PrintableText(end.message, true) << std::endl;
    return 1;
}

std::vector<CLI::Option*> AddMaterialOptions(CLI::App* command, MaterialRequest& m) {
    // The pointers stay owned by the CLI11 command; callers use them only to ask whether an option
    // was given.
    return {
        command->add_option("--video-keyword", m.videoKeyword, "YouTube keyword"),
        command->add_option("--search-keyword", m.searchKeyword, "Search keyword for the blog search and the shops"),
        command->add_option("--count", m.itemCount, "Number of items the blog search and Rakuten take in"),
        command->add_flag("--amazon", m.amazon, "Add the Amazon block"),
        command->add_flag("--rakuten", m.rakuten, "Add the Rakuten block"),
        command->add_option("--amazon-tag", m.amazonTag, "Your Amazon associate tag"),
        command->add_option("--rakuten-id", m.rakutenId, "Your Rakuten affiliate ID")};
}

void AddSelectionOptions(CLI::App* command, ArticleSelection& which, std::string& passwordFile) {
    command->add_option("--title", which.title, "Title the article was posted under");
    command->add_option("--url", which.url, "Only the article on this blog");
    command->add_option("--login", which.login, "Only the articles posted under this login ID");
    auto* id = command->add_option("--id", which.postId, "The blog's ID of the article (with --url)");
    auto* address = command->add_option("--address", which.address, "The article's address as the history shows it");
    auto* all = command->add_flag("--all", which.all, "Every article of the title, even several on one blog");
    // CLI11 makes an exclusion mutual, so these two lines cover the three pairs: at most one of
    // --id, --address and --all gets through the parser.
    id->excludes(address)->excludes(all);
    address->excludes(all);
    AddPasswordFileOption(command, passwordFile,
                          "File whose first line is the password of the --url blog (else $VELKARIN_PASSWORD); "
                          "other blogs: wploop.csv, else the keyring");
}

std::optional<int> CheckSelection(const ArticleSelection& which) {
    // --url or --login alone only narrows a choice and is refused here. As --all excludes --id and
    // --address, it also needs --title.
    if (which.title.empty() && which.postId.empty() && which.address.empty()) {
        return ArgumentError("--title か --id か --address で記事を指定してください。");
    }
    if (!which.postId.empty() && which.url.empty()) {
        return ArgumentError("--id には --url も指定してください（記事 ID はブログごとの番号です）。");
    }
    if (!which.url.empty()) return CheckWebAddress(which.url);
    return std::nullopt;
}

int PrintAmbiguous(const AmbiguousArticles& ambiguous) {
    for (const std::string& line : AmbiguityLines(ambiguous)) {
        // Each field on its own: the tabs between them stay, any control character within goes.
        std::size_t start = 0;
        // The loop has no end condition of its own, because the field after the last tab must be
        // printed too. For "a\tb" it prints "a", a tab, then "b" with tab at npos, where the break
        // ends it; the huge length passed to substr is cut to the rest of the line.
        for (std::size_t tab = line.find('\t');; tab = line.find('\t', start)) {
            std::cerr << PrintableText(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            std::cerr << '\t';
            start = tab + 1;
        }
        std::cerr << "\n";
    }
    std::cerr.flush();
    return 2;
}

void AddPasswordFileOption(CLI::App* command, std::string& file, const char* help) {
    command->add_option("--password-file", file, help);
}

}  // namespace velkarin::cli
