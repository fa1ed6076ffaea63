#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets (FuzzSupport.cpp also silences Qt logging): a fixed clock, and
// property checks that end the run the way libFuzzer records a crash (abort), with the broken
// property and the values printed.
namespace VorixFuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// "Now" for records without a time, so two decodings of one input compare equal.
inline QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
}

[[noreturn]] inline void fail(const char* property, const QString& detail)
{
    std::fprintf(stderr, "\n*** property violated: %s\n%s\n", property, qUtf8Printable(detail));
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char* property, const QString& detail = QString())
{
    if (!holds)
        fail(property, detail);
}

} // namespace VorixFuzz
