#pragma once

#include "Core/Settings/SettingsProviding.h"

#include "API/VorixURLSessionAPI.h"

// All settings traffic over the raw backend client: one request per operation, no state kept.
class LiveSettingsServices : public HeartbeatSettingsProviding,
                             public UserPreferencesProviding,
                             public AvailableOptionsProviding,
                             public SpendingCapProviding
{
public:
    explicit LiveSettingsServices(Vorix::VorixURLSessionAPI api);

    const Vorix::VorixURLSessionAPI& api() const { return m_api; }

    QCoro::Task<HeartbeatSettings> fetchHeartbeatSettings() override;
    QCoro::Task<HeartbeatSettings> setHeartbeatEnabled(std::optional<bool> enabled) override;
    QCoro::Task<UserPreferences> fetchUserPreferences() override;
    QCoro::Task<UserPreferences> patchUserPreferences(UserPreferencesPatch patch) override;
    QCoro::Task<QList<AvailableOption>> fetchAvailableProviders() override;
    QCoro::Task<QList<AvailableOption>> fetchAvailableModels() override;
    QCoro::Task<SpendingCap> fetchSpendingCap() override;
    // Throws VorixError when the amount is not finite or its thousandfold does not fit 64 bits.
    QCoro::Task<SpendingCap> saveSpendingCap(std::optional<double> monthlyLimitUsd,
        std::optional<double> alertThreshold, std::optional<bool> hardStop) override;

    // The PUT body: the limit in whole ZPU (halves away from zero), then the other given fields.
    static QJsonObject spendingCapBody(std::optional<double> monthlyLimitUsd,
        std::optional<double> alertThreshold, std::optional<bool> hardStop);

private:
    Vorix::VorixURLSessionAPI m_api;
};
