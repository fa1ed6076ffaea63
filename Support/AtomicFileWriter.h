#pragma once

#include <QByteArray>
#include <QString>

namespace Vorix::AtomicFileWriter {

// Writes `data` to `path` whole or not at all: a temporary file beside the target, created with
// mode 0600 before the first byte is written, flushed to disk, then renamed over the target.
// A reader never sees a partial file and the content is never readable by others, even briefly.
// Throws VorixError on failure, leaving the previous file in place and no temporary behind.
void write(const QString &path, const QByteArray &data);

} // namespace Vorix::AtomicFileWriter
