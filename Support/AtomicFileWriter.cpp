#include "AtomicFileWriter.h"

#include "VorixError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorix::AtomicFileWriter {

namespace {

[[noreturn]] void fail(const QString &path, const char *what, int error)
{
    throw VorixError(QStringLiteral("cannot write %1: %2 (%3)")
                         .arg(path, QLatin1String(what), QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

void write(const QString &path, const QByteArray &data)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    // mkstemp creates the file 0600 and exclusively, so nobody else can open it in between.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail(path, "create", errno);

    const auto abandon = [&](const char *what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        fail(path, what, error);
    };

    if (::fchmod(fd, 0600) != 0)
        abandon("set permissions");
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon("write");
        }
        written += n;
    }
    if (::fsync(fd) != 0)
        abandon("flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(path, "close", error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(path, "rename", error);
    }
    // The rename is on disk only once its folder is: flushed too, so a crash right after never
    // brings back the old file. Whatever happens here, the file is whole (old or new).
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

} // namespace Vorix::AtomicFileWriter
