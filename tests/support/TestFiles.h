#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace VorixTest {

// The permission bits (owner, group, others) of a file or folder; 0 when it is missing.
mode_t modeOf(const QString& path);
// The whole content of a file; empty when it cannot be read.
QByteArray contentOf(const QString& path);
// Writes `bytes` bytes to a new file, making its folders; whether it was written.
bool writeFilled(const QString& path, qint64 bytes);

} // namespace VorixTest
