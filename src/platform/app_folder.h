#pragma once
// The application folder: every bare file name of the program lives here, matched without regard
// to letter case.
#include <filesystem>
#include <optional>
#include <string>

namespace velkarin {

class AppFolder {
public:
    // Uses `dir` and creates it when missing.
    explicit AppFolder(std::filesystem::path dir);

    // --app-dir, else $VELKARIN_HOME, else $XDG_DATA_HOME/velkarin (~/.local/share/velkarin).
    static std::filesystem::path DefaultPath(const std::optional<std::string>& appDirOption = std::nullopt);

    const std::filesystem::path& Root() const { return root_; }

    // The path for a bare file name: an existing file whose name differs only in letter case is
    // the one used; otherwise the name as given.
    std::filesystem::path File(const std::string& name) const;

private:
    std::filesystem::path root_;
};

}  // namespace velkarin
