#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <algorithm>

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

// Long inputs from short ones, so that a fuzzer reaches what only a long input reaches (a cap,
// a deep nesting, a long line, a page of many rows) without growing its input byte by byte, which
// libFuzzer does slowly and only up to -max_len. The byte 0xFF (never part of UTF-8 text, so no
// seed holds it) followed by a count byte n and a length byte k stands for the k bytes after
// them, taken as they are, repeated (n + 1) * (n + 1) times (up to 65,536). Every other byte
// stands for itself (a 0xFF too near the end to start a repeat as well); a unit cut short by the
// end of the input is repeated as far as it goes. The result stops at `limit` bytes.
inline QByteArray expanded(const uint8_t* data, size_t size, qsizetype limit)
{
    QByteArray out;
    size_t at = 0;
    while (at < size && out.size() < limit) {
        if (data[at] != 0xff || at + 2 >= size) {
            out.append(char(data[at++]));
            continue;
        }
        const qsizetype times = (qsizetype(data[at + 1]) + 1) * (qsizetype(data[at + 1]) + 1);
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const QByteArray unit(reinterpret_cast<const char*>(data + at + 3), qsizetype(length));
        for (qsizetype i = 0; i < times && !unit.isEmpty() && out.size() < limit; ++i)
            out.append(unit);
        at += 3 + length;
    }
    return out.left(limit);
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
