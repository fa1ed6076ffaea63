#pragma once

#include "Support/VorixError.h"

namespace Vorix {

// The service answered a read with redirects the client does not follow to their end: a chain that
// comes back to an address already asked or goes on too long, or one that leads to another origin
// (which would carry the bearer token away). The service answered, so this is no transport
// failure. A write so redirected fails as NoAnswerError instead: it reached the service.
class RedirectError : public VorixError
{
public:
    enum class Kind { loop, elsewhere };

    RedirectError(Kind kind, QString description);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace Vorix
