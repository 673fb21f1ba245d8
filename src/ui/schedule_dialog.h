#pragma once
// ファイル → 予約投稿…: asks when the article is to go public.
#include <QDialog>
#include <cstdint>

#include "platform/time_text.h"

class QDateTimeEdit;

namespace velkarin::ui {

class ScheduleDialog : public QDialog {
    Q_OBJECT
public:
    // The time offered first, and the time that counts as too soon, are read from `clock`.
    explicit ScheduleDialog(const Clock& clock, QWidget* parent = nullptr);

    // The chosen time, seconds since 1970 UTC.
    std::int64_t PublishAt() const;

    // OK with a time that is not in the future is refused, naming it; the dialog stays open.
    void accept() override;

private:
    const Clock& clock_;
    QDateTimeEdit* time_ = nullptr;
};

// Runs the dialog; true with `publishAt` set when the user chose a time.
bool AskScheduleTime(QWidget* parent, const Clock& clock, std::int64_t& publishAt);

}  // namespace velkarin::ui
