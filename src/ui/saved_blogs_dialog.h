#pragma once
// ファイル → 保存したブログ…: every record of wp.csv as one row (blog title, URL, login ID; never
// the password), so the user can pick the blog to load instead of taking the file's last record.
#include <QDialog>
#include <vector>

#include "platform/settings_records.h"

class QTableWidget;

namespace velkarin::ui {

class SavedBlogsDialog : public QDialog {
    Q_OBJECT
public:
    SavedBlogsDialog(std::vector<SettingsRecord> records, QWidget* parent = nullptr);

    // The record picked (the last one until the user picks another).
    const SettingsRecord& Chosen() const;

private:
    std::vector<SettingsRecord> records_;
    QTableWidget* table_ = nullptr;
};

}  // namespace velkarin::ui
