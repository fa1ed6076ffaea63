// Reading the settings records from the backend's JSON and building the request bodies.
#include "Core/Settings/LiveSettingsServices.h"
#include "Core/Settings/SettingsRecords.h"

#include "Support/VorixError.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Text that does not parse gives an empty object, so a typo in a literal below would behave like
// an empty reply, not like an error.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// QJsonObject keeps its keys sorted, so the expected bodies in this file must list theirs
// alphabetically, whatever order the code inserts them in.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Each member falls back on its own: a part of the reply with the wrong type must not spoil the
// parts that are well formed.
TEST(SettingsRecordsTest, HeartbeatFallsBackPerMember)
{
    const HeartbeatSettings empty = HeartbeatSettings::parse({});
    EXPECT_EQ(empty,
        (HeartbeatSettings { false, true, std::nullopt, QStringLiteral("Off"),
            QStringLiteral("\u2014"), std::nullopt, false }));

    struct Case
    {
        const char* reply;
        const char* status;
        const char* cadence;
    };
    // A label from the reply wins; without one, an enabled heartbeat reads "Configured" and any
    // other "Off". The cadence prefers its label too, then builds 24×/day from a whole per_day
    // number. A fraction such as 2.5 or the text "3" leaves the dash.
    const Case cases[] = {
        { R"({"activation":{"enabled":true}})", "Configured", "\u2014" },
        { R"({"activation":{"enabled":false,"label":"Paused"}})", "Paused", "\u2014" },
        { R"({"activation":"on","cadence":{"label":"Hourly","per_day":24}})", "Off", "Hourly" },
        { R"({"cadence":{"per_day":24}})", "Off", "24\u00D7/day" },
        { R"({"cadence":{"per_day":2.5}})", "Off", "\u2014" },
        { R"({"cadence":{"per_day":"3"}})", "Off", "\u2014" },
    };
    for (const Case& c : cases) {
        const HeartbeatSettings settings = HeartbeatSettings::parse(json(c.reply));
        EXPECT_EQ(settings.statusLabel, QString::fromUtf8(c.status)) << c.reply;
        EXPECT_EQ(settings.cadenceLabel, QString::fromUtf8(c.cadence)) << c.reply;
    }

    // The toggle counts as supported unless the reply says otherwise, so false is the value worth
    // checking here.
    const HeartbeatSettings full = HeartbeatSettings::parse(json(
        R"({"activation":{"enabled":true,"toggle_supported":false,"message":"Ask your admin"},
            "cadence":{"source":"workspace","user_configurable":true}})"));
    EXPECT_FALSE(full.toggleSupported);
    EXPECT_EQ(full.activationMessage, QStringLiteral("Ask your admin"));
    EXPECT_EQ(full.cadenceSource, QStringLiteral("workspace"));
    EXPECT_TRUE(full.cadenceUserConfigurable);
}

// A member of the wrong type reads as absent, as the null provider and the number 7 do. In the
// pinned list the 3 and the null are dropped, while "a" and "b" keep their order.
TEST(SettingsRecordsTest, PreferencesKeepOnlyTextAndStringEntries)
{
    const UserPreferences preferences = UserPreferences::parse(
        json(R"({"preferred_provider":null,"preferred_model":"gpt-4o","default_dispatch_mode":7,
                 "pinned_chat_models":["a",3,null,"b"]})"));
    EXPECT_EQ(preferences,
        (UserPreferences { std::nullopt, QStringLiteral("gpt-4o"), std::nullopt, std::nullopt,
            std::nullopt, { QStringLiteral("a"), QStringLiteral("b") } }));
    EXPECT_TRUE(
        UserPreferences::parse(json(R"({"pinned_chat_models":null})")).pinnedChatModels.isEmpty());
}

