/*
 * Fills a sortable table from the records of a loop's result and acts on the selected row.
 * ShowResult copies what a report needs into shown_, rebuilds the rows and the summary line, and
 * leaves the address buttons to UpdateButtons. Opening and copying both go through
 * SelectedAddress, which reads the cell and not shown_, because after a sort a row number no
 * longer matches a record's index. Save writes shown_, so the order on screen has no effect on the
 * file.
 */
#include "ui/loop_report_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "driver/loop_report.h"
#include "driver/post_history.h"
#include "net/url.h"
#include "platform/app_title.h"
#include "ui/app_setup.h"
#include "ui/completion_box.h"
#include "ui/qt_text.h"

namespace velkarin::ui {

namespace {

// The columns, in the report's order.
enum Column { Record, Line, Blog, Kind, Title, Outcome, Status, Attempts, PostId, Address, Error, Seconds, Count };

// One heading for each value of Column, in the same order. The array is sized by Count, so a
// column added to the enum without a heading here compiles and leaves a null pointer, which
// becomes an empty heading.
const char* const kHeaders[Count] = {"件目", "行",   "ブログ",  "種類",     "タイトル", "結果",
                                     "状態", "試行", "記事 ID", "アドレス", "エラー",   "秒"};

// Any status but these three, an empty one included, gives an empty cell and not the raw word.
QString StatusWord(const std::string& status) {
    if (status == "published") return QStringLiteral("公開");
    if (status == "draft") return QStringLiteral("下書き");
    if (status == "scheduled") return QStringLiteral("予約");
    return {};
}

// A cell holding a number sorts as one.
QTableWidgetItem* NumberItem(double value) {
    auto* item = new QTableWidgetItem;
    // The value is stored as a double, so the table compares numbers and 10 sorts after 9; as
    // text, "10" would come before "9".
    item->setData(Qt::DisplayRole, value);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* TextItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // The whole text on hover: an error is longer than its column.
    item->setToolTip(text);
    return item;
}

}  // namespace

// Whatever is not posted, failed or unknown reads as skipped, an unfamiliar word too. ShowResult's
// counters fall back the same way, so the words in the table and the numbers in the summary agree.
QString OutcomeWord(const std::string& outcome) {
    if (outcome == kLoopPosted) return QStringLiteral("投稿");
    if (outcome == kLoopFailed) return QStringLiteral("失敗");
    if (outcome == kLoopUnknown) return QStringLiteral("要確認");
    return QStringLiteral("スキップ");
}

LoopReportDialog::LoopReportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("loopReport");
    setWindowTitle(QStringLiteral("ループ投稿の結果"));
    setModal(false);
    summary_ = new QLabel;
    summary_->setObjectName("loopReportSummary");
    summary_->setTextFormat(Qt::PlainText);
    table_ = new QTableWidget(0, Count);
    table_->setObjectName("loopReportTable");
    table_->setAccessibleName(QStringLiteral("ループ投稿の結果"));
    QStringList headers;
    for (const char* h : kHeaders) headers << QString::fromUtf8(h);
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSortingEnabled(true);

