#include "ui/completion_box.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

#include "driver/post_run.h"
#include "platform/app_title.h"

namespace velkarin::ui {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QString CompletionDetails(const std::vector<Published>& published, bool loop) {
    QStringList lines;
    for (std::size_t i = 0; i < published.size(); ++i) {
        const Published& p = published[i];
        const QString prefix = loop ? Q(PublishedPrefix(i)).toHtmlEscaped() : QString();
        if (IsWebAddress(p.address)) {
            const QString address = Q(p.address).toHtmlEscaped();
            lines << prefix + QStringLiteral("<a href=\"%1\">%1</a>").arg(address);
        } else if (const std::string what = PublishedText(p); !what.empty()) {
            lines << prefix + Q(what).toHtmlEscaped();
        } else if (loop) {
            lines << prefix + Q(kAddressUnknown).toHtmlEscaped();
        }
    }
    return lines.join(QStringLiteral("<br>"));
}

void ShowCompletion(QWidget* parent, const std::vector<Published>& published, bool loop, const QString& warnings,
                    const QString& headline) {
    QMessageBox box(
        warnings.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, Q(kApplicationTitle),
        (headline.isEmpty() ? Q(kCompletionMessage) : headline) + (warnings.isEmpty() ? QString() : "\n\n" + warnings),
        QMessageBox::Ok, parent);
    box.setObjectName("messageBox");
    box.setDefaultButton(QMessageBox::Ok);
    const QString details = CompletionDetails(published, loop);
    if (!details.isEmpty()) {
        box.setInformativeText(details);
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::RichText);
            label->setTextInteractionFlags(Qt::TextBrowserInteraction);
            // Opened here, not by the label, so that only http(s) addresses reach the browser.
            label->setOpenExternalLinks(false);
            QObject::connect(label, &QLabel::linkActivated, &box, [](const QString& link) {
                const QUrl url(link);
                if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
                    QDesktopServices::openUrl(url);
                }
            });
        }
    }
    box.exec();
}

}  // namespace velkarin::ui
