/*
 * Derives a byte allowance for tests from the kernel's TCP buffer limits plus a fixed margin of 12
 * MiB.
 */
#include "AnswerOverrun.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace VorixTest {

namespace {

constexpr qint64 overrunMebibyte = 1024 * 1024;

} // namespace

qint64 socketBufferMaxima()
{
    qint64 total = 0;
    for (const char* path : { "/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem" }) {
        QFile file(QString::fromLatin1(path));
        const QList<QByteArray> fields = file.open(QIODevice::ReadOnly)
            ? file.readAll().simplified().split(' ')
            : QList<QByteArray>();
        // Each file holds minimum, default and maximum: 4096 131072 6291456 adds 6291456. An
        // unopened file gives no fields.
        total += fields.size() == 3 ? fields[2].toLongLong() : 16 * overrunMebibyte;
    }
    return total;
}

qint64 answerOverrun() { return socketBufferMaxima() + 12 * overrunMebibyte; }

} // namespace VorixTest
