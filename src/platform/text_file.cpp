/*
 * Moves CP932 text files between the disk and UTF-8 strings, and replaces or extends files so that
 * a failed write costs no earlier content. Reading takes the raw bytes, decodes them and then
 * splits them into lines; writing encodes each line and adds CR LF. Replacing a whole file goes
 * through a temporary neighbour that takes over the name at the end, while appending works in
 * place and truncates on failure. TextFileWriter empties its target at once and buffers through
 * stdio, so a write error may surface only in Close.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/encoding.h"
#include "platform/error.h"

namespace velkarin {

namespace fs = std::filesystem;

namespace {

// Reads errno at the moment of the call, so text wanted after a close or unlink has to be taken
// before it.
std::string SysError() { return std::strerror(errno); }

// write may accept only part of the data: of 100 bytes with 60 taken, the next round starts at
// offset 60 with 40 left. A call interrupted by a signal is repeated. The descriptor stays open on
// failure; closing it is up to the caller.
void WriteAll(int fd, std::string_view data, const fs::path& path) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw VelkarinError("ファイルに書き込めません: " + path.string() + " (" + SysError() + ")", "write-file");
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// "a\r\nb\nc\rd" gives "a", "b\nc" and "d". An empty text gives no lines, and "\r\r" gives two
// empty ones.
std::vector<std::string> SplitClassicLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    // True while characters stand after the last line end, so "a\r" yields one line and not a
    // second, empty one.
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            lines.push_back(std::move(current));
            current.clear();
            pending = false;
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current.push_back(c);
            pending = true;
        }
    }
    if (pending) lines.push_back(std::move(current));
    return lines;
}

std::string ReadFileBytes(const fs::path& path, std::size_t maxBytes) {
    // Opened without blocking so that a pipe or device is refused rather than waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw VelkarinError("ファイルを開けません: " + path.string() + " (" + SysError() + ")", "read-file");
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the file examined is the very one read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw VelkarinError("通常のファイルではありません: " + path.string(), "read-file");
    }
    std::string out;
    // The reported size only saves reallocations. The limit is enforced while reading, since a
    // file can grow after fstat.
    if (static_cast<std::uintmax_t>(st.st_size) <= maxBytes) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string err = SysError();
            ::close(fd);
            throw VelkarinError("ファイルを読めません: " + path.string() + " (" + err + ")", "read-file");
        }
        if (n == 0) break;
        // Tested before appending, so a file of exactly maxBytes is accepted and the result never
        // exceeds it.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            throw VelkarinError(
                "ファイルが大きすぎます: " + path.string() + "（上限 " + std::to_string(maxBytes) + " バイト）",
                "read-file");
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// The temporary file shares the folder of `path`, because a rename works only within one file
// system. The caller owns both the descriptor and the file, and must close the one and rename or
// unlink the other.
int CreateTempBeside(const fs::path& path, fs::path& tmp, unsigned mode) {
    std::string pattern = path.string() + ".XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw VelkarinError("ファイルを作成できません: " + path.string() + " (" + SysError() + ")", "write-file");
    (void)::fchmod(fd, static_cast<mode_t>(mode));
    // mkostemp has put the chosen name into `pattern`, over the six X's.
    tmp = pattern;
    return fd;
}

std::vector<std::string> ReadTextLines(const fs::path& path) {
    return SplitClassicLines(Cp932ToUtf8(ReadFileBytes(path)));
}

// All lines are encoded in memory first, so an exception there leaves the disk untouched. An empty
// list writes an empty file.
void WriteTextLines(const fs::path& path, const std::vector<std::string>& lines) {
    std::string data;
    for (const auto& l : lines) {
        data += Utf8ToCp932(l);
        data += "\r\n";
    }
    WriteFileAtomically(path, data, 0600, /*sync=*/false);
}

void WriteFileAtomically(const fs::path& path, std::string_view data, unsigned mode, bool sync) {
    fs::path tmp;
    int fd = CreateTempBeside(path, tmp, mode);
    try {
        WriteAll(fd, data, path);
        // EINVAL means that the file does not support fsync, which is no failed write.
        if (sync && ::fsync(fd) != 0 && errno != EINVAL) {
            throw VelkarinError("ファイルに書き込めません: " + path.string() + " (" + SysError() + ")", "write-file");
        }
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    ::close(fd);
    struct stat old {};
    // lstat does not follow a symbolic link, so a link at `path` skips the swap and is itself
    // replaced by the rename below. After a swap `tmp` names the old file, which is why it is
    // unlinked.
    if (!sync && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        // ext4 starts writing a file out, and waits for the disk queue, when a rename replaces
        // another file with it (its guard for programs that never sync). Swapping the two names
        // and dropping the old file replaces it as atomically, without that wait in every record
        // of a loop. Where the swap is not there (another file system, no file yet), the rename.
        ::unlink(tmp.c_str());
        return;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string err = SysError();
        ::unlink(tmp.c_str());
        throw VelkarinError("ファイルを置き換えられません: " + path.string() + " (" + err + ")", "write-file");
    }
}

void AppendTextLine(const fs::path& path, std::string_view utf8Line, unsigned mode, bool throwOnLossy) {
    // Encoding comes before the open, so if it throws, no file is created or changed.
    std::string data = throwOnLossy ? Utf8ToCp932(utf8Line, 0) : Utf8ToCp932(utf8Line);
    data += "\r\n";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
    if (fd < 0) throw VelkarinError("ファイルを開けません: " + path.string() + " (" + SysError() + ")", "write-file");
    struct stat st {};
    // The length to return to: with 120 bytes before and 30 of the new line written, a failure
    // cuts back to 120. With -1 the length is unknown and nothing is cut.
    off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    try {
        WriteAll(fd, data, path);
        if (::fsync(fd) != 0 && errno != EINVAL) {
            throw VelkarinError("ファイルに書き込めません: " + path.string() + " (" + SysError() + ")", "write-file");
        }
    } catch (...) {
        // Take back the half-written line; the earlier lines stay.
        if (before >= 0) (void)!::ftruncate(fd, before);
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// An existing file loses its content here. The mode given to open applies only to a new file, so
// fchmod also narrows an existing one.
TextFileWriter::TextFileWriter(const fs::path& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)::fchmod(fd, 0600);
        file_ = ::fdopen(fd, "wb");
        // Once fdopen succeeds, the stream owns the descriptor and fclose closes it.
        if (!file_) ::close(fd);
    }
    if (!file_)
        throw VelkarinError("ファイルを作成できません: " + path.string() + " (" + SysError() + ")", "write-file");
}

// A destructor cannot report the result of fclose, so a caller that needs to know the last bytes
// were written calls Close first.
TextFileWriter::~TextFileWriter() {
    if (file_) std::fclose(file_);
}

// Needs an open stream, so it must not be called after Close.
void TextFileWriter::WriteLine(std::string_view utf8Line) {
    std::string data = Utf8ToCp932(utf8Line);
    data += "\r\n";
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
        throw VelkarinError("ファイルに書き込めません: " + path_.string() + " (" + SysError() + ")", "write-file");
    }
}

void TextFileWriter::Close() {
    if (!file_) return;
    int rc = std::fclose(file_);
    // Cleared before the throw, so the destructor does not close the stream twice and a second
    // Close does nothing.
    file_ = nullptr;
    if (rc != 0)
        throw VelkarinError("ファイルに書き込めません: " + path_.string() + " (" + SysError() + ")", "write-file");
}

}  // namespace velkarin
