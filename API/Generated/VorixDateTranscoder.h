#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace VorixAPI {

// The one date coder of the wire types. Writes UTC with exactly three fractional digits and "Z";
// reads an internet date-time with or without a fraction and with "Z" or a "±hh:mm" offset, and
// nothing looser (no missing zone, no date alone, no space for "T").
class VorixDateTranscoder
{
public:
    // Never fails for a valid timestamp.
    static QString encode(const QDateTime& date);
    // Throws DecodingError (data corrupted, empty coding path) naming the text.
    static QDateTime decode(const QString& text);
    // The same two attempts, without failing: absent when neither reads the text.
    static std::optional<QDateTime> parse(const QString& text);
};

} // namespace VorixAPI
