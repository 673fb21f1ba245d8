#pragma once
// Text between the layers below, which speak UTF-8 std::string, and Qt's QString.
#include <QString>
#include <string>

namespace velkarin::ui {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace velkarin::ui
