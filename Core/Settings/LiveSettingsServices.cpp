/*
 * Maps each settings operation to one HTTP request and parses the JSON answer into the matching
 * record. Reads use GET, heartbeat and preference changes use PATCH, and the spending cap is
 * written with PUT. Edits parse their reply just as reads do, so the caller gets the record the
 * backend answered with. Failures are not caught here and reach whoever awaits the task.
 */
#include "Core/Settings/LiveSettingsServices.h"

#include "Support/VorixError.h"

#include <cmath>

namespace {
const QString kHeartbeat = QStringLiteral("/api/heartbeat/settings");
const QString kPreferences = QStringLiteral("/api/user/preferences");
const QString kSpendingCap = QStringLiteral("/api/credits/spending-cap");
} // namespace

LiveSettingsServices::LiveSettingsServices(Vorix::VorixURLSessionAPI api)
    : m_api(std::move(api))
{
}

QCoro::Task<HeartbeatSettings> LiveSettingsServices::fetchHeartbeatSettings()
{
    // A copy in the coroutine frame, so the client outlasts this object if that is destroyed while
    // the request is pending; the other operations do the same.
    const auto api = m_api;
    co_return HeartbeatSettings::parse(co_await api.getJSON(kHeartbeat));
}

QCoro::Task<HeartbeatSettings> LiveSettingsServices::setHeartbeatEnabled(
    std::optional<bool> enabled)
{
    const auto api = m_api;
    // Without a value the key is left out and an empty object is sent, which is not the same as
    // sending false.
    QJsonObject body;
    if (enabled)
        body.insert(QStringLiteral("enabled"), *enabled);
    co_return HeartbeatSettings::parse(co_await api.patchJSON(kHeartbeat, body));
}

QCoro::Task<UserPreferences> LiveSettingsServices::fetchUserPreferences()
{
    const auto api = m_api;
    co_return UserPreferences::parse(co_await api.getJSON(kPreferences));
}

QCoro::Task<UserPreferences> LiveSettingsServices::patchUserPreferences(UserPreferencesPatch patch)
{
    const auto api = m_api;
    co_return UserPreferences::parse(co_await api.patchJSON(kPreferences, patch.requestBody()));
}

QCoro::Task<QList<AvailableOption>> LiveSettingsServices::fetchAvailableProviders()
{
    const auto api = m_api;
    co_return AvailableOption::parseList(
        co_await api.getJSON(QStringLiteral("/api/user/available-providers")),
        QStringLiteral("providers"));
}

QCoro::Task<QList<AvailableOption>> LiveSettingsServices::fetchAvailableModels()
{
    const auto api = m_api;
    co_return AvailableOption::parseList(
        co_await api.getJSON(QStringLiteral("/api/user/available-models")),
        QStringLiteral("models"));
}

QCoro::Task<SpendingCap> LiveSettingsServices::fetchSpendingCap()
{
    const auto api = m_api;
    co_return SpendingCap::parse(co_await api.getJSON(kSpendingCap));
}

QCoro::Task<SpendingCap> LiveSettingsServices::saveSpendingCap(
    std::optional<double> monthlyLimitUsd, std::optional<double> alertThreshold,
    std::optional<bool> hardStop)
{
    const auto api = m_api;
    // Built before the request, so an amount out of range throws here and nothing is sent.
    const QJsonObject body = spendingCapBody(monthlyLimitUsd, alertThreshold, hardStop);
    co_return SpendingCap::parse(co_await api.putJSON(kSpendingCap, body));
}

QJsonObject LiveSettingsServices::spendingCapBody(std::optional<double> monthlyLimitUsd,
    std::optional<double> alertThreshold, std::optional<bool> hardStop)
{
    QJsonObject body;
    if (monthlyLimitUsd) {
        // Rounded because a cast alone would cut off the fraction: 12.3456 gives 12345.6 and is
        // sent as 12346. A NaN or infinite amount stays so through this step and must be stopped
        // before the cast, whose result would be undefined.
        const double zpu = std::round(*monthlyLimitUsd * 1000.0);
        // 2^63 itself does not fit; everything below it does and converts exactly.
        if (!std::isfinite(zpu) || std::fabs(zpu) >= 9223372036854775808.0)
            throw Vorix::VorixError(QStringLiteral("The spending limit is out of range."));
        body.insert(QStringLiteral("monthly_limit_zpu"), static_cast<qint64>(zpu));
    }
    if (alertThreshold)
        body.insert(QStringLiteral("alert_threshold"), *alertThreshold);
    if (hardStop)
        body.insert(QStringLiteral("hard_stop"), *hardStop);
    return body;
}
