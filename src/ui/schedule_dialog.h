#pragma once
// ファイル → 予約投稿…: asks when the article is to go public.
#include <QDialog>
#include <cstdint>

class QDateTimeEdit;

namespace velkarin::ui {

class ScheduleDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScheduleDialog(QWidget* parent = nullptr);

    // The chosen time, seconds since 1970 UTC.
    std::int64_t PublishAt() const;

    // OK with a time that is not in the future is refused, naming it; the dialog stays open.
    void accept() override;

private:
    QDateTimeEdit* time_ = nullptr;
};

// Runs the dialog; true with `publishAt` set when the user chose a time.
bool AskScheduleTime(QWidget* parent, std::int64_t& publishAt);

}  // namespace velkarin::ui
