#include "MarkdownLinks.h"

#include <QMimeData>
#include <QString>
#include <QUrl>

namespace VorixMarkdown {

bool isOpenableLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool isOpenableLink(const QString& link) { return isOpenableLink(QUrl(link, QUrl::StrictMode)); }

QMimeData* codeClipboardData(const QString& code)
{
    auto* data = new QMimeData;
    data->setText(code);
    data->setHtml(
        QStringLiteral("<pre><code>") + code.toHtmlEscaped() + QStringLiteral("</code></pre>"));
    return data;
}

} // namespace VorixMarkdown
