#pragma once
// Settings records: one line of nine comma-separated fields (login ID, password, blog URL, blog
// title, article title, category, body, search keyword, item count), the body's CR LF pairs
// written as "&vbcrlf&". Shared by wp.csv and wploop.csv.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velkarin {

// One record, its fields in file order.
struct SettingsRecord {
    std::string loginId;   // ID
    std::string password;  // PassWord
    std::string blogUrl;   // the blog's address (its XML-RPC endpoint for a WordPress-like blog)
    std::string blogTitle;
    std::string articleTitle;
    std::string category;
    std::string body;  // line breaks CR LF in memory, "&vbcrlf&" in the file
    std::string searchKeyword;
    std::string itemCount;

    static constexpr std::size_t kFieldCount = 9;
    // The field at its position in the file, for the reader and the writer that walk them in order.
    std::string& Field(std::size_t index);
    const std::string& Field(std::size_t index) const;
    bool operator==(const SettingsRecord&) const = default;
};

// Encodes the record and appends it to the file, creating the file (readable by its owner only:
// it holds passwords) when missing. Earlier lines are never touched. A field holding a comma,
// quote, CR or LF is written quoted. Characters Shift_JIS lacks
// are kept in the body as HTML numeric character references; in another field they are refused
// with a message naming the field.
void AppendSettingsRecord(const std::filesystem::path& file, const SettingsRecord& record);

// Reads records one by one: the next nine fields in file order, a line end (CR LF, CR or LF)
// separating fields like a comma, a field that begins with a double quote read up to the closing
// double quote, without the quotes ("" inside stands for one quote). Blank lines before a record
// are skipped. Field 7 is decoded.
class SettingsRecordReader {
public:
    // Opens and reads the file; throws VelkarinError naming the file when it cannot be read.
    explicit SettingsRecordReader(const std::filesystem::path& file);
    // Reads records from CP932 bytes already in hand; `file` only names them in messages. A UTF-8
    // byte-order mark at the start is skipped.
    SettingsRecordReader(const std::filesystem::path& file, const std::string& cp932Bytes);

    // The first line holding Japanese when the file reads as UTF-8 rather than Shift_JIS (what
    // editors on Linux write), else 0: its text turns to mojibake, and the caller says so.
    std::size_t Utf8Line() const { return utf8Line_; }

    // False at the end of the file. Throws VelkarinError naming the file and line when the file
    // ends in the middle of a record.
    bool Next(SettingsRecord& record);

    // The line (1-based) where the record last returned starts.
    std::size_t RecordLine() const { return recordLine_; }

private:
    bool ReadField(std::string& field, bool& endedLine);
    void EndLine();

    std::filesystem::path file_;
    std::string text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t recordLine_ = 0;
    std::size_t utf8Line_ = 0;
    bool lastWasComma_ = false;
};

// All records of a file.
std::vector<SettingsRecord> ReadSettingsRecords(const std::filesystem::path& file);

// The line as written (without its CR LF).
std::string EncodeSettingsRecord(const SettingsRecord& record);

// The fields' captions, in file order, for messages.
extern const char* const kSettingsFieldNames[SettingsRecord::kFieldCount];

}  // namespace velkarin
