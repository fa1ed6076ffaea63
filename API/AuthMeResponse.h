#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace Vorix {

// The signed-in user as the backend describes them, read tolerantly from a free-form object.
struct AuthMeResponse
{
    std::optional<QString> owner;
    std::optional<QString> email;
    bool isStaff = false;
    QStringList roles;
    bool authenticated = true;

    // Never fails: a member that is missing or of the wrong kind takes its default ("is_staff"
    // wins over "isStaff"; a missing "authenticated" counts as true).
    static AuthMeResponse fromJSONObject(const QJsonObject& object);

    bool operator==(const AuthMeResponse& other) const = default;
};

// Readers shared by the tolerant response records.
namespace TolerantJson {
// The string under the first key that holds one.
std::optional<QString> text(const QJsonObject& object, std::initializer_list<const char*> keys);
// The boolean under the first key that holds one (a number does not count).
std::optional<bool> flag(const QJsonObject& object, std::initializer_list<const char*> keys);
// The array under the first key that holds only strings.
std::optional<QStringList> texts(
    const QJsonObject& object, std::initializer_list<const char*> keys);
} // namespace TolerantJson

} // namespace Vorix
