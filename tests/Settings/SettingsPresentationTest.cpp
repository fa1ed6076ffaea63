// What the settings sections derive from the records: captions, picker selections, the cost
// budget chips, how a device is shown, and which language the picker marks.
#include "Core/RightPanel/DeviceRecord.h"
#include "Core/Settings/SettingsPresentation.h"
#include "Core/Settings/SettingsRecords.h"

#include <gtest/gtest.h>

using VorixL10n::Key;
using Tint = SettingsPresentation::DevicePresentation::Tint;
namespace P = SettingsPresentation;

// Letter case is folded, but nothing else is: the leading space in " user" is enough to lose the
// caption. "server" and "Deployment" share one caption, and unknown, empty and absent sources have
// none.
TEST(SettingsPresentationTest, CadenceSourceCaptionIgnoresLetterCaseOnly)
{
    const struct
    {
        std::optional<QString> source;
        std::optional<Key> caption;
    } cases[] = {
        { QStringLiteral("user"), Key::settingsHeartbeatCadenceSourceUser },
        { QStringLiteral("USER"), Key::settingsHeartbeatCadenceSourceUser },
        { QStringLiteral("Default"), Key::settingsHeartbeatCadenceSourceDefault },
        { QStringLiteral("server"), Key::settingsHeartbeatCadenceSourceServer },
        { QStringLiteral("Deployment"), Key::settingsHeartbeatCadenceSourceServer },
        { QStringLiteral("system_default"), std::nullopt },
        { QStringLiteral(" user"), std::nullopt },
        { QString(), std::nullopt },
        { std::nullopt, std::nullopt },
    };
    // value_or gives the absent source a readable name in the failure message, which tells it
    // apart from the empty one.
    for (const auto& c : cases)
        EXPECT_EQ(P::cadenceSourceCaption(c.source), c.caption)
            << c.source.value_or(QStringLiteral("<absent>")).toStdString();
}

// The order of choice is the stored preference, then the first option, then a built-in default.
TEST(SettingsPresentationTest, PickerSelectionFallsBackToFirstOptionThenDefault)
{
    // A fresh record holds no preferred provider or model, so the first checks below reach the
    // fallbacks.
    UserPreferences preferences;
    // The first option is deliberately not "openai", the built-in default; otherwise the two
    // fallbacks could not be told apart.
    const QList<AvailableOption> providers { { QStringLiteral("anthropic"), QStringLiteral("A") },
        { QStringLiteral("openai"), QStringLiteral("O") } };
    EXPECT_EQ(P::providerSelection(preferences, providers), QStringLiteral("anthropic"));
    EXPECT_EQ(P::providerSelection(preferences, {}), QStringLiteral("openai"));
    EXPECT_EQ(P::modelSelection(preferences, {}), QStringLiteral("gpt-5.4"));
    preferences.preferredProvider = QStringLiteral("google");
    // A stored preference wins even when it is not among the options.
    EXPECT_EQ(P::providerSelection(preferences, providers), QStringLiteral("google"));

    // Without a stored preference, choosing the entry already shown still sends it.
    EXPECT_TRUE(P::choiceChangesPreference(std::nullopt, QStringLiteral("anthropic")));
    // Only a choice equal to the stored value counts as no change; an absent value differs from
    // any choice.
    EXPECT_FALSE(P::choiceChangesPreference(QStringLiteral("openai"), QStringLiteral("openai")));
    EXPECT_TRUE(P::choiceChangesPreference(QStringLiteral("openai"), QStringLiteral("google")));
}

TEST(SettingsPresentationTest, DispatchIsAutomaticOnlyForExactlyAuto)
{
    // The comparison is exact, so "Auto" is not automatic, and neither is an absent mode: this
    // function applies no default of its own.
    for (const auto& [mode, automatic] :
        std::initializer_list<std::pair<std::optional<QString>, bool>> {
            { QStringLiteral("auto"), true }, { QStringLiteral("Auto"), false },
            { QStringLiteral("fixed"), false }, { std::nullopt, false } }) {
        UserPreferences preferences;
        preferences.defaultDispatchMode = mode;
        EXPECT_EQ(P::isDispatchAutomatic(preferences), automatic);
    }
}

