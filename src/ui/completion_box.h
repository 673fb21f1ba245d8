#pragma once
// The message that ends a posting run, with what the run learned of each article and what the
// article got from each source.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "platform/published.h"

namespace velkarin::ui {

// What a finished posting run has to say.
struct CompletionReport {
    std::vector<Published> published;
    bool loop = false;
    // The run's warnings (a post log not kept); may be empty.
    QString warnings;
    // The material summary, one source a line ("楽天 2 件", "Amazon なし（…）").
    QStringList material;
    // A ticked source (amazon, 楽天) gave the article nothing.
    bool materialMissing = false;
    // Records (or the single article) passed over as just posted, one line each.
    QStringList skipped;
    // Replaces "投稿が完了しました！" for a draft or a scheduled post ("下書きとして保存しました"), and
    // for a loop that went on past failed records (its summary line).
    QString headline;
};

// "投稿が完了しました！" as the box's text (or, when every article was skipped, that no article was
// posted and which); below it each article's address as a link that opens in the user's browser,
// or the post ID the blog gave, a loop's lines carrying each record's own number; then the
// material, one source a line. Warnings of the run, or a ticked source that gave nothing, show the
// warning icon. Beside OK (the default, so Enter never opens a link), 記事を開く and アドレスをコピー
// when an address is known. Modal; returns when the user closes it.
void ShowCompletion(QWidget* parent, const CompletionReport& report);

// The rich text of the article lines below the message (empty when there is nothing to show).
QString CompletionDetails(const std::vector<Published>& published, bool loop);

// Opens `address` in the desktop's browser; when none can, says so and offers to copy it.
void OpenArticle(QWidget* parent, const QString& address);

}  // namespace velkarin::ui
