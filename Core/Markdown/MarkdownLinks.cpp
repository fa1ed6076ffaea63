#include "MarkdownLinks.h"

#include <QMimeData>
#include <QString>
#include <QStringList>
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

QUrl linkToOpen(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return url;
    // A mail address has no fragment, and a mail program may read what follows a '#' as more of
    // the query ("?subject=a#&attach=/etc/passwd"): it goes.
    QUrl result = url;
    result.setFragment(QString());
    if (!url.hasQuery())
        return result;
    // The query is taken apart as written, so an item's encoded value goes on unchanged.
    QStringList kept;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const QString name = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8()).toLower();
        if (name == QLatin1String("subject") || name == QLatin1String("body")
            || name == QLatin1String("cc") || name == QLatin1String("bcc"))
            kept.append(item);
    }
    if (kept.isEmpty())
        result.setQuery(QString());
    else
        result.setQuery(kept.join(u'&'), QUrl::StrictMode);
    return result;
}

QMimeData* codeClipboardData(const QString& code)
{
    auto* data = new QMimeData;
    data->setText(code);
    data->setHtml(
        QStringLiteral("<pre><code>") + code.toHtmlEscaped() + QStringLiteral("</code></pre>"));
    return data;
}

} // namespace VorixMarkdown