// A cap whose ZPU limit is zero or negative selects the unlimited chip, whatever its dollar amount
// says. Otherwise the dollar amount must match a chip within a small tolerance: 50.0005 still
// selects 50, while 50.002 selects nothing.
TEST(SettingsPresentationTest, CostBudgetChipSelection)
{
    // Sets the two limits independently, so a case can hold a pair that disagrees, such as 0 ZPU
    // with 50 dollars.
    const auto cap = [](double zpu, double usd) {
        SpendingCap result;
        result.monthlyLimitZpu = zpu;
        result.monthlyLimitUsd = usd;
        return result;
    };
    const struct
    {
        SpendingCap cap;
        // Empty when no chip matches, as for 25 dollars, which is not a preset, or for 1 ZPU with
        // 0 dollars, which is limited and so not the unlimited chip.
        std::optional<double> selected; // the one chip that is highlighted
    } cases[] = {
        { cap(50000, 50), 50 },
        { cap(0, 50), P::unlimitedBudget },
        { cap(-1, 10), P::unlimitedBudget },
        { cap(50000, 50.0005), 50 },
        { cap(50000, 50.002), std::nullopt },
        { cap(1, 0), std::nullopt },
        { cap(25000, 25), std::nullopt },
        { cap(200000, 200), 200 },
    };
    // The unlimited chip is not among the presets and has to be added to cover the whole row.
    QList<double> chips(std::begin(P::costBudgetPresets), std::end(P::costBudgetPresets));
    chips.append(P::unlimitedBudget);
    for (const auto& c : cases) {
        // Each cap is tried against the whole row, so a second highlighted chip fails as well as a
        // missing one. An empty selected value compares unequal to any amount.
        for (double amount : chips)
            EXPECT_EQ(P::isCostBudgetSelected(amount, c.cap), c.selected == amount)
                << "zpu " << c.cap.monthlyLimitZpu << " usd " << c.cap.monthlyLimitUsd << " chip "
                << amount;
    }
}

// Whole amounts show no decimals, 7.5 keeps its one, and 12.75 is rounded to 12.8.
TEST(SettingsPresentationTest, CostBudgetLabels)
{
    EXPECT_EQ(P::costBudgetLabel(5), QStringLiteral("$5"));
    EXPECT_EQ(P::costBudgetLabel(200), QStringLiteral("$200"));
    EXPECT_EQ(P::costBudgetLabel(7.5), QStringLiteral("$7.5"));
    EXPECT_EQ(P::costBudgetLabel(12.75), QStringLiteral("$12.8"));
}

namespace {

// Only the id and the name are filled in; the cases below depend on the record's defaults for the
// rest, such as no kind, no tools and no connection.
DeviceRecord device(const QString& id)
{
    DeviceRecord record;
    record.id = id;
    record.name = id;
    return record;
}

} // namespace

