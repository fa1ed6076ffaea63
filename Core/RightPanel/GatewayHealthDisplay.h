#pragma once

#include "Core/L10n/UserErrorMessage.h"

#include <QString>

#include <optional>

// The health of the backend gateway as the dashboard shows it.
struct GatewayHealthDisplay
{
    enum class Status { ok, degraded, offline, unknown };

    Status status = Status::unknown;
    std::optional<QString> version;
    std::optional<qint64> latencyMs;
    // The service's own words, or why it could not be read (shown in the language of the moment).
    std::optional<UserErrorMessage> detail;

    // Trimmed and lower-cased: a raw value, "ready" (ok), "starting" and "shutting_down"
    // (degraded), "stopped" (offline); a missing or blank text is unknown, anything else degraded.
    static Status statusFromStatusText(const std::optional<QString>& text);
    static QString toRaw(Status status);
    static std::optional<Status> statusFromRaw(const QString& raw);

    bool operator==(const GatewayHealthDisplay&) const = default;
};
