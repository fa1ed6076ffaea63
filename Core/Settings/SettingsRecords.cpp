/*
 * Converts the backend's JSON replies into settings records, and a preferences patch into a JSON
 * request body. The small readers at the top check the JSON type before converting, so the parse
 * functions fill in a default where a reply has the wrong shape; an option without an id is the
 * exception and yields nothing. A patch has two uses: requestBody() writes its set fields for
 * sending, and applyTo() writes them into a local record.
 */
#include "Core/Settings/SettingsRecords.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

std::optional<QString> settingsText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // An empty string is still text and is returned as such; a missing member, null or a number
    // gives nothing, which lets callers choose their own fallback.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool flag(const QJsonObject& object, const QString& key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

double number(const QJsonObject& object, const QString& key, double fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

// Only a number that is an exact integer counts.
std::optional<qint64> settingsInteger(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    // The bound lies just below 2^53 (about 9.007e15), up to which a double holds every integer
    // exactly, and it keeps the cast in range. So 4 is accepted and 4.5 refused.
    if (!std::isfinite(n) || n != std::trunc(n) || std::fabs(n) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(n);
}

QJsonObject subObject(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // An empty object lets the caller read nested members without a check of its own: each lookup
    // in it misses and takes its default.
    return value.isObject() ? value.toObject() : QJsonObject();
}

QJsonValue optionalText(const std::optional<QString>& value)
{
    // An empty optional becomes an explicit JSON null, which keeps the key in the request.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

const HeartbeatSettings& HeartbeatSettings::defaultSettings()
{
    // These values are positional and follow the declaration order of the fields, so inserting or
    // reordering a member of HeartbeatSettings shifts them.
    static const HeartbeatSettings settings { true, true, std::nullopt,
        QStringLiteral("Configured"), QStringLiteral("A few times per day"),
        QStringLiteral("system_default"), false };
    return settings;
}

HeartbeatSettings HeartbeatSettings::parse(const QJsonObject& reply)
{
    const QJsonObject activation = subObject(reply, QStringLiteral("activation"));
    const QJsonObject cadence = subObject(reply, QStringLiteral("cadence"));
    HeartbeatSettings settings;
    // A reply that does not say reads as disabled, although a default-constructed record is
    // enabled.
    settings.enabled = flag(activation, QStringLiteral("enabled"), false);
    settings.toggleSupported = flag(activation, QStringLiteral("toggle_supported"), true);
    settings.activationMessage = settingsText(activation, QStringLiteral("message"));
    // The fallback depends on `enabled`, which must therefore be read first. Both fallback words
    // are among the labels heartbeatStatusText() translates.
    settings.statusLabel
        = settingsText(activation, QStringLiteral("label"))
              .value_or(settings.enabled ? QStringLiteral("Configured") : QStringLiteral("Off"));
    // The backend's own wording is preferred. Failing that, a per_day of 3 becomes "3×/day", and a
    // missing or fractional one becomes a dash.
    if (const auto label = settingsText(cadence, QStringLiteral("label")))
        settings.cadenceLabel = *label;
    else if (const auto perDay = settingsInteger(cadence, QStringLiteral("per_day")))
        settings.cadenceLabel = QString::number(*perDay) + QStringLiteral("\u00D7/day");
    else
        settings.cadenceLabel = QStringLiteral("\u2014");
    settings.cadenceSource = settingsText(cadence, QStringLiteral("source"));
    settings.cadenceUserConfigurable = flag(cadence, QStringLiteral("user_configurable"), false);
    return settings;
}

const UserPreferences& UserPreferences::defaultPreferences()
{
    static const UserPreferences preferences { std::nullopt, std::nullopt, QStringLiteral("auto"),
        QStringLiteral("auto"), std::nullopt, {} };
    return preferences;
}

UserPreferences UserPreferences::parse(const QJsonObject& reply)
{
    UserPreferences preferences;
    preferences.preferredProvider = settingsText(reply, QStringLiteral("preferred_provider"));
    preferences.preferredModel = settingsText(reply, QStringLiteral("preferred_model"));
    preferences.defaultDispatchMode = settingsText(reply, QStringLiteral("default_dispatch_mode"));
    preferences.defaultConversationMode
        = settingsText(reply, QStringLiteral("default_conversation_mode"));
    preferences.preferredDeviceID = settingsText(reply, QStringLiteral("preferred_device_id"));
    const QJsonValue pinned = reply.value(QStringLiteral("pinned_chat_models"));
    if (pinned.isArray()) {
        // Entries that are not text are skipped one by one; order and duplicates are kept.
        for (const QJsonValue& entry : pinned.toArray()) {
            if (entry.isString())
                preferences.pinnedChatModels << entry.toString();
        }
    }
    return preferences;
}

QJsonObject UserPreferencesPatch::requestBody() const
{
    QJsonObject body;
    // The test looks at the outer optional. Unset leaves the key out, an empty inner optional
    // sends "preferred_provider": null, and an inner "openai" sends that text. A patch with
    // nothing set gives an empty object.
    if (preferredProvider)
        body.insert(QStringLiteral("preferred_provider"), optionalText(*preferredProvider));
    if (preferredModel)
        body.insert(QStringLiteral("preferred_model"), optionalText(*preferredModel));
    if (defaultDispatchMode)
        body.insert(QStringLiteral("default_dispatch_mode"), *defaultDispatchMode);
    if (defaultConversationMode)
        body.insert(QStringLiteral("default_conversation_mode"), *defaultConversationMode);
    if (preferredDeviceID)
        body.insert(QStringLiteral("preferred_device_id"), optionalText(*preferredDeviceID));
    if (personaMode)
        body.insert(QStringLiteral("persona_mode"), *personaMode);
    // A set but empty list is sent as [], which differs from leaving the key out.
    if (pinnedChatModels)
        body.insert(
            QStringLiteral("pinned_chat_models"), QJsonArray::fromStringList(*pinnedChatModels));
    return body;
}

void UserPreferencesPatch::applyTo(UserPreferences& preferences) const
{
    // Assigning the inner optional also carries a clear: a field set to null empties the
    // preference, while an unset field leaves it as it was.
    if (preferredProvider)
        preferences.preferredProvider = *preferredProvider;
    if (preferredModel)
        preferences.preferredModel = *preferredModel;
    if (defaultDispatchMode)
        preferences.defaultDispatchMode = *defaultDispatchMode;
    if (defaultConversationMode)
        preferences.defaultConversationMode = *defaultConversationMode;
    if (preferredDeviceID)
        preferences.preferredDeviceID = *preferredDeviceID;
    if (pinnedChatModels)
        preferences.pinnedChatModels = *pinnedChatModels;
}

std::optional<AvailableOption> AvailableOption::parse(const QJsonObject& object)
{
    const auto id = settingsText(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    return AvailableOption { *id, settingsText(object, QStringLiteral("label")).value_or(*id) };
}

QList<AvailableOption> AvailableOption::parseList(const QJsonObject& reply, const QString& member)
{
    const QJsonValue value = reply.value(member);
    if (!value.isArray())
        return {};
    QList<AvailableOption> options;
    for (const QJsonValue& entry : value.toArray()) {
        // A non-object discards the whole list, including options already read, whereas an object
        // without a text id is only skipped.
        if (!entry.isObject())
            return {};
        if (auto option = parse(entry.toObject()))
            options << *option;
    }
    return options;
}

// The two limits agree at 1000 ZPU per dollar: 50 dollars is 50000 ZPU.
SpendingCap SpendingCap::sample() { return SpendingCap { 50000, 50, 0.8, false, 12.5 }; }

SpendingCap SpendingCap::parse(const QJsonObject& reply)
{
    SpendingCap cap;
    // A missing ZPU limit becomes 0, which isUnlimited() reads as no cap, whatever the dollar
    // limit says.
    cap.monthlyLimitZpu = number(reply, QStringLiteral("monthly_limit_zpu"), 0);
    cap.monthlyLimitUsd = number(reply, QStringLiteral("monthly_limit_usd"), 0);
    cap.alertThreshold = number(reply, QStringLiteral("alert_threshold"), 0.8);
    cap.hardStop = flag(reply, QStringLiteral("hard_stop"), false);
    cap.currentSpentUsd = number(reply, QStringLiteral("current_spent_usd"), 0);
    return cap;
}
