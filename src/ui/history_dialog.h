#pragma once
// ファイル → 投稿履歴: the post history as a table, newest first; a double-click (or 開く) opens the
// article's address in the desktop's browser; 更新 and 削除 ask the main window to change or remove
// the articles of the chosen rows.
#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "driver/post_history.h"

class QTableWidget;

namespace velkarin::ui {

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit HistoryDialog(std::filesystem::path historyFile, QWidget* parent = nullptr);

    // Reads the history again; a history that cannot be read is said in a message box.
    void Reload();

    // 更新 and 削除 are off while a run goes.
    void SetChangesEnabled(bool enabled);

signals:
    // The database IDs of the chosen rows.
    void updateRequested(const std::vector<std::int64_t>& rowIds);
    void deleteRequested(const std::vector<std::int64_t>& rowIds);

private:
    std::vector<std::int64_t> ChosenRowIds() const;

    void OpenRow(int row);

    std::filesystem::path file_;
    std::vector<HistoryEntry> rows_;
    QTableWidget* table_ = nullptr;
    class QPushButton* update_ = nullptr;
    class QPushButton* delete_ = nullptr;
};

}  // namespace velkarin::ui
