#pragma once

#include <QJsonObject>
#include <QStringList>

namespace Vorix {

// Whether the backend offers development sign-in, and for which addresses.
struct DevAuthConfig
{
    bool enabled = false;
    QStringList allowedEmails;

    // Never fails; "allowed_emails" is read before "allowedEmails".
    static DevAuthConfig fromJSONObject(const QJsonObject& object);

    bool operator==(const DevAuthConfig& other) const = default;
};

} // namespace Vorix
