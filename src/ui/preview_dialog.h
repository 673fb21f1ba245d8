#pragma once
// ファイル → プレビュー: the articles of a dry run shown as they would be posted, rendered.
#include <QDialog>
#include <QString>
#include <vector>

#include "driver/post_options.h"

class QTextBrowser;

namespace velkarin::ui {

// The articles as one HTML page for QTextBrowser: for each, its blog kind, blog, title and
// category, then the body. What QTextBrowser cannot show (a video player in an iframe, object or
// embed element, a script) becomes a placeholder naming the video or what was left out.
QString PreviewHtml(const std::vector<Article>& articles);

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreviewDialog(QWidget* parent = nullptr);
    void ShowArticles(const std::vector<Article>& articles);

private:
    QTextBrowser* browser_ = nullptr;
};

}  // namespace velkarin::ui
