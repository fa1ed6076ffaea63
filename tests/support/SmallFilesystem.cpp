/*
 * Gives a test a tmpfs that lives as long as the object and uses two files in it to take up room
 * and hand it back. Check mounted() before fill(): after a failed mount, path() is still an
 * ordinary folder on the host's disk, which the filler would consume.
 */
#include "SmallFilesystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace VorixTest {

namespace {

const QString fillerName = QStringLiteral("/.filler");
const QString spareName = QStringLiteral("/.spare");

// Appends to `path` until the filesystem refuses, in ever smaller pieces down to one byte.
void writeUntilFull(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    const QByteArray block(64 * 1024, 'x');
    // A short write keeps its bytes and ends that size: if 65536 stores only 40960, the loop goes
    // on with 32768.
    for (qsizetype piece = block.size(); piece > 0; piece /= 2) {
        while (::write(fd, block.constData(), size_t(piece)) == piece) { }
    }
    ::close(fd);
}

} // namespace

SmallFilesystem::SmallFilesystem()
{
    const QByteArray target = QFile::encodeName(m_folder.path());
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
            "size=512k,mode=0700")
        == 0) {
        m_mounted = true;
    } else {
        m_whyNot = QString::fromLocal8Bit(std::strerror(errno));
    }
}

SmallFilesystem::~SmallFilesystem()
{
    // Runs before m_folder is destroyed, so the folder is no longer a mount point when
    // QTemporaryDir removes it.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

void SmallFilesystem::fill(qint64 spare)
{
    // The spare goes first, and is flushed as the block closes it, because the filler leaves no
    // room.
    if (spare > 0) {
        QFile file(path() + spareName);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(spare, 's'));
    }
    writeUntilFull(path() + fillerName);
}

void SmallFilesystem::freeSpare() { QFile::remove(path() + spareName); }

void SmallFilesystem::empty()
{
    QFile::remove(path() + fillerName);
    freeSpare();
}

} // namespace VorixTest
