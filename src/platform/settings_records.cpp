#include "platform/settings_records.h"

#include <algorithm>
#include <string_view>

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace velkarin {

const char* const kSettingsFieldNames[SettingsRecord::kFieldCount] = {
    "ID",         "PassWord", "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ",        "ブログタイトル", "タイトル",
    "カテゴリー", "本文",     "投稿用検索キーワード", "取込数"};

std::string& SettingsRecord::Field(std::size_t index) {
    return const_cast<std::string&>(static_cast<const SettingsRecord&>(*this).Field(index));
}

const std::string& SettingsRecord::Field(std::size_t index) const {
    const std::string* const fields[kFieldCount] = {&loginId,  &password, &blogUrl,       &blogTitle, &articleTitle,
                                                    &category, &body,     &searchKeyword, &itemCount};
    return *fields[index];
}

namespace {

[[noreturn]] void RefuseField(std::size_t i, const std::string& why) {
    throw VelkarinError(std::string("「") + kSettingsFieldNames[i] + "」" + why, "save-settings");
}

// A field holding a separator, a quote or a line end is written in double quotes, a quote inside
// doubled, so that it cannot spill into the next field or record.
std::string QuoteIfNeeded(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    return "\"" + ReplaceAll(field, "\"", "\"\"") + "\"";
}

}  // namespace

std::string EncodeSettingsRecord(const SettingsRecord& record) {
    std::string line;
    for (std::size_t i = 0; i < SettingsRecord::kFieldCount; ++i) {
        const std::string& field = record.Field(i);
        if (i) line.push_back(',');
        if (&field == &record.body) {
            // The marker of a line break cannot stand for itself as well.
            if (field.find("&vbcrlf&") != std::string::npos) {
                RefuseField(
                    i, "に「&vbcrlf&」という文字列があります。この形式では改行の印と区別できないため保存できません。");
            }
            line += QuoteIfNeeded(EscapeNonCp932AsHtml(ReplaceAll(field, "\r\n", "&vbcrlf&")));
        } else {
            if (!FitsCp932(field)) {
                // Naming the character lets the user find it: an emoji or a rare kanji looks like any other.
                std::string character;
                for (char32_t c : Utf8ToUtf32(field)) {
                    character = Utf32ToUtf8(std::u32string(1, c));
                    if (!FitsCp932(character)) break;
                }
                RefuseField(i,
                            "の「" + character +
                                "」は Shift_JIS にない文字のため、設定ファイルに保存できません。"
                                "その文字を除くか別の文字に置き換えてから保存してください（投稿はこのままできます）。");
            }
            line += QuoteIfNeeded(field);
        }
    }
    return line;
}

void AppendSettingsRecord(const std::filesystem::path& file, const SettingsRecord& record) {
    AppendTextLine(file, EncodeSettingsRecord(record), 0600, true);
}

SettingsRecordReader::SettingsRecordReader(const std::filesystem::path& file)
    : SettingsRecordReader(file, ReadFileBytes(file)) {}

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Shift_JIS text with Japanese in it is next to never valid UTF-8 (its lead bytes 0x81-0x9F and
// trail bytes stand where UTF-8 wants other ranges), while every file a Linux editor writes is.
// So a file that has bytes above ASCII and is valid UTF-8 was written as UTF-8.
std::size_t FirstUtf8Line(std::string_view bytes) {
    const auto high =
        std::find_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high == bytes.end() || SanitizeUtf8(bytes) != bytes) return 0;
    std::size_t line = 1;
    for (auto it = bytes.begin(); it != high; ++it) {
        // CR LF, a lone CR and a lone LF each end a line, as the reader counts them.
        if (*it == '\n' || (*it == '\r' && (it + 1 == high || *(it + 1) != '\n'))) ++line;
    }
    return line;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
    return bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark ? bytes.substr(kUtf8ByteOrderMark.size())
                                                                            : bytes;
}

}  // namespace

SettingsRecordReader::SettingsRecordReader(const std::filesystem::path& file, const std::string& cp932Bytes)
    : file_(file),
      text_(Cp932ToUtf8(WithoutByteOrderMark(cp932Bytes))),
      utf8Line_(FirstUtf8Line(WithoutByteOrderMark(cp932Bytes))) {}

void SettingsRecordReader::EndLine() {
    // CR LF, a lone CR and a lone LF each end one line.
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
}

bool SettingsRecordReader::ReadField(std::string& field, bool& endedLine) {
    // Reads one field at pos_; the separator after it (comma or line end) is consumed.
    field.clear();
    endedLine = false;
    if (pos_ < text_.size() && text_[pos_] == '"') {
        // Up to the closing quote; a doubled quote inside stands for one quote.
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '"') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    field.push_back('"');
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (c == '\n' && (pos_ == 0 || text_[pos_ - 1] != '\r')) ++line_;
            if (c == '\r') ++line_;
            field.push_back(c);
            ++pos_;
        }
        // Anything up to the next separator is dropped.
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    } else {
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != ',' && text_[end] != '\r' && text_[end] != '\n') ++end;
        field = text_.substr(pos_, end - pos_);
        pos_ = end;
    }
    if (pos_ < text_.size()) {
        if (text_[pos_] == ',') {
            ++pos_;
            lastWasComma_ = true;
            return true;
        }
        EndLine();
        endedLine = true;
    } else {
        endedLine = true;
    }
    lastWasComma_ = false;
    return true;
}

bool SettingsRecordReader::Next(SettingsRecord& record) {
    // Blank lines between or after records (a list kept by hand often has them) hold no record.
    for (;;) {
        std::size_t p = pos_;
        while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
        if (p < text_.size() && (text_[p] == '\r' || text_[p] == '\n')) {
            pos_ = p;
            EndLine();
            continue;
        }
        if (p >= text_.size()) pos_ = p;
        break;
    }
    if (pos_ >= text_.size()) return false;
    recordLine_ = line_;
    lastWasComma_ = false;
    const std::string where = file_.filename().string() + " の " + std::to_string(recordLine_) + " 行目の設定";
    for (std::size_t i = 0; i < SettingsRecord::kFieldCount; ++i) {
        if (i > 0 && pos_ >= text_.size() && !lastWasComma_) {
            throw VelkarinError(where + "が途中で終わっています（9 項目中 " + std::to_string(i) + " 項目）。",
                                "read-settings");
        }
        bool endedLine = false;
        ReadField(record.Field(i), endedLine);
    }
    // A tenth field means a value spilled over a comma: reading on would shift every field after it.
    if (lastWasComma_) {
        throw VelkarinError(where + "に 9 個より多くの項目があります。値の中のカンマは \"\" で囲んで保存してください。",
                            "read-settings");
    }
    record.body = ReplaceAll(record.body, "&vbcrlf&", "\r\n");
    return true;
}

std::vector<SettingsRecord> ReadSettingsRecords(const std::filesystem::path& file) {
    SettingsRecordReader reader(file);
    std::vector<SettingsRecord> out;
    SettingsRecord r;
    while (reader.Next(r)) out.push_back(r);
    return out;
}

}  // namespace velkarin
