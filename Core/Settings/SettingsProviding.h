/*
 * Declares the asynchronous interfaces between the settings controllers and the backend, split by
 * the kind of record they serve. Reads and writes alike return a task, and a write yields a
 * complete record, which a controller can publish as it stands.
 */
#pragma once

#include "Core/Settings/SettingsRecords.h"

#include <QCoroTask>
#include <QList>

#include <optional>

// How the settings controllers reach the backend. Every operation may throw the client's errors
// unchanged; the controllers turn them into their error text.

class HeartbeatSettingsProviding
{
public:
    virtual ~HeartbeatSettingsProviding() = default;
    virtual QCoro::Task<HeartbeatSettings> fetchHeartbeatSettings() = 0;
    virtual QCoro::Task<HeartbeatSettings> setHeartbeatEnabled(std::optional<bool> enabled) = 0;
};

class UserPreferencesProviding
{
public:
    virtual ~UserPreferencesProviding() = default;
    virtual QCoro::Task<UserPreferences> fetchUserPreferences() = 0;
    // The patch is passed by value so that a coroutine implementation owns its copy while
    // suspended; a reference could dangle.
    virtual QCoro::Task<UserPreferences> patchUserPreferences(UserPreferencesPatch patch) = 0;
};

class AvailableOptionsProviding
{
public:
    virtual ~AvailableOptionsProviding() = default;
    virtual QCoro::Task<QList<AvailableOption>> fetchAvailableProviders() = 0;
    virtual QCoro::Task<QList<AvailableOption>> fetchAvailableModels() = 0;
};

class SpendingCapProviding
{
public:
    virtual ~SpendingCapProviding() = default;
    virtual QCoro::Task<SpendingCap> fetchSpendingCap() = 0;
    // Each part is optional: SpendingCapController::save() passes the limit and nullopt for the
    // other two.
    virtual QCoro::Task<SpendingCap> saveSpendingCap(std::optional<double> monthlyLimitUsd,
        std::optional<double> alertThreshold, std::optional<bool> hardStop)
        = 0;
};
