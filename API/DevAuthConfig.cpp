/*
 * Reads the development sign-in settings from a JSON object; without a readable flag it stays
 * disabled, without a list allowedEmails is empty.
 */
#include "DevAuthConfig.h"

#include "API/AuthMeResponse.h"

namespace Vorix {

DevAuthConfig DevAuthConfig::fromJSONObject(const QJsonObject& object)
{
    DevAuthConfig config;
    config.enabled = TolerantJson::flag(object, { "enabled" }).value_or(false);
    config.allowedEmails = TolerantJson::texts(object, { "allowed_emails", "allowedEmails" })
                               .value_or(QStringList());
    return config;
}

} // namespace Vorix
