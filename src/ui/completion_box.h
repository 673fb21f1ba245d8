#pragma once
// The message that ends a successful posting run, with what the run learned of each article.
#include <QWidget>
#include <vector>

#include "platform/published.h"

namespace velkarin::ui {

// "投稿が完了しました！" as the box's text; below it each article's address as a link that opens
// in the user's browser (QDesktopServices), or the post ID the blog gave. A loop run lists its
// records in order. Warnings of the run (may be empty) follow the message, with the warning icon.
// Modal; returns when the user closes it. `headline` replaces the message for a draft or a
// scheduled post ("下書きとして保存しました").
void ShowCompletion(QWidget* parent, const std::vector<Published>& published, bool loop, const QString& warnings,
                    const QString& headline = {});

// The rich text of the lines below the message (empty when there is nothing to show).
QString CompletionDetails(const std::vector<Published>& published, bool loop);

}  // namespace velkarin::ui
