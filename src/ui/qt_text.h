#pragma once
// Text between the layers below, which speak UTF-8 std::string, and Qt's QString.
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

namespace velkarin::ui {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// A file a dialog chose, in the file system's own encoding.
inline std::filesystem::path LocalPath(const QString& file) {
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

}  // namespace velkarin::ui
