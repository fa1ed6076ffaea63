#include "VorixDateTranscoder.h"

#include "DecodingError.h"
#include "Support/Rfc3339.h"

namespace VorixAPI {

QString VorixDateTranscoder::encode(const QDateTime& date)
{
    return Vorix::Rfc3339::format(date, /*alwaysFraction=*/true);
}

QDateTime VorixDateTranscoder::decode(const QString& text)
{
    if (auto date = parse(text))
        return *date;
    DecodingError error(DecodingError::Kind::dataCorrupted,
        QStringLiteral("Expected ISO-8601 date string (with or without fractional seconds), got: ")
            + text);
    error.setKeepsCodingPath(true);
    throw error;
}

std::optional<QDateTime> VorixDateTranscoder::parse(const QString& text)
{
    // The strict reader takes the fractional form and the whole-second form in one pass.
    return Vorix::Rfc3339::parse(text);
}

} // namespace VorixAPI
