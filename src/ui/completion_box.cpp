/*
 * Composes and shows the message box that closes a posting run. The report becomes plain main
 * text, an escaped rich text of links below it and, when web addresses are known, two extra
 * buttons. A clicked link and the open button both end in the same opening routine, which falls
 * back to a box offering the address for copying.
 */
#include "ui/completion_box.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "driver/post_run.h"
#include "net/url.h"
#include "platform/app_title.h"
#include "ui/qt_text.h"

namespace velkarin::ui {

namespace {

// Keeps the order of the run and drops entries without a web address, so the result can be shorter
// than `published`, or empty.
QStringList Addresses(const std::vector<Published>& published) {
    QStringList out;
    for (const Published& p : published) {
        if (IsWebAddress(p.address)) out << Q(p.address);
    }
    return out;
}

bool IsHttp(const QUrl& url) { return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"); }

}  // namespace

QString CompletionDetails(const std::vector<Published>& published, bool loop) {
    QStringList lines;
    for (std::size_t i = 0; i < published.size(); ++i) {
        const Published& p = published[i];
        // The record's own number, as velkarin-cli prints it: after a resume or skipped records the
        // position in this run is not the record of the list.
        const std::size_t record = p.record > 0 ? static_cast<std::size_t>(p.record - 1) : i;
        // `p.record` counts from 1, while the prefix takes an index from 0: record 5 gives 4. A
        // record of 0 means none was set, and the position in this run stands in.
        const QString prefix = loop ? Q(PublishedPrefix(record)).toHtmlEscaped() : QString();
        const QString atOnce = loop && p.publishedAtOnce ? Q(kPublishedAtOnceNote).toHtmlEscaped() : QString();
        if (IsWebAddress(p.address)) {
            // The address lands in a quoted attribute as well as in the text. Escaping covers the
            // quote character too, so an address cannot end the href early and add markup.
            const QString address = Q(p.address).toHtmlEscaped();
            lines << prefix + QStringLiteral("<a href=\"%1\">%1</a>").arg(address) + atOnce;
        } else if (const std::string what = PublishedText(p); !what.empty()) {
            lines << prefix + Q(what).toHtmlEscaped() + atOnce;
        } else if (loop) {
            // Only a loop gets a line for an article with neither address nor text, so that each
            // record stays accounted for; a single article adds nothing.
            lines << prefix + Q(kAddressUnknown).toHtmlEscaped() + atOnce;
        }
    }
    return lines.join(QStringLiteral("<br>"));
}

void OpenArticle(QWidget* parent, const QString& address) {
    const QUrl url(address);
    // The scheme is tested first, so other addresses never reach the desktop. A refused scheme and
    // a failed open both lead to the box below.
    if (IsHttp(url) && QDesktopServices::openUrl(url)) return;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kShortName),
                    QStringLiteral("ブラウザーで記事を開けませんでした。\n%1").arg(address), QMessageBox::NoButton,
                    parent);
    box.setObjectName("openFailedBox");
    box.setTextFormat(Qt::PlainText);
    QPushButton* copy = box.addButton(QStringLiteral("アドレスをコピー"), QMessageBox::AcceptRole);
    copy->setObjectName("copyAddressButton");
    box.addButton(QMessageBox::Close);
    box.setDefaultButton(copy);
    box.exec();
    if (box.clickedButton() == copy) QApplication::clipboard()->setText(address);
}

void ShowCompletion(QWidget* parent, const CompletionReport& report) {
    // True only when records were skipped and none was published. An empty report with no skips
    // still gets the headline or the usual completion text.
    const bool nothingPosted = report.published.empty() && !report.skipped.isEmpty();
    QString text = nothingPosted ? QStringLiteral("記事は投稿しませんでした（どれも 24 時間以内に投稿済みです）。\n") +
                                       report.skipped.join('\n')
                   : !report.headline.isEmpty() ? report.headline
                                                : Q(kCompletionMessage);
    if (!nothingPosted && !report.skipped.isEmpty()) {
        text += QStringLiteral("\n投稿済みのため飛ばした記事:\n") + report.skipped.join('\n');
    }
    if (!report.warnings.isEmpty()) text += "\n\n" + report.warnings;
    // A source that gave nothing counts only if something was posted: with every article skipped,
    // `materialMissing` alone keeps the information icon.
    const bool warn = !report.warnings.isEmpty() || (report.materialMissing && !nothingPosted);
    QMessageBox box(warn ? QMessageBox::Warning : QMessageBox::Information, QString::fromUtf8(kShortName), text,
                    QMessageBox::Ok, parent);
    box.setObjectName("messageBox");
    // The services' words are quoted in it: never read as markup.
    box.setTextFormat(Qt::PlainText);

    QStringList informative;
    if (const QString details = CompletionDetails(report.published, report.loop); !details.isEmpty())
        informative << details;
    if (!nothingPosted && !report.material.isEmpty()) {
        QStringList material;
        for (const QString& line : report.material) material << line.toHtmlEscaped();
        informative << material.join(QStringLiteral("<br>"));
    }
    if (!informative.isEmpty()) {
        box.setInformativeText(informative.join(QStringLiteral("<br><br>")));
        // Qt creates this label when it is given a non-empty informative text, so the lookup must
        // follow the call above. The box's plain text format would otherwise show the tags
        // literally.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::RichText);
            label->setTextInteractionFlags(Qt::TextBrowserInteraction);
            // Opened here, not by the label, so that only http(s) addresses reach the browser.
            label->setOpenExternalLinks(false);
            // The link handler runs while the box is still open, so a failure box belongs to this
            // one, and following a link does not end the report.
            QObject::connect(label, &QLabel::linkActivated, &box,
                             [&box](const QString& link) { OpenArticle(&box, link); });
        }
    }

    const QStringList addresses = Addresses(report.published);
    QPushButton* open = nullptr;
    QPushButton* copy = nullptr;
    if (!addresses.isEmpty()) {
        open = box.addButton(QStringLiteral("記事を開く"), QMessageBox::ActionRole);
        open->setObjectName("openArticleButton");
        open->setShortcut(QKeySequence(QStringLiteral("Alt+O")));
        copy = box.addButton(QStringLiteral("アドレスをコピー"), QMessageBox::ActionRole);
        copy->setObjectName("copyAddressButton");
        copy->setShortcut(QKeySequence(QStringLiteral("Alt+C")));
    }
    box.setDefaultButton(QMessageBox::Ok);
    // Qt finds no escape button by itself once action buttons stand beside OK; without this, Esc
    // and the close box would do nothing.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // Any button closes a QMessageBox, so the choice is read after exec(). Opening takes the first
    // address only, while copying takes all of them, one a line.
    if (open && box.clickedButton() == open) {
        OpenArticle(parent, addresses.first());
    } else if (copy && box.clickedButton() == copy) {
        QApplication::clipboard()->setText(addresses.join('\n'));
    }
}

}  // namespace velkarin::ui
