#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace VorixTest {

// A source file of the project: its path from the source folder, and its text.
struct ProjectSource
{
    QString path;
    QString text;
};

// Every file matching `patterns` (by default headers and sources) below the project's `folders`
// ("VorixUI", "tests"), read off the source tree the tests were built from.
QList<ProjectSource> projectSources(const QStringList& folders,
    const QStringList& patterns = { QStringLiteral("*.h"), QStringLiteral("*.cpp") });

} // namespace VorixTest