TEST(SettingsPresentationTest, DevicePresentationTable)
{
    // Only a record with the id "pref" counts as preferred; the other ids in the table never match
    // it.
    const std::optional<QString> preferred = QStringLiteral("pref");
    struct Case
    {
        const char* name;
        DeviceRecord record;
        bool showsSwitch;
        QString symbol;
        Tint tint;
        QList<Key> badges;
        QString subtitle;
        bool online;
    };
    QList<Case> cases;
    {
        // The kind alone is enough for the switch: a computer gets it with no tools and while
        // offline.
        DeviceRecord computer = device(QStringLiteral("c1"));
        computer.kind = QStringLiteral("computer");
        cases.append({ "computer without tools", computer, true, "desktopcomputer", Tint::muted, {},
            "0 tools \u00B7 ws disconnected", false });
    }
    {
        // Without a kind the tool count decides: three tools make the record a computer with a
        // switch, none make it a plain display without one.
        DeviceRecord plain = device(QStringLiteral("p"));
        plain.toolCount = 3;
        cases.append({ "no kind, with tools", plain, true, "desktopcomputer", Tint::muted, {},
            "3 tools \u00B7 ws disconnected", false });
        // The list holds a copy of the record, so changing it here leaves the case appended above
        // as it was.
        plain.toolCount = 0;
        cases.append({ "no kind, no tools", plain, false, "display", Tint::muted, {},
            "0 tools \u00B7 ws disconnected", false });
    }
    {
        // A phone gets no switch even with four tools, only the badge. Its status "online" is
        // enough to count as online although the websocket is down, and the subtitle still reports
        // the socket as disconnected.
        DeviceRecord mobile = device(QStringLiteral("m"));
        mobile.kind = QStringLiteral("mobile");
        mobile.platform = QStringLiteral("iOS");
        mobile.toolCount = 4;
        mobile.status = QStringLiteral("online");
        cases.append({ "mobile online by status", mobile, false, "iphone", Tint::success,
            { Key::settingsMobileNoToolsBadge }, "iOS \u00B7 4 tools \u00B7 ws disconnected",
            true });
        // The status is compared exactly, unlike the platform names further down, where "iPad" and
        // "Windows" are recognised.
        mobile.status = QStringLiteral("Online");
        cases.append({ "status with capital O is offline", mobile, false, "iphone", Tint::muted,
            { Key::settingsMobileNoToolsBadge }, "iOS \u00B7 4 tools \u00B7 ws disconnected",
            false });
    }
    {
        // Being disabled wins over the other tints: this device is online and preferred, yet it
        // shows danger. An open websocket makes it online without any status text.
        DeviceRecord disabled = device(QStringLiteral("pref"));
        disabled.kind = QStringLiteral("computer");
        disabled.enabled = false;
        disabled.wsConnected = true;
        disabled.platform = QStringLiteral("MacOS");
        disabled.deviceType = QStringLiteral("laptop");
        cases.append({ "disabled preferred computer", disabled, true, "desktopcomputer",
            Tint::danger, { Key::settingsActiveComputerBadge, Key::settingsDeviceDisabledBadge },
            "MacOS \u00B7 laptop \u00B7 0 tools \u00B7 ws connected", true });
        // Enabling the same record removes the disabled badge and turns the tint to accent, which
        // here wins over the success tint of other online devices.
        disabled.enabled = true;
        cases.append({ "preferred computer", disabled, true, "desktopcomputer", Tint::accent,
            { Key::settingsActiveComputerBadge },
            "MacOS \u00B7 laptop \u00B7 0 tools \u00B7 ws connected", true });
    }
    // These check the symbol taken from the platform when the kind does not help. "android" and an
    // empty platform both end at the general display symbol.
    const std::pair<const char*, const char*> platforms[] = { { "Darwin", "desktopcomputer" },
        { "iphone", "iphone" }, { "iPad", "ipad" }, { "linux", "server.rack" }, { "Windows", "pc" },
        { "web", "globe" }, { "browser", "globe" }, { "android", "display" }, { "", "display" } };
    for (const auto& [platform, symbol] : platforms) {
        DeviceRecord other = device(QStringLiteral("o"));
        other.platform = QString::fromLatin1(platform);
        // A kind that tells nothing and some tools: neither a computer nor a phone badge.
        other.kind = QStringLiteral("unknown");
        // The two tools do not bring a switch here: tools count as a sign of a computer when the
        // kind is absent, not when it is "unknown".
        other.toolCount = 2;
        other.wsConnected = true;
        // An empty platform must drop out of the subtitle together with its separator, leaving "2
        // tools" at the start. The stored name points at a string literal, so it outlives the
        // loop.
        cases.append({ platform, other, false, symbol, Tint::success, {},
            (other.platform->isEmpty() ? QString() : *other.platform + QStringLiteral(" \u00B7 "))
                + QStringLiteral("2 tools \u00B7 ws connected"),
            true });
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = P::presentDevice(c.record, preferred);
        EXPECT_EQ(shown.showsSwitch, c.showsSwitch);
        EXPECT_EQ(shown.symbol, c.symbol);
        EXPECT_EQ(shown.symbolTint, c.tint);
        EXPECT_EQ(shown.badges, c.badges);
        EXPECT_EQ(shown.subtitle, c.subtitle);
        EXPECT_EQ(shown.online, c.online);
        // Preference follows the id alone, even for the disabled record.
        EXPECT_EQ(shown.preferred, c.record.id == *preferred);
    }
}

TEST(SettingsPresentationTest, VersionAndSelectedLocale)
{
    // An empty version still shows a number instead of a blank.
    EXPECT_EQ(P::versionText(QString()), QStringLiteral("0.0.0"));
    EXPECT_EQ(P::versionText(QStringLiteral("1.4.2")), QStringLiteral("1.4.2"));

    // An invalid QVariant means nothing is stored, and only then does the second argument, the
    // language in use, decide.
    EXPECT_EQ(P::selectedLocale(QVariant(), VorixLocale::jaJP), VorixLocale::jaJP);
    EXPECT_EQ(P::selectedLocale(QStringLiteral("es-ES"), VorixLocale::jaJP), VorixLocale::esES);
    // Once anything is stored, that text decides, even when it names no locale.
    EXPECT_EQ(P::selectedLocale(QStringLiteral("es_ES"), VorixLocale::jaJP), std::nullopt);
    // Stored text has to match a locale's spelling exactly, including letter case, and the
    // fallback is not used even though it is the same language.
    EXPECT_EQ(P::selectedLocale(QStringLiteral("EN-us"), VorixLocale::enUS), std::nullopt);
}