TEST(SettingsRecordsTest, PatchBodySendsOnlySetFieldsWithNullForCleared)
{
    struct Case
    {
        UserPreferencesPatch patch;
        const char* body;
    };
    // The field has two levels: an empty outer optional leaves the key out, while a set outer with
    // an empty inner one sends null. Assigning std::nullopt here would therefore send nothing at
    // all.
    UserPreferencesPatch clearDevice;
    clearDevice.preferredDeviceID = std::optional<QString>();
    // An empty list is still a set field: it unpins the models and must go out as [], not be left
    // out.
    UserPreferencesPatch emptyPins;
    emptyPins.pinnedChatModels = QStringList();
    UserPreferencesPatch several;
    several.preferredProvider = std::optional<QString>(QStringLiteral("openai"));
    several.defaultDispatchMode = QStringLiteral("fixed");
    several.personaMode = QStringLiteral("concise");
    const Case cases[] = {
        { {}, "{}" },
        { clearDevice, R"({"preferred_device_id":null})" },
        { emptyPins, R"({"pinned_chat_models":[]})" },
        { several,
            R"({"default_dispatch_mode":"fixed","persona_mode":"concise","preferred_provider":"openai"})" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(compact(c.patch.requestBody()), QByteArray(c.body));
}

// An object without a text id is skipped alone, but an entry that is not an object, like "b",
// makes the whole list empty. A missing label falls back to the id.
TEST(SettingsRecordsTest, OptionListsSkipEntriesWithoutTextIdAndRejectNonObjects)
{
    const auto providers = AvailableOption::parseList(
        json(R"({"providers":[{"id":"openai"},{"label":"x"},{"id":4}]})"), "providers");
    EXPECT_EQ(providers,
        (QList<AvailableOption> { { QStringLiteral("openai"), QStringLiteral("openai") } }));
    EXPECT_TRUE(
        AvailableOption::parseList(json(R"({"models":[{"id":"a"},"b"]})"), "models").isEmpty());
    EXPECT_TRUE(AvailableOption::parseList(json(R"({"models":{"id":"a"}})"), "models").isEmpty());
    // value(0) yields a default option when the list is empty, so a parsing failure shows up as a
    // wrong label instead of an out-of-range access.
    EXPECT_EQ(AvailableOption::parseList(json(R"({"models":[{"id":"a","label":"A"}]})"), "models")
                  .value(0)
                  .label,
        QStringLiteral("A"));
}

// Dollars become ZPU times 1000, rounded to a whole number. The last amount, 1e17 dollars, would
// be 1e20 ZPU, more than a 64-bit integer holds, so it is refused like infinity and NaN.
TEST(SettingsRecordsTest, SpendingCapDefaultsAndLimitInWholeZpu)
{
    // The alert threshold is the one member whose default is not zero or false. A null threshold
    // and a text hard_stop fall back the same way as missing ones.
    EXPECT_EQ(SpendingCap::parse({}), (SpendingCap { 0, 0, 0.8, false, 0 }));
    EXPECT_EQ(SpendingCap::parse(json(R"({"alert_threshold":null,"hard_stop":"yes"})")),
        (SpendingCap { 0, 0, 0.8, false, 0 }));
    EXPECT_TRUE(SpendingCap::parse({}).isUnlimited());

    struct Case
    {
        std::optional<double> usd;
        std::optional<double> threshold;
        std::optional<bool> hardStop;
        const char* body;
    };
    // 12.3456 dollars are 12345.6 ZPU and go out as 12346. Halves round away from zero: 0.5
    // becomes 1 and -0.5 becomes -1. An absent argument leaves its key out of the body.
    const Case cases[] = {
        { 50, {}, {}, R"({"monthly_limit_zpu":50000})" },
        { 12.3456, {}, {}, R"({"monthly_limit_zpu":12346})" },
        { 0.0005, {}, {}, R"({"monthly_limit_zpu":1})" },
        { -0.0005, {}, {}, R"({"monthly_limit_zpu":-1})" },
        { {}, {}, {}, "{}" },
        { {}, 0.5, true, R"({"alert_threshold":0.5,"hard_stop":true})" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(compact(LiveSettingsServices::spendingCapBody(c.usd, c.threshold, c.hardStop)),
            QByteArray(c.body));

    // Amounts that cannot become a whole ZPU count are refused before anything is sent.
    for (double bad :
        { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e17 })
        EXPECT_THROW(LiveSettingsServices::spendingCapBody(bad, {}, {}), Vorix::VorixError);
}
