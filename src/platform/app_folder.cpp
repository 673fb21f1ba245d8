#include "platform/app_folder.h"

#include <cstdlib>
#include <system_error>

#include "platform/encoding.h"
#include "platform/error.h"

namespace velkarin {

namespace fs = std::filesystem;

AppFolder::AppFolder(fs::path dir) : root_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (!fs::is_directory(root_)) {
        throw VelkarinError("アプリケーションフォルダを作成できません: " + root_.string() +
                                (ec ? " (" + ec.message() + ")" : std::string()),
                            "app-folder");
    }
}

fs::path AppFolder::DefaultPath(const std::optional<std::string>& appDirOption) {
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
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        if (AsciiUpper(it->path().filename().string()) == wanted) return it->path();
    }
    return exact;
}

}  // namespace velkarin
