#include "platform/settings_records.h"

#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/replace_all.h"
#include "platform/text_file.h"

namespace velkarin {

const char* const kSettingsFieldNames[SettingsRecord::kFieldCount] = {"ID",       "PassWord", "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ", "ブログタイトル", "タイトル",
                                            "カテゴリー", "本文",     "投稿用検索キーワード", "取込数"};

std::string& SettingsRecord::Field(std::size_t index) {
    return const_cast<std::string&>(static_cast<const SettingsRecord&>(*this).Field(index));
}

const std::string& SettingsRecord::Field(std::size_t index) const {
    const std::string* const fields[kFieldCount] = {&loginId,  &password, &blogUrl,       &blogTitle, &articleTitle,
                                                    &category, &body,     &searchKeyword, &itemCount};
    return *fields[index];
}

std::string EncodeSettingsRecord(const SettingsRecord& record) {
    std::string line;
    for (std::size_t i = 0; i < SettingsRecord::kFieldCount; ++i) {
        const std::string& field = record.Field(i);
        if (i) line.push_back(',');
        if (&field == &record.body) {
            line += EscapeNonCp932AsHtml(ReplaceAll(field, "\r\n", "&vbcrlf&"));
        } else {
            if (!FitsCp932(field)) {
                throw VelkarinError(std::string("「") + kSettingsFieldNames[i] +
                                        "」に Shift_JIS で保存できない文字があります。その文字を除いてから保存してください。",
                                    "save-settings");
            }
            line += field;
        }
    }
    return line;
}

void AppendSettingsRecord(const std::filesystem::path& file, const SettingsRecord& record) {
    AppendTextLine(file, EncodeSettingsRecord(record), 0600, true);
}

SettingsRecordReader::SettingsRecordReader(const std::filesystem::path& file)
    : SettingsRecordReader(file, ReadFileBytes(file)) {}

SettingsRecordReader::SettingsRecordReader(const std::filesystem::path& file, const std::string& cp932Bytes)
    : file_(file), text_(Cp932ToUtf8(cp932Bytes)) {}

bool SettingsRecordReader::ReadField(std::string& field, bool& endedLine) {
    // Reads one field at pos_; the separator after it (comma or line end) is consumed.
    field.clear();
    endedLine = false;
    if (pos_ < text_.size() && text_[pos_] == '"') {
        std::size_t close = text_.find('"', pos_ + 1);
        std::size_t end = close == std::string::npos ? text_.size() : close;
        field = text_.substr(pos_ + 1, end - pos_ - 1);
        for (char c : field) {
            if (c == '\r') ++line_;
        }
        pos_ = close == std::string::npos ? text_.size() : close + 1;
        // Anything up to the next separator is dropped.
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r') ++pos_;
    } else {
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != ',' && text_[end] != '\r') ++end;
        field = text_.substr(pos_, end - pos_);
        pos_ = end;
    }
    if (pos_ < text_.size()) {
        if (text_[pos_] == ',') {
            ++pos_;
            lastWasComma_ = true;
            return true;
        } else {  // CR, or CR LF
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
            ++line_;
            endedLine = true;
        }
    } else {
        endedLine = true;
    }
    lastWasComma_ = false;
    return true;
}

bool SettingsRecordReader::Next(SettingsRecord& record) {
    if (pos_ >= text_.size()) return false;
    recordLine_ = line_;
    lastWasComma_ = false;
    for (std::size_t i = 0; i < SettingsRecord::kFieldCount; ++i) {
        if (i > 0 && pos_ >= text_.size() && !lastWasComma_) {
            throw VelkarinError(file_.filename().string() + " の " + std::to_string(recordLine_) +
                                    " 行目の設定が途中で終わっています（9 項目中 " + std::to_string(i) + " 項目）。",
                                "read-settings");
        }
        bool endedLine = false;
        ReadField(record.Field(i), endedLine);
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
