#include "PolledOperations.h"

namespace Vorix::PolledOperations {

bool answersOneSmallObject(QStringView operationId)
{
    // Every generated read that a timer or a refresh repeats and whose answer is one small
    // object: keep this list in step with the callers (the side panel's session count, the
    // account and compatibility checks). A list of what the user wrote (the skills) is not one:
    // it grows with use, and keeps an ordinary call's cap.
    static constexpr QStringView polled[] = {
        u"count_sessions_api_agent_sessions_count_get",
        u"me_api_auth_me_get",
        u"client_compat_api_client_compat_get",
    };
    for (const QStringView id : polled) {
        if (id == operationId)
            return true;
    }
    return false;
}

} // namespace Vorix::PolledOperations
