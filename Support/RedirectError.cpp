/*
 * Keeps the kind beside the description, which goes to the base class.
 */
#include "RedirectError.h"

#include <utility>

namespace Vorix {

RedirectError::RedirectError(Kind kind, QString description)
    : VorixError(std::move(description))
    , m_kind(kind)
{
}

} // namespace Vorix
