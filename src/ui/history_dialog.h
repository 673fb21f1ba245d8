#pragma once
// ファイル → 投稿履歴: the post history as a table, newest first; a double-click opens the
// article's address in the desktop's browser.
#include <QDialog>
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

private:
    void OpenRow(int row);

    std::filesystem::path file_;
    std::vector<HistoryEntry> rows_;
    QTableWidget* table_ = nullptr;
};

}  // namespace velkarin::ui
