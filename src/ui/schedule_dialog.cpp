/*
 * Asks for a publishing time and refuses one that ScheduleTimeProblem objects to. AskScheduleTime
 * runs the dialog modally; OK leads to the accept override, which checks the chosen time against
 * the clock and closes the dialog only if there is no problem. Times are edited as local time and
 * handed out as seconds since 1970 UTC.
 */
#include "ui/schedule_dialog.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/app_setup.h"
#include "ui/qt_text.h"

namespace velkarin::ui {

namespace {
// A new schedule starts an hour ahead, on the minute: a time the user only has to nudge.
constexpr int kDefaultLeadSeconds = 60 * 60;
}  // namespace

// The clock is kept by reference and read again on OK, so it must outlive the dialog.
ScheduleDialog::ScheduleDialog(const Clock& clock, QWidget* parent) : QDialog(parent), clock_(clock) {
    setObjectName("scheduleDialog");
    setWindowTitle(QStringLiteral("予約投稿"));
    auto* label = new QLabel(QStringLiteral("公開する日時（この機械の時刻）:"));
    time_ = new QDateTimeEdit;
    time_->setObjectName("scheduleTime");
    time_->setCalendarPopup(true);
    time_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    QDateTime start = QDateTime::fromSecsSinceEpoch(clock_.Now() + kDefaultLeadSeconds);
    // Drops the seconds, which the display format does not show: opened at 14:23:45, the dialog
    // offers 15:23:00.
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
    const std::string shown = S(time_->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // The clock is read anew here, since a time that was ahead when the dialog opened may have
    // passed while it stood open.
    if (const std::string problem = ScheduleTimeProblem(PublishAt(), clock_.Now(), shown); !problem.empty()) {
        ShowMessage(this, QMessageBox::Warning, Q(problem));
        return;
    }
    QDialog::accept();
}

bool AskScheduleTime(QWidget* parent, const Clock& clock, std::int64_t& publishAt) {
    ScheduleDialog dialog(clock, parent);
    // On cancel publishAt keeps the value the caller gave it.
    if (dialog.exec() != QDialog::Accepted) return false;
    publishAt = dialog.PublishAt();
    return true;
}

}  // namespace velkarin::ui
