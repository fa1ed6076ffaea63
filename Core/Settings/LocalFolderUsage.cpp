#include "Core/Settings/LocalFolderUsage.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace {

template <typename T, typename Work> QFuture<T> onThreadPool(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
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
    QFuture<quint64> size
        = onThreadPool<quint64>([path, includeHidden] { return folderSize(path, includeHidden); });
    co_return co_await size;
}

QCoro::Task<bool> clearContents(QString path)
{
    QFuture<bool> cleared = onThreadPool<bool>([path] {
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
    });
    co_return co_await cleared;
}

QString sizeText(quint64 bytes)
{
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

} // namespace LocalFolderUsage
