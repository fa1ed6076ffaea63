#pragma once

#include "Support/CancelToken.h"

#include <QCoroTask>
#include <QString>

// How a presence check ended.
enum class PresenceOutcome {
    // The user proved to be there (password or fingerprint, asked by the system).
    confirmed,
    // The user cancelled, the check failed or was refused, or it was cancelled.
    refused,
    // No system check can be made here; the caller must ask the user in another deliberate way
    // and must never take this as a yes.
    unavailable,
};

// Asks the system to confirm that the user in front of the machine approves an action. The check
// runs outside the GUI thread's way (in another process) and resumes once; cancelling ends it
// with `refused`.
class UserPresenceVerifier
{
public:
    virtual ~UserPresenceVerifier() = default;
    virtual QCoro::Task<PresenceOutcome> confirm(QString reason, Vorix::CancelToken cancel) = 0;
};
