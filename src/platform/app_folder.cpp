/*
 * Settles which folder the program's files live in, maps bare names to paths there, and holds a
 * kernel lock on the folder for as long as the lock object lives. Constructing the folder object
 * creates the directory, so the lock file opened under its root later has a place to sit. Only the
 * root path is kept: each name lookup reads the disk afresh.
 */
#include "platform/app_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/error.h"
#include "platform/text.h"
#include "platform/work_files.h"

namespace velkarin {

namespace fs = std::filesystem;

AppFolder::AppFolder(fs::path dir) : root_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    // The outcome decides, not the error code: a folder that already exists passes, and ec only
    // adds its text to the message.
    if (!fs::is_directory(root_)) {
        throw VelkarinError("アプリケーションフォルダを作成できません: " + root_.string() +
                                (ec ? " (" + ec.message() + ")" : std::string()),
                            "app-folder");
    }
}

fs::path AppFolder::DefaultPath(const std::optional<std::string>& appDirOption) {
    // An empty option or variable counts as not set and falls through to the next. With only
    // HOME=/home/u set, the result is /home/u/.local/share/velkarin; without HOME it is relative
    // to the working directory.
    if (appDirOption && !appDirOption->empty()) return fs::path(*appDirOption);
    if (const char* home = std::getenv("VELKARIN_HOME"); home && *home) return fs::path(home);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "velkarin";
    const char* user = std::getenv("HOME");
    return fs::path(user && *user ? user : ".") / ".local" / "share" / "velkarin";
}

fs::path AppFolder::File(const std::string& name) const {
    fs::path exact = root_ / name;
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    const std::string wanted = AsciiUpper(name);
    // Asked for "Notes.txt" with only "NOTES.TXT" on disk, this returns the latter. A directory
    // that cannot be read ends the loop and gives the name as asked.
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        if (AsciiUpper(it->path().filename().string()) == wanted) return it->path();
    }
    return exact;
}

AppFolderLock::AppFolderLock(const AppFolder& folder, std::chrono::milliseconds wait) {
    const fs::path file = folder.Root() / work_files::kLock;
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        throw VelkarinError(
            "アプリケーションフォルダをロックできません: " + file.string() + " (" + std::strerror(errno) + ")",
            "app-folder");
    }
    const auto end = std::chrono::steady_clock::now() + wait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // A throwing constructor gets no destructor call, so the descriptor is closed by hand
        // here.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= end) {
            ::close(fd_);
            fd_ = -1;
            throw VelkarinError("別の実行がアプリケーションフォルダを使っています: " + folder.Root().string() +
                                    "（終わってからもう一度実行してください）",
                                "app-folder");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

AppFolderLock::~AppFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace velkarin
