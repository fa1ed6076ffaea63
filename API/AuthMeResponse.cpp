/*
 * Builds the record of the signed-in user from a free-form JSON object without failing on odd
 * input. Small readers try a list of keys in order of preference and return the first value of the
 * right kind, or nothing. The record then puts its defaults in place of missing flags and roles,
 * while owner and email stay absent.
 */
#include "AuthMeResponse.h"

#include <QJsonArray>

namespace Vorix {

namespace TolerantJson {

std::optional<QString> text(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

std::optional<bool> flag(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        // A value of the wrong kind does not end the search: with "is_staff" set to 1 and
        // "isStaff" set to true, the number is passed over and the answer is true.
        if (value.isBool())
            return value.toBool();
    }
    return std::nullopt;
}

std::optional<QStringList> texts(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (!value.isArray())
            continue;
        QStringList list;
        bool allStrings = true;
        for (const QJsonValue& element : value.toArray()) {
            // One foreign element rejects the whole array instead of shortening it: ["admin", 3]
            // counts as no match, while an empty array matches and gives an empty list.
            if (!element.isString()) {
                allStrings = false;
                break;
            }
            list.append(element.toString());
        }
        if (allStrings)
            return list;
    }
    return std::nullopt;
}

} // namespace TolerantJson

AuthMeResponse AuthMeResponse::fromJSONObject(const QJsonObject& object)
{
    AuthMeResponse response;
    response.owner = TolerantJson::text(object, { "owner" });
    response.email = TolerantJson::text(object, { "email" });
    response.isStaff = TolerantJson::flag(object, { "is_staff", "isStaff" }).value_or(false);
    response.roles = TolerantJson::texts(object, { "roles" }).value_or(QStringList());
    response.authenticated = TolerantJson::flag(object, { "authenticated" }).value_or(true);
    return response;
}

} // namespace Vorix
