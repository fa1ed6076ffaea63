/*
 * Walks the given folders of the source tree recursively and reads the matching files into memory
 * as UTF-8, skipping those that do not open.
 */
#include "ProjectSources.h"

#include <QDirIterator>
#include <QFile>

namespace VorixTest {

QList<ProjectSource> projectSources(const QStringList& folders, const QStringList& patterns)
{
    // The slash counts in root.size(), so mid() leaves "tests/a.cpp" without a leading slash.
    const QString root = QStringLiteral(VORIX_SOURCE_DIR "/");
    QList<ProjectSource> sources;
    for (const QString& folder : folders) {
        QDirIterator files(root + folder, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                sources.append(
                    { file.fileName().mid(root.size()), QString::fromUtf8(file.readAll()) });
        }
    }
    return sources;
}

} // namespace VorixTest
