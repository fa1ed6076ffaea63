/*
 * Small file helpers that report failure through their return value (0, empty or false), so a test
 * can compare the result directly.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace VorixTest {

mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type and the set-id and sticky bits: 0100644 gives 0644.
    return info.st_mode & 0777;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFilled(const QString& path, qint64 bytes)
{
    // The result is not checked: if the folders cannot be made, the open below fails and gives
    // false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
}

} // namespace VorixTest
