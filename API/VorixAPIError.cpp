/*
 * Builds the two kinds of client error through named factories and renders them as kind plus
 * payload.
 */
#include "VorixAPIError.h"

namespace Vorix {

VorixAPIError::VorixAPIError(Kind kind, const QString& text)
    : VorixError(text)
    , m_kind(kind)
{
}

QString VorixAPIError::kindAndDescription() const
{
    // Anything but invalidServerURL prints as unexpectedAuthResponse, so a new kind needs its own
    // branch here.
    return kindAndPayload(m_kind == Kind::invalidServerURL
            ? QStringLiteral("invalidServerURL")
            : QStringLiteral("unexpectedAuthResponse"),
        text());
}

VorixAPIError VorixAPIError::invalidServerURL(const QString& serverURL)
{
    return VorixAPIError(Kind::invalidServerURL, serverURL);
}

VorixAPIError VorixAPIError::unexpectedAuthResponse(const QString& reason)
{
    return VorixAPIError(Kind::unexpectedAuthResponse, reason);
}

} // namespace Vorix
