/*
 * Lists past posts in a table, opens a post's address on the desktop and reports which rows are to
 * be updated or deleted. Reload fills rows_ and the table in the same order, so table row r always
 * stands for rows_[r]; OpenRow and ChosenRowIds depend on that, and sorting the table alone would
 * break it. The dialog changes no blog itself: it emits the chosen entries' ids and leaves the
 * work to whoever is connected.
 */
#include "ui/history_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "driver/blog_kind.h"
#include "net/url.h"
#include "ui/app_setup.h"
#include "ui/qt_text.h"

namespace velkarin::ui {

// Nothing is read here, so the table stays empty until Reload is called.
HistoryDialog::HistoryDialog(std::filesystem::path historyFile, QWidget* parent)
    : QDialog(parent), file_(std::move(historyFile)) {
    setObjectName("historyDialog");
    setWindowTitle(QStringLiteral("投稿履歴"));
    // The seven columns must agree with the header labels and with the cells array in Reload,
    // where index 6 is the error text.
    table_ = new QTableWidget(0, 7);
    table_->setObjectName("historyTable");
    table_->setHorizontalHeaderLabels({QStringLiteral("日時"), QStringLiteral("結果"), QStringLiteral("ブログの種類"),
                                       QStringLiteral("ブログ"), QStringLiteral("タイトル"),
                                       QStringLiteral("記事のアドレス / ID"), QStringLiteral("エラー")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ctrl and Shift can pick several rows, which 更新 and 削除 take together; 開く uses the current row
    // alone.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenRow(row); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* open = buttons->addButton(QStringLiteral("開く"), QDialogButtonBox::ActionRole);
    open->setObjectName("openButton");
    // With no current row currentRow() is -1, which OpenRow ignores.
    connect(open, &QPushButton::clicked, this, [this] { OpenRow(table_->currentRow()); });
    // 更新 sends the main window's article to the posts of the chosen rows; the list itself is read
    // again with 再読み込み.
    update_ = buttons->addButton(QStringLiteral("更新"), QDialogButtonBox::ActionRole);
    update_->setObjectName("updateButton");
    connect(update_, &QPushButton::clicked, this, [this] {
        const auto ids = ChosenRowIds();
        // An empty list needs no message here, as ChosenRowIds has already shown one.
        if (!ids.empty()) emit updateRequested(ids);
    });
    delete_ = buttons->addButton(QStringLiteral("削除"), QDialogButtonBox::ActionRole);
    delete_->setObjectName("deleteButton");
    connect(delete_, &QPushButton::clicked, this, [this] {
        const auto ids = ChosenRowIds();
        if (!ids.empty()) emit deleteRequested(ids);
    });
    QPushButton* reload = buttons->addButton(QStringLiteral("再読み込み"), QDialogButtonBox::ActionRole);
    reload->setObjectName("reloadButton");
    connect(reload, &QPushButton::clicked, this, &HistoryDialog::Reload);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    // The table and the button box were made without a parent; the layout passes them to the
    // dialog, which deletes them with itself.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    ShowLabelsAsPlainText(this);
    resize(900, 420);
}

void HistoryDialog::Reload() {
    // Both sides are emptied before the read, so that a failure leaves an empty list and not old
    // rows beside a changed rows_.
    rows_.clear();
    table_->setRowCount(0);
    try {
        // If OpenForReading gives no history, rows_ stays empty and the table shows no rows,
        // without a message.
        if (auto history = PostHistory::OpenForReading(file_)) rows_ = history->Newest();
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("投稿履歴を読み込めませんでした。\n") + Q(e.what()));
        return;
    }
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const HistoryEntry& e = rows_[static_cast<std::size_t>(r)];
        // The address is preferred, then the post ID, else the cell starts blank. An entry with
        // post ID 57, no address and a scheduled time reads "ID 57（公開予定 …）".
        QString article = !e.address.empty()  ? Q(e.address)
                          : !e.postId.empty() ? QStringLiteral("ID ") + Q(e.postId)
                                              : QString();
        if (e.scheduledTime > 0) article += QStringLiteral("（公開予定 %1）").arg(Q(LocalTimeText(e.scheduledTime)));
        const QString cells[] = {Q(LocalTimeText(e.time)),
                                 Q(OutcomeText(e.outcome)),
                                 Q(BlogKindDisplayName(e.blogKind)),
                                 Q(e.blogUrl),
                                 Q(e.title),
                                 article,
                                 Q(e.error).simplified()};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The error cell is folded onto one line by simplified(), so its tooltip carries the
            // full text with its line breaks.
            item->setToolTip(PlainToolTip(c == 6 ? Q(e.error) : cells[c]));
            table_->setItem(r, c, item);
        }
    }
    table_->resizeColumnsToContents();
}

// Only the two buttons that change articles are switched; opening and reloading stay available.
void HistoryDialog::SetChangesEnabled(bool enabled) {
    update_->setEnabled(enabled);
    delete_->setEnabled(enabled);
}

// Maps the selected table rows to the ids of their history entries. With nothing chosen it tells
// the user and returns an empty list, which callers take as the sign to stop.
std::vector<std::int64_t> HistoryDialog::ChosenRowIds() const {
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        if (index.row() >= 0 && index.row() < static_cast<int>(rows_.size())) {
            ids.push_back(rows_[static_cast<std::size_t>(index.row())].id);
        }
    }
    if (ids.empty()) {
        ShowMessage(const_cast<HistoryDialog*>(this), QMessageBox::Information,
                    QStringLiteral("記事の行を選んでください。"));
    }
    return ids;
}

void HistoryDialog::OpenRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    // Only a web address is handed to the desktop: anything else in the column (a file: or a
    // javascript: text from a strange server) is not opened.
    const std::string& address = rows_[static_cast<std::size_t>(row)].address;
    // StrictMode makes a malformed address invalid instead of repairing it. An entry without an
    // address, known only by its ID, also ends in the message below.
    const QUrl url(Q(address), QUrl::StrictMode);
    if (!IsWebAddress(address) || !url.isValid()) {
        ShowMessage(this, QMessageBox::Information, QStringLiteral("この記事のアドレスは分かりません。"));
        return;
    }
    QDesktopServices::openUrl(url);
}

}  // namespace velkarin::ui
