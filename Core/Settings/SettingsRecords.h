#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The value records the settings page shows and edits, and how each is read from the backend's
// JSON. Reading never fails: a member that is missing, null or of another type takes its default.

struct HeartbeatSettings
{
    bool enabled = true;
    bool toggleSupported = true;
    std::optional<QString> activationMessage;
    QString statusLabel;
    QString cadenceLabel;
    std::optional<QString> cadenceSource;
    bool cadenceUserConfigurable = false;

    static const HeartbeatSettings& defaultSettings();
    static HeartbeatSettings parse(const QJsonObject& reply);

    bool operator==(const HeartbeatSettings&) const = default;
};

struct UserPreferences
{
    std::optional<QString> preferredProvider;
    std::optional<QString> preferredModel;
    std::optional<QString> defaultDispatchMode;
    std::optional<QString> defaultConversationMode;
    std::optional<QString> preferredDeviceID;
    QStringList pinnedChatModels;

    static const UserPreferences& defaultPreferences();
    static UserPreferences parse(const QJsonObject& reply);

    bool operator==(const UserPreferences&) const = default;
};

// A partial update. For the three clearable fields the outer optional says whether the key is
// sent at all and the inner one whether it is sent as null.
struct UserPreferencesPatch
{
    std::optional<std::optional<QString>> preferredProvider;
    std::optional<std::optional<QString>> preferredModel;
    std::optional<QString> defaultDispatchMode;
    std::optional<QString> defaultConversationMode;
    std::optional<std::optional<QString>> preferredDeviceID;
    std::optional<QString> personaMode;
    std::optional<QStringList> pinnedChatModels;

    QJsonObject requestBody() const;
    // Writes the set fields into `preferences`; the persona mode has no place there.
    void applyTo(UserPreferences& preferences) const;

    bool operator==(const UserPreferencesPatch&) const = default;
};

struct AvailableOption
{
    QString id;
    QString label;

    // Nothing when the object has no text "id"; the label falls back to the id.
    static std::optional<AvailableOption> parse(const QJsonObject& object);
    // The array under `member`; empty when it is missing, not an array, or holds a non-object.
    static QList<AvailableOption> parseList(const QJsonObject& reply, const QString& member);

    bool operator==(const AvailableOption&) const = default;
};

// Amounts in US dollars; the limit also in ZPU, the service's credit unit (1000 per dollar).
struct SpendingCap
{
    double monthlyLimitZpu = 0;
    double monthlyLimitUsd = 0;
    double alertThreshold = 0.8;
    bool hardStop = false;
    double currentSpentUsd = 0;

    bool isUnlimited() const { return monthlyLimitZpu <= 0; }

    static SpendingCap sample();
    static SpendingCap parse(const QJsonObject& reply);

    bool operator==(const SpendingCap&) const = default;
};
