#pragma once
// The application folder: every bare file name of the program lives here, matched without regard
// to letter case.
#include <chrono>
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

// Holds the application folder for one run: two runs on one folder would share its work files and
// temporary files. The lock is the kernel's (flock on velkarin.lock), so a run that dies frees it.
class AppFolderLock {
public:
    // Waits up to `wait` for another run to finish; then throws VelkarinError saying the folder
    // is busy.
    explicit AppFolderLock(const AppFolder& folder, std::chrono::milliseconds wait = std::chrono::seconds(5));
    ~AppFolderLock();
    AppFolderLock(const AppFolderLock&) = delete;
    AppFolderLock& operator=(const AppFolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace velkarin
