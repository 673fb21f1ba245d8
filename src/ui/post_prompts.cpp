/*
 * Builds the modal boxes asked around a posting run and turns the button clicked into a bool.
 * After exec() the clicked button is compared by pointer, so no result code is read. Titles and
 * server messages are shown as plain text, so markup in them is not interpreted. In each box the
 * default button is the one that posts nothing.
 */
#include "ui/post_prompts.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>

#include "driver/post_history.h"
#include "driver/post_run.h"
#include "platform/app_title.h"
#include "ui/qt_text.h"

namespace velkarin::ui {

namespace {

QString Earlier(const std::string& title, const HistoryEntry& e) {
    return QStringLiteral("「%1」（%2 に投稿）").arg(Q(title), Q(LocalTimeText(e.time)));
}

}  // namespace

bool ConfirmRepost(QWidget* parent, const AppFolder& folder, const WindowValues& w, PostOptions& options) {
    QStringList repeated;
    for (const RecentRepost& r : RecentReposts(folder, w, options.fromRecord)) {
        repeated << (r.record > 0 ? QStringLiteral("%1 件目: ").arg(r.record) : QString()) +
                        Earlier(r.title, r.earlier);
    }
    // Without a recent article there is no question, and the run goes ahead.
    if (repeated.isEmpty()) return true;

    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kShortName),
                    QStringLiteral("次の記事は 24 時間以内に同じブログへ投稿済みです。\n") + repeated.join('\n') +
                        QStringLiteral("\nもう一度投稿しますか？"),
                    QMessageBox::NoButton, parent);
    box.setObjectName("repostQuestion");
    box.setTextFormat(Qt::PlainText);
    QPushButton* again = box.addButton(QStringLiteral("もう一度投稿"), QMessageBox::YesRole);
    again->setObjectName("repostButton");
    again->setShortcut(QKeySequence(QStringLiteral("Alt+P")));
    QPushButton* skip = nullptr;
    // Skipping is offered only with Check4 on. Otherwise skip stays null, which the test after
    // exec() has to allow for.
    if (w.Check4) {
        skip = box.addButton(QStringLiteral("投稿済みを飛ばす"), QMessageBox::NoRole);
        skip->setObjectName("skipPostedButton");
        skip->setShortcut(QKeySequence(QStringLiteral("Alt+S")));
    }
    QPushButton* cancel = box.addButton(QStringLiteral("投稿しない"), QMessageBox::RejectRole);
    cancel->setObjectName("dontPostButton");
    box.setDefaultButton(cancel);
    // Escape and closing the box count as 「投稿しない」, so neither of them posts.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == again) return true;
    if (skip && box.clickedButton() == skip) {
        options.skipPosted = true;
        return true;
    }
    return false;
}

bool AskResume(QWidget* parent, const QString& message, int record, bool cancelled) {
    QMessageBox box(cancelled ? QMessageBox::Information : QMessageBox::Critical, QString::fromUtf8(kShortName),
                    message, QMessageBox::Ok, parent);
    box.setObjectName("messageBox");
    // The message quotes the server that stopped the run.
    box.setTextFormat(Qt::PlainText);
    QPushButton* resume = box.addButton(QStringLiteral("続きから再開"), QMessageBox::AcceptRole);
    resume->setObjectName("resumeButton");
    resume->setShortcut(QKeySequence(QStringLiteral("Alt+R")));
    // record is only shown here; the caller starts the new run from that number itself.
    resume->setToolTip(QStringLiteral("%1 件目から、同じ素材でもう一度投稿します").arg(record));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == resume;
}

bool AskRetry(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kShortName), message, QMessageBox::Ok, parent);
    box.setObjectName("messageBox");
    box.setTextFormat(Qt::PlainText);
    QPushButton* retry = box.addButton(QStringLiteral("再試行"), QMessageBox::AcceptRole);
    retry->setObjectName("retryButton");
    retry->setShortcut(QKeySequence(QStringLiteral("Alt+R")));
    retry->setToolTip(QStringLiteral("集めた素材のまま、もう一度投稿します（素材は集め直しません）"));
    // With OK as the default, Enter pressed out of habit does not post again.
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == retry;
}

}  // namespace velkarin::ui
