#pragma once
// Text files of the program: Shift_JIS (CP932), one item per line, CR LF, no byte-order mark.
// Reading follows the classic line rule: a line ends at CR LF or at a lone CR; a lone LF stays
// inside the line.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velkarin {

// No file the program reads is larger than this unless a caller says otherwise.
inline constexpr std::size_t kMaxFileBytes = 256u * 1024 * 1024;

// Splits CP932-decoded text into lines by the classic rule. A final line end does not start an
// empty last line.
std::vector<std::string> SplitClassicLines(std::string_view text);

// Reads a whole file and returns its lines in UTF-8. Throws VelkarinError naming the file when it
// cannot be opened or read.
std::vector<std::string> ReadTextLines(const std::filesystem::path& path);

// Reads the raw bytes of a file; throws VelkarinError naming the file on failure, when it is not a
// regular file (a folder, a device, a pipe) and when it holds more than `maxBytes`.
std::string ReadFileBytes(const std::filesystem::path& path, std::size_t maxBytes = kMaxFileBytes);

// Creates a new, empty file beside `path` with a name no other writer uses and returns its
// descriptor, filling `tmp` with its name. Throws VelkarinError naming `path` on failure.
int CreateTempBeside(const std::filesystem::path& path, std::filesystem::path& tmp, unsigned mode = 0644);

// Writes the bytes as a new file through a temporary file beside it, flushed to the disk (when
// `sync`) before a rename puts it in place, so a failed write leaves the earlier file whole. The
// one way the program replaces a whole file.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644,
                         bool sync = true);

// Writes lines as a new file (each ended by CR LF) through a temporary file and a rename, so a
// failed write leaves the earlier file whole. Characters CP932 lacks become "?". These are the
// work files: raw answers of servers among them, so owner-only; and rewritten by every record
// or run, so not synced to the disk (a power cut may leave an older one, never a broken one).
void WriteTextLines(const std::filesystem::path& path, const std::vector<std::string>& lines);

// Appends one line plus CR LF to a file, creating it when missing. On a failed write the file is
// cut back to its former length, so earlier lines are never lost and no half line remains.
// `mode` is the permission of a newly created file.
void AppendTextLine(const std::filesystem::path& path, std::string_view utf8Line, unsigned mode = 0644,
                    bool throwOnLossy = false);

// A file written line by line (for writers that keep what they wrote before a failure); created
// owner-only, as it holds a server's answer.
class TextFileWriter {
public:
    explicit TextFileWriter(const std::filesystem::path& path);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;
    void WriteLine(std::string_view utf8Line);
    void Close();

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

}  // namespace velkarin
