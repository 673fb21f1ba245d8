#pragma once
// The report of a loop as a table the user can sort: how each record of wploop.csv ended, its
// blog, tries, post ID, address and error. An address can be opened or copied; the records that
// failed can be posted again (「失敗した記事だけ再投稿」) and the report saved as JSON or CSV
// (「レポートを保存」). Not modal: it stays open beside the main window.
#include <QDialog>
#include <vector>

#include "driver/post_options.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace velkarin::ui {

class LoopReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoopReportDialog(QWidget* parent = nullptr);

    // Shows the records of a loop's result (with its summary line) in place of any shown before.
    void ShowResult(const PostResult& result);

signals:
    // 「失敗した記事だけ再投稿」 was pressed.
    void retryFailed();

private:
    // The selected row's address, when it is a web address; else empty.
    QString SelectedAddress() const;
    void OpenSelected();
    void CopySelected();
    void Save();
    void UpdateButtons();

    // The records and times shown, as a report is written from them.
    PostResult shown_;
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* save_ = nullptr;
};

// "投稿", "失敗", "要確認" or "スキップ" for a record's outcome as the report stores it.
QString OutcomeWord(const std::string& outcome);

}  // namespace velkarin::ui
