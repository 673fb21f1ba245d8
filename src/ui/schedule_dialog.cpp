#include "ui/schedule_dialog.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/app_setup.h"

namespace velkarin::ui {

namespace {
// A new schedule starts an hour ahead, on the minute: a time the user only has to nudge.
constexpr int kDefaultLeadSeconds = 60 * 60;
}  // namespace

ScheduleDialog::ScheduleDialog(const Clock& clock, QWidget* parent) : QDialog(parent), clock_(clock) {
    setObjectName("scheduleDialog");
    setWindowTitle(QStringLiteral("予約投稿"));
    auto* label = new QLabel(QStringLiteral("公開する日時（この機械の時刻）:"));
    time_ = new QDateTimeEdit;
    time_->setObjectName("scheduleTime");
    time_->setCalendarPopup(true);
    time_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    QDateTime start = QDateTime::fromSecsSinceEpoch(clock_.Now() + kDefaultLeadSeconds);
    start.setTime(QTime(start.time().hour(), start.time().minute()));
    time_->setDateTime(start);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ScheduleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(time_);
    layout->addWidget(buttons);
    ShowLabelsAsPlainText(this);
}

std::int64_t ScheduleDialog::PublishAt() const { return time_->dateTime().toSecsSinceEpoch(); }

void ScheduleDialog::accept() {
    if (PublishAt() <= clock_.Now()) {
        ShowMessage(this, QMessageBox::Warning,
                    QStringLiteral("予約投稿の日時「%1」は過去の時刻です。これから先の日時を指定してください。")
                        .arg(time_->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        return;
    }
    QDialog::accept();
}

bool AskScheduleTime(QWidget* parent, const Clock& clock, std::int64_t& publishAt) {
    ScheduleDialog dialog(clock, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    publishAt = dialog.PublishAt();
    return true;
}

}  // namespace velkarin::ui
