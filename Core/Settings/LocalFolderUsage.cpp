#include "Core/Settings/LocalFolderUsage.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocaleFormat.h"
#include "Support/BackgroundWork.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>

#include <iterator>

namespace {

bool removeContents(const QString& path)
{
    bool complete = true;
    const QDir folder(path);
    const auto entries = folder.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // A link is removed as itself; QDir::removeRecursively would not follow it either,
        // but a link to a folder must not be treated as a folder here.
        const bool removed = entry.isDir() && !entry.isSymLink()
            ? QDir(entry.absoluteFilePath()).removeRecursively()
            : QFile::remove(entry.absoluteFilePath());
        complete = complete && removed;
    }
    return complete;
}

} // namespace

namespace LocalFolderUsage {

quint64 folderSize(const QString& path, bool includeHidden)
{
    quint64 total = 0;
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    // Without QDir::Hidden the iterator neither lists nor enters hidden entries.
    if (includeHidden)
        filters |= QDir::Hidden;
    QDirIterator it(path, filters, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        total += static_cast<quint64>(qMax<qint64>(0, info.size()));
    }
    return total;
}

QCoro::Task<quint64> measure(QString path, bool includeHidden)
{
    // The future is a named local: GCC 12 can destroy a temporary inside a co_await expression
    // twice (here the closure holding the path).
    QFuture<quint64> size = Vorix::runInBackground<quint64>(
        [path, includeHidden] { return folderSize(path, includeHidden); });
    co_return co_await size;
}

QCoro::Task<bool> clearContents(QString path)
{
    QFuture<bool> cleared = Vorix::runInBackground<bool>([path] { return removeContents(path); });
    co_return co_await cleared;
}

std::optional<QString> clearableCacheFolder(const QString& folder, const QString& userCaches)
{
    if (folder.isEmpty() || userCaches.isEmpty() || QDir::isRelativePath(folder)
        || QDir::isRelativePath(userCaches))
        return std::nullopt;
    // Judged by name first: a bundle identifier such as "../Documents" must not lead out.
    const QString root = QDir::cleanPath(userCaches);
    const QString target = QDir::cleanPath(folder);
    const QString rootPrefix = root.endsWith(u'/') ? root : root + u'/';
    if (!target.startsWith(rootPrefix) || target.size() == rootPrefix.size())
        return std::nullopt;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return std::nullopt;

    // Every step below the user's cache folder must be a real folder, never a link: emptying
    // through a link would empty whatever it points at.
    const QStringList steps = target.mid(rootPrefix.size()).split(u'/');
    QString path = rootPrefix.chopped(1);
    for (const QString& step : steps) {
        path += u'/' + step;
        const QFileInfo info(path);
        if (info.isSymLink())
            return std::nullopt;
        if (!info.exists())
            return target;
        if (!info.isDir())
            return std::nullopt;
    }
    const QString canonical = QFileInfo(target).canonicalFilePath();
    const QString canonicalPrefix
        = canonicalRoot.endsWith(u'/') ? canonicalRoot : canonicalRoot + u'/';
    if (!canonical.startsWith(canonicalPrefix) || canonical.size() == canonicalPrefix.size())
        return std::nullopt;
    return canonical;
}

QCoro::Task<CacheClearing> clearCacheFolder(QString folder, QString userCaches)
{
    QFuture<CacheClearing> cleared = Vorix::runInBackground<CacheClearing>([folder, userCaches] {
        const std::optional<QString> checked = clearableCacheFolder(folder, userCaches);
        if (!checked)
            return CacheClearing::refused;
        return removeContents(*checked) ? CacheClearing::cleared : CacheClearing::incomplete;
    });
    co_return co_await cleared;
}

QString sizeText(quint64 bytes)
{
    using VorixL10n::Key;
    // Written from the texts' own tables like every other text the user reads, not with the unit
    // names Qt's formatter brings along, which the tables do not govern. Decimal units with one
    // decimal, as Qt writes them in English.
    const QLocale locale = VorixLocaleFormat::locale();
    if (bytes < 1000) {
        return VorixL10n::text(bytes == 1 ? Key::sizeByte : Key::sizeBytes,
            { { u"count", locale.toString(qulonglong(bytes)) } });
    }
    static constexpr Key units[] = { Key::sizeKilobytes, Key::sizeMegabytes, Key::sizeGigabytes,
        Key::sizeTerabytes, Key::sizePetabytes, Key::sizeExabytes };
    double value = double(bytes) / 1000;
    std::size_t unit = 0;
    // 999,960 bytes read 1.0 MB, not 1000.0 kB.
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    return VorixL10n::text(units[unit], { { u"value", locale.toString(value, 'f', 1) } });
}

} // namespace LocalFolderUsage
