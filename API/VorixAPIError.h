#pragma once

#include "Support/VorixError.h"

namespace Vorix {

// The hand-written backend client's own failure: a server URL that is not usable, or a backend
// answer the client cannot use. Its description is its payload text ("HTTP 500 <body>", the
// rejected URL); whoever shows it to the user decides how to render it.
class VorixAPIError : public VorixError
{
public:
    enum class Kind { invalidServerURL, unexpectedAuthResponse };

    static VorixAPIError invalidServerURL(const QString& serverURL);
    static VorixAPIError unexpectedAuthResponse(const QString& reason);

    Kind kind() const { return m_kind; }
    // The payload: the URL text or the short reason.
    const QString& text() const { return description(); }

    // `invalidServerURL("<url>")` or `unexpectedAuthResponse("<reason>")`.
    QString kindAndDescription() const override;

    bool operator==(const VorixAPIError& other) const
    {
        return m_kind == other.m_kind && text() == other.text();
    }

private:
    VorixAPIError(Kind kind, const QString& text);

    Kind m_kind;
};

} // namespace Vorix
