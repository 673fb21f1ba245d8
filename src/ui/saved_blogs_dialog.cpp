/*
 * Lists the saved blog records in a table and lets the user pick one to load. The constructor
 * keeps the records and fills one table row from each, in the same order, so a row number is also
 * an index into the records. Chosen relies on that to turn the current row back into a record
 * after the dialog is accepted.
 */
#include "ui/saved_blogs_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/app_title.h"
#include "ui/app_setup.h"

namespace velkarin::ui {

// The records are moved into the member, so the code below reads records_ and not the emptied
// parameter.
SavedBlogsDialog::SavedBlogsDialog(std::vector<SettingsRecord> records, QWidget* parent)
    : QDialog(parent), records_(std::move(records)) {
    setObjectName("savedBlogsDialog");
    setWindowTitle(QStringLiteral("保存したブログ - ") + QString::fromUtf8(kShortName));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("読み込むブログを選んでください(&B):"));
    layout->addWidget(caption);

    // Sorting stays off, as it is by default: if the rows could be reordered, a row number would
    // no longer name its record.
    table_ = new QTableWidget(static_cast<int>(records_.size()), 3, this);
    table_->setObjectName("savedBlogsTable");
    table_->setHorizontalHeaderLabels({QStringLiteral("ブログタイトル"), QStringLiteral("URL"), QStringLiteral("ID")});
    table_->setAccessibleName(QStringLiteral("保存したブログ"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < static_cast<int>(records_.size()); ++row) {
        const SettingsRecord& r = records_[static_cast<std::size_t>(row)];
        // The password stays in the file: a list on the screen is read over the shoulder.
        const QString cells[] = {QString::fromStdString(r.blogTitle), QString::fromStdString(r.blogUrl),
                                 QString::fromStdString(r.loginId)};
        // The table takes ownership of the items it is given.
        for (int column = 0; column < 3; ++column) table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table_->resizeColumnsToContents();
    // Makes the &B shortcut in the caption move the keyboard to the table; it needs the table to
    // exist already.
    caption->setBuddy(table_);
    layout->addWidget(table_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("読み込む"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName("loadBlogButton");
    // With no records there is nothing to load, and Chosen would have no record to return.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!records_.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click on a row does the same as the load button.
    connect(table_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);

    // The last record is what 設定読込み would leave in the window.
    if (!records_.empty()) table_->selectRow(static_cast<int>(records_.size()) - 1);
    table_->setFocus();
    ShowLabelsAsPlainText(this);
    resize(640, 360);
}

// The reference points into the dialog's own list, so it must be used or copied before the dialog
// goes. At least one record is required, because the fallback takes the last element.
const SettingsRecord& SavedBlogsDialog::Chosen() const {
    const int row = table_->currentRow();
    // The current row is -1 when the table has none, and that case falls through to the last
    // record.
    if (row >= 0 && row < static_cast<int>(records_.size())) return records_[static_cast<std::size_t>(row)];
    return records_.back();
}

}  // namespace velkarin::ui
