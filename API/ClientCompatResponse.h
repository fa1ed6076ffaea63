#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace Vorix {

// What the backend says about this client's version, kept as received.
struct ClientCompatResponse
{
    std::optional<QString> minVersion;
    std::optional<QString> recommendedVersion;
    std::optional<QString> banner;
    bool blocked = false;

    // Never fails; the snake_case key is read before the camelCase one.
    static ClientCompatResponse fromJSONObject(const QJsonObject& object);

    bool operator==(const ClientCompatResponse& other) const = default;
};

} // namespace Vorix
