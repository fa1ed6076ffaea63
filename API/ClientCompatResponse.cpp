/*
 * Fills the version answer from a JSON object, trying the listed keys for each member. When no
 * flag can be read, blocked falls back to false.
 */
#include "ClientCompatResponse.h"

#include "API/AuthMeResponse.h"

namespace Vorix {

ClientCompatResponse ClientCompatResponse::fromJSONObject(const QJsonObject& object)
{
    ClientCompatResponse response;
    response.minVersion = TolerantJson::text(object, { "min_version", "minVersion" });
    response.recommendedVersion
        = TolerantJson::text(object, { "recommended_version", "recommendedVersion" });
    response.banner = TolerantJson::text(object, { "banner" });
    response.blocked = TolerantJson::flag(object, { "blocked" }).value_or(false);
    return response;
}

} // namespace Vorix