    open_ = new QPushButton(QStringLiteral("アドレスを開く(&O)"));
    open_->setObjectName("openAddressButton");
    copy_ = new QPushButton(QStringLiteral("アドレスをコピー(&C)"));
    copy_->setObjectName("copyAddressButton");
    retry_ = new QPushButton(QStringLiteral("失敗した記事だけ再投稿(&R)"));
    retry_->setObjectName("retryFailedButton");
    save_ = new QPushButton(QStringLiteral("レポートを保存(&S)…"));
    save_->setObjectName("saveReportButton");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    for (QPushButton* b : {open_, copy_, retry_, save_}) {
        // Push buttons in a dialog are auto-default, so Enter on a row could also click one of
        // these and start a repost or a save.
        b->setAutoDefault(false);
        buttons->addButton(b, QDialogButtonBox::ActionRole);
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(open_, &QPushButton::clicked, this, &LoopReportDialog::OpenSelected);
    connect(copy_, &QPushButton::clicked, this, &LoopReportDialog::CopySelected);
    connect(save_, &QPushButton::clicked, this, &LoopReportDialog::Save);
    // The dialog closes first, so the old report is off the screen when the listener acts on the
    // signal.
    connect(retry_, &QPushButton::clicked, this, [this] {
        close();
        emit retryFailed();
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this, &LoopReportDialog::UpdateButtons);
    // A double click or Enter on a row opens its article, as in the history.
    connect(table_, &QTableWidget::cellActivated, this, [this] { OpenSelected(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    resize(900, 420);
}

// Copies only the records and the loop's start and end; the rest of the result, such as the
// material and the preview, is not kept. It can be called again: the rows, counts and button
// states are all set anew.
void LoopReportDialog::ShowResult(const PostResult& result) {
    shown_ = PostResult{};
    shown_.records = result.records;
    shown_.loopStarted = result.loopStarted;
    shown_.loopEnded = result.loopEnded;
    int posted = 0, failed = 0, unknown = 0, skipped = 0;
    // Sorting must be off while the rows are filled. With it on, setting a cell of the sorted
    // column can move the row at once, and the following setItem calls would write into another
    // record's row.
    table_->setSortingEnabled(false);
    table_->setRowCount(static_cast<int>(result.records.size()));
    int row = 0;
    // The conditional chain picks one of the four counters and the ++ applies to it, so they add
    // up to the number of records: two posted, one failed and one skipped give 2, 1, 0 and 1.
    for (const LoopRecordOutcome& r : result.records) {
        (r.outcome == kLoopPosted    ? posted
         : r.outcome == kLoopFailed  ? failed
         : r.outcome == kLoopUnknown ? unknown
                                     : skipped)++;
        table_->setItem(row, Record, NumberItem(r.record));
        table_->setItem(row, Line, NumberItem(static_cast<double>(r.line)));
        // A password written into an address is masked, as the history shows it.
        table_->setItem(row, Blog, TextItem(Q(HistoryUrl(r.blogUrl))));
        table_->setItem(row, Kind, TextItem(Q(r.blogKind)));
        table_->setItem(row, Title, TextItem(Q(r.title)));
        table_->setItem(row, Outcome, TextItem(OutcomeWord(r.outcome)));
        table_->setItem(row, Status, TextItem(StatusWord(r.status)));
        table_->setItem(row, Attempts, NumberItem(r.attempts));
        table_->setItem(row, PostId, TextItem(Q(r.postId)));
        // SelectedAddress reads this cell, so the text opened or copied is the one shown, after
        // HistoryUrl.
        table_->setItem(row, Address, TextItem(Q(r.address.empty() ? std::string() : HistoryUrl(r.address))));
        table_->setItem(row, Error, TextItem(Q(r.error)));
        // Rounds to tenths by cutting off after adding a half: 12.37 becomes 123.7 + 0.5 = 124.2,
        // then 124, shown as 12.4. This holds for times that are not negative.
        table_->setItem(row, Seconds,
                        NumberItem(static_cast<double>(static_cast<long long>(r.seconds * 10 + 0.5)) / 10));
        ++row;
    }
    // Turning sorting on again uses the column the user last sorted by, so the next line puts a
    // new result back in record order.
    table_->setSortingEnabled(true);
    table_->sortByColumn(Record, Qt::AscendingOrder);
    table_->resizeColumnsToContents();
    summary_->setText(QStringLiteral("%1 件投稿、%2 件失敗、%3 件要確認、%4 件スキップ")
                          .arg(posted)
                          .arg(failed)
                          .arg(unknown)
                          .arg(skipped));
    // Records with an unknown outcome do not switch this on; only failed ones do.
    retry_->setEnabled(failed > 0);
    save_->setEnabled(!result.records.empty());
    UpdateButtons();
}

QString LoopReportDialog::SelectedAddress() const {
    const int row = table_->currentRow();
    // The current cell can outlast the selection, so a current row alone is not enough.
    if (row < 0 || table_->selectedItems().isEmpty()) return {};
    const QTableWidgetItem* item = table_->item(row, Address);
    const QString address = item ? item->text() : QString();
    // Only a web address is handed on: anything else a strange server answered is not opened.
    return IsWebAddress(S(address)) ? address : QString();
}

void LoopReportDialog::UpdateButtons() {
    const bool address = !SelectedAddress().isEmpty();
    open_->setEnabled(address);
    copy_->setEnabled(address);
}

void LoopReportDialog::OpenSelected() {
    const QString address = SelectedAddress();
    // The open button is off without an address, but activating a row gets here regardless; this
    // message answers that case.
    if (address.isEmpty()) {
        ShowMessage(this, QMessageBox::Information, QStringLiteral("この記事のアドレスは分かりません。"));
        return;
    }
    OpenArticle(this, address);
}

void LoopReportDialog::CopySelected() {
    const QString address = SelectedAddress();
    if (!address.isEmpty()) QApplication::clipboard()->setText(address);
}

void LoopReportDialog::Save() {
    QFileDialog dialog(this, QStringLiteral("レポートを保存"));
    dialog.setObjectName("saveReportDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("JSON (*.json)"), QStringLiteral("CSV (*.csv)")});
    // The JSON filter is listed first, so the suffix starts as json and the handler below changes
    // it once another filter is picked.
    dialog.setDefaultSuffix(QStringLiteral("json"));
    // The suffix follows the filter chosen, so the name says the format.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter.contains(QStringLiteral("csv")) ? QStringLiteral("csv")
                                                                       : QStringLiteral("json"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::filesystem::path file = LocalPath(dialog.selectedFiles().first());
    try {
        SaveLoopReport(shown_, file);
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("レポートを保存できませんでした。\n") + Q(e.what()));
        return;
    }
    ShowMessage(this, QMessageBox::Information,
                QStringLiteral("レポートを %1 に保存しました。").arg(Q(file.filename().string())));
}

}  // namespace velkarin::ui
