/*
 * Renders the articles of a dry run as one HTML page and shows it in a dialog for reading.
 * PreviewHtml writes a table of facts for each article, then its body after two rewrites: local
 * picture sources become file addresses, and players and scripts become shaded boxes. The body
 * goes in as HTML while the texts around it are escaped, so markup in a title shows as typed.
 * ShowArticles hands the finished page to the text browser.
 */
#include "ui/preview_dialog.h"

#include <QApplication>
#include <QPalette>

#include <QDialogButtonBox>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "pictures/picture_file.h"

namespace velkarin::ui {

namespace {

QString Escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// The video an embed plays: the video ID of its address, else its title attribute (YouTube's own
// is only "YouTube video player"), else the address.
QString VideoName(const QString& element) {
    static const QRegularExpression title(QStringLiteral(R"(\btitle\s*=\s*["']([^"']+)["'])"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Searched over the whole element, so an ID in a nested param or embed counts too. An address
    // with /embed/abc123?rel=0 gives abc123, since the question mark ends the run of allowed
    // characters. Unlike the other two patterns, this one minds upper and lower case.
    static const QRegularExpression id(QStringLiteral(R"((?:/embed/|/v/|[?&]v=)([A-Za-z0-9_-]+))"));
    // An iframe or embed names its address in src, an object in data, and a param inside an object
    // in value; the first one found is taken.
    static const QRegularExpression src(QStringLiteral(R"(\b(?:src|data|value)\s*=\s*["']([^"']+)["'])"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (auto m = id.match(element); m.hasMatch()) return QStringLiteral("ID ") + m.captured(1);
    if (auto m = title.match(element); m.hasMatch()) return m.captured(1);
    if (auto m = src.match(element); m.hasMatch()) return m.captured(1);
    return QStringLiteral("名前の分からない動画");
}

QString Placeholder(const QString& text) {
    // The theme's shades, so the box reads in a dark palette as in a light one.
    const QPalette palette = QApplication::palette();
    // The three texts go in through one arg call, which fills the places at once. Chained calls
    // would also fill a %2 that happened to stand in the video's name.
    return QStringLiteral(
               "<table border=\"1\" cellpadding=\"12\" bgcolor=\"%2\"><tr><td><font color=\"%3\">%1</font></td></tr>"
               "</table>")
        .arg(text.toHtmlEscaped(), palette.color(QPalette::AlternateBase).name(), palette.color(QPalette::Text).name());
}

// QTextBrowser shows neither players nor scripts: each is replaced by a box saying what it was.
QString WithPlaceholders(QString html) {
    // The dot must match line breaks as well, since an element's content may run over several
    // lines.
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    // An object is matched up to its closing tag, so an embed nested in it is part of the same
    // match and gives one box, not two. An iframe or object that is never closed is taken to the
    // end of the text.
    static const QRegularExpression players(
        QStringLiteral(
            R"(<iframe\b.*?(?:</iframe\s*>|$)|<object\b.*?(?:</object\s*>|$)|<embed\b[^>]*>(?:\s*</embed\s*>)?)"),
        options);
    static const QRegularExpression scripts(QStringLiteral(R"(<script\b.*?(?:</script\s*>|$))"), options);
    QString out;
    qsizetype last = 0;
    // Built piece by piece because each box carries its own video's name: the text between two
    // matches is copied, the match is replaced, and last moves past it.
    for (auto it = players.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        out += Placeholder(QStringLiteral("動画: ") + VideoName(m.captured(0)) +
                           QStringLiteral("（プレビューでは再生できません）"));
        last = m.capturedEnd();
    }
    // With no player in the body, last is still 0 and this copies the whole text.
    out += html.mid(last);
    // The script box is the same for every match, so a plain replace does. It runs on the text
    // already holding the player boxes.
    out.replace(scripts, Placeholder(QStringLiteral("スクリプト（プレビューでは動きません）")));
    return out;
}

// The article's local pictures as file: addresses, so the preview shows the files themselves
// where the blogs will show their copies.
std::string WithLocalPictures(const std::string& body, const std::filesystem::path& folder) {
    // The two lists grow together, so an address and the source it replaces share an index.
    std::vector<ImgSource> local;
    std::vector<std::string> addresses;
    for (const ImgSource& src : FindImgSources(body)) {
        const std::filesystem::path path = LocalPicturePath(src.value, folder);
        // A source with no local path keeps the address it has in the body.
        if (path.empty()) continue;
        local.push_back(src);
        addresses.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString());
    }
    return WithImgSources(body, local, addresses);
}

}  // namespace

QString PreviewHtml(const std::vector<Article>& articles) {
    QString html = QStringLiteral("<html><body>");
    if (articles.empty()) html += QStringLiteral("<p>投稿する記事はありません。</p>");
    bool first = true;
    for (const Article& a : articles) {
        if (!first) html += QStringLiteral("<hr>");
        first = false;
        // An article whose record number is 0 gets no line about the list.
        if (a.record > 0) html += QStringLiteral("<p><b>wploop.csv の %1 件目</b></p>").arg(a.record);
        html += QStringLiteral("<table cellpadding=\"2\">");
        auto row = [&](const char* caption, const std::string& value) {
            html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                        .arg(QString::fromUtf8(caption), Escaped(value));
        };
        row("ブログの種類", a.kind->displayName);
        row("ブログ", a.args.blogUrl);
        row("タイトル", a.args.articleTitle);
        row("カテゴリー", a.args.category);
        for (const std::string& picture : a.pictures) row("画像", picture);
        html += QStringLiteral("</table><h2>%1</h2>").arg(Escaped(a.args.articleTitle));
        // The pictures are rewritten before the placeholders go in, so the search for img sources
        // sees the article's own text and not the boxes.
        html += QStringLiteral("<div>") +
                WithPlaceholders(QString::fromStdString(WithLocalPictures(a.args.body, a.pictureFolder))) +
                QStringLiteral("</div>");
    }
    return html + QStringLiteral("</body></html>");
}

PreviewDialog::PreviewDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("previewDialog");
    setWindowTitle(QStringLiteral("プレビュー"));
    // Made without a parent; adding it to the dialog's layout below gives it one, and the dialog
    // then deletes it.
    browser_ = new QTextBrowser;
    browser_->setObjectName("previewBrowser");
    // A preview is for reading: links are not followed and nothing is fetched from the net.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role in a button box, so it arrives as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(720, 600);
}

void PreviewDialog::ShowArticles(const std::vector<Article>& articles) { browser_->setHtml(PreviewHtml(articles)); }

}  // namespace velkarin::ui
