// The dashboard's wording and colour rules, in tables: heartbeat presentation and reason
// precedence, task labels, cadences, relative times on a fixed clock, interval labels, the status
// card's values and the feedback badge's keyword order.
#include "Core/RightPanel/RightPanelSnapshot.h"
#include "VorixUI/RightPanel/DashboardRules.h"
#include "Core/L10n/RelativeTimeFormatter.h"

#include <gtest/gtest.h>

using namespace DashboardRules;
using Status = HeartbeatStatusDisplay::Status;
using Tone = VorixBadge::Tone;
using VorixTheme::ColorRole;

namespace {

// Noon UTC, the zero point of the time tables: cases are written as seconds from it and turned
// into dates with addSecs, so the boundaries don't depend on when the tests run.
const QDateTime rulesNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Returns a formatter whose idea of now is rulesNow; the lambda needs no capture because rulesNow
// lives at namespace scope.
RelativeTimeFormatter rulesClock()
{
    return RelativeTimeFormatter([] { return rulesNow; });
}

// With `review` left out there is no review reason at all, which differs from passing an empty
// string: the latter is a reason that is present but unknown.
HeartbeatStatusDisplay status(Status s, QString message = {}, std::optional<QString> review = {})
{
    HeartbeatStatusDisplay out;
    out.status = s;
    out.message = std::move(message);
    out.needsReviewReason = std::move(review);
    return out;
}

// Sets just the key and the scope, the two fields the grouping test depends on; the others keep
// their defaults.
HeartbeatTaskDisplay task(QString key, HeartbeatTaskDisplay::Scope scope)
{
    HeartbeatTaskDisplay t;
    t.key = std::move(key);
    t.scope = scope;
    return t;
}

// The defaults describe a connected node without a name, so a case spells out the connection or
// the name only where it matters.
NodeDisplay node(QString id, qint64 tools, bool preferred, bool connected = true, QString name = {})
{
    NodeDisplay n;
    n.deviceId = std::move(id);
    n.toolCount = tools;
    n.isPreferred = preferred;
    n.wsConnected = connected;
    // Null and empty differ here: the default {} is null and leaves deviceName unset, while "" is
    // not null and stores an empty name. The "dev-1" case in LocalAgentChoice relies on that.
    if (!name.isNull())
        n.deviceName = name;
    return n;
}

} // namespace

TEST(DashboardRules, HeartbeatPresentationByStatus)
{
    struct Case
    {
        std::optional<HeartbeatStatusDisplay> status;
        QString title, pill, reason;
        Tone tone;
        QString symbol;
    };
    // nullopt stands for a status that has not arrived, hence "Loading". The muted row alone
    // carries a message, and it becomes the reason; the other rows have an empty message and so
    // show the default sentence for their status.
    const Case cases[] = {
        { std::nullopt, "Watching", "Loading", "Heartbeat status is loading…", Tone::neutral,
            "heart" },
        { status(Status::quiet), "Watching", "Quiet", "Heartbeat is watching quietly.",
            Tone::success, "heart" },
        { status(Status::attention), "Running", "Active",
            "Heartbeat surfaced something worth attention.", Tone::success, "heart.fill" },
        { status(Status::muted, "Back at 5"), "Muted", "Muted", "Back at 5", Tone::neutral,
            "bell.slash" },
        { status(Status::needsReview), "Review needed", "Review", "Heartbeat needs review.",
            Tone::warning, "exclamationmark.triangle.fill" },
        { status(Status::off), "Off", "Off", "Heartbeat is turned off.", Tone::neutral, "power" },
    };
    for (const Case& c : cases) {
        const auto p = heartbeatPresentation(c.status);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.pill, c.pill);
        EXPECT_EQ(p.reason, c.reason);
        EXPECT_EQ(p.tone, c.tone) << qPrintable(c.title);
        EXPECT_EQ(p.symbolName, c.symbol);
    }
}

TEST(DashboardRules, ReviewReasonBeatsMessageOnlyWhenKnown)
{
    struct Case
    {
        HeartbeatStatusDisplay status;
        QString reason;
    };
    // A known review reason wins over the message whatever the status, even for quiet and off. The
    // match is case-sensitive: "Stale_Checks" is not known, and with an empty message the status
    // default is shown. An unknown or empty reason falls back to "msg".
    const Case cases[] = {
        { status(Status::quiet, "msg", QString("stale_checks")),
            "Heartbeat looks stale and may need a config pass." },
        { status(Status::off, "msg", QString("missing_checklist")),
            "Add an owner checklist before exposing richer heartbeat behavior." },
        { status(Status::needsReview, "", QString("never_checked")),
            "No recent check has been recorded yet." },
        { status(Status::needsReview, "", QString("Stale_Checks")), "Heartbeat needs review." },
        { status(Status::needsReview, "msg", QString("other")), "msg" },
        { status(Status::quiet, "msg", QString("")), "msg" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(heartbeatPresentation(c.status).reason, c.reason);
}

TEST(DashboardRules, ScopeGroupsInFixedOrderWithoutEmptyOnes)
{
    using Scope = HeartbeatTaskDisplay::Scope;
    // The unknown task comes first in the input, yet its group must come last: the order of groups
    // is fixed and not taken from the tasks.
    const auto groups = heartbeatScopeGroups(
        { task("b", Scope::unknown), task("a", Scope::user), task("c", Scope::user) });
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].label, "Your tasks");
    EXPECT_EQ(groups[0].tasks.size(), 2);
    // Inside a group the tasks keep their input order, so "c" follows "a".
    EXPECT_EQ(groups[0].tasks[1].key, "c");
    EXPECT_EQ(groups[1].label, "unknown");
    EXPECT_TRUE(heartbeatScopeGroups({}).isEmpty());
}

TEST(DashboardRules, TaskLabels)
{
    // Keys are split at underscores, empty pieces are dropped and the first letter of each word is
    // raised, which gives "A B" for "__a__b_". The rest of a word is left alone, so "REVIEW"
    // stays. "canonical_extraction" has a label of its own instead of its split words, and "élan"
    // shows that raising works beyond ASCII.
    const std::pair<QString, QString> cases[] = {
        { "check_in", "Check In" },
        { "Check_In", "Check In" },
        { "canonical_extraction", "Knowledge Extraction" },
        { "daily_digest", "Daily Digest" },
        { "weekly_REVIEW", "Weekly REVIEW" },
        { "__a__b_", "A B" },
        { "___", "" },
        { "", "" },
        { "élan_vital", "Élan Vital" },
    };
    for (const auto& [key, label] : cases)
        EXPECT_EQ(heartbeatTaskLabel(key), label) << qPrintable(key);
}

TEST(DashboardRules, CadenceLabels)
{
    // Seconds are cut down to whole minutes with a floor of one: 119 gives 1m, as do 0 and -40.
    // Hours appear only when they divide evenly, so 7200 is 2h but 7260 is 121m. There is no day
    // unit, so 86400 reads 24h. The largest qint64 must pass through without overflowing.
    const std::pair<qint64, QString> cases[] = {
        { 0, "every 1m" },
        { 30, "every 1m" },
        { 119, "every 1m" },
        { -40, "every 1m" },
        { 3599, "every 59m" },
        { 3600, "every 1h" },
        { 5400, "every 90m" },
        { 7200, "every 2h" },
        { 7260, "every 121m" },
        { 86400, "every 24h" },
        { std::numeric_limits<qint64>::max(), "every 153722867280912930m" },
    };
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(cadenceLabel(seconds), label) << seconds;
}

TEST(DashboardRules, RelativeTimeBoundariesOnAFixedClock)
{
    const RelativeTimeFormatter time = rulesClock();
    // The first number is the age in seconds, so -300 is five minutes ahead; pastLabel has no
    // future form and says "just now". Units are cut, not rounded: 86399 seconds is still 23h, and
    // six days and 23 hours is still 6d.
    const std::pair<qint64, QString> past[] = {
        { 59, "just now" },
        { -300, "just now" },
        { 60, "1m ago" },
        { 3599, "59m ago" },
        { 3600, "1h ago" },
        { 86399, "23h ago" },
        { 6 * 86400 + 23 * 3600, "6d ago" },
    };
    for (const auto& [ago, label] : past)
        EXPECT_EQ(time.pastLabel(rulesNow.addSecs(-ago)), label) << ago;
    // From a week on, the date itself.
    EXPECT_FALSE(time.pastLabel(rulesNow.addSecs(-7 * 86400)).contains("ago"));

    // Unlike pastLabel, shortRelativeLabel handles both directions and counts seconds below a
    // minute. Negative ages lie ahead and read "in …"; zero counts as past.
    const std::pair<qint64, QString> both[] = {
        { 300, "5m ago" },
        { -300, "in 5m" },
        { -30, "in 30s" },
        { 7200, "2h ago" },
        { -3 * 86400, "in 3d" },
        { 0, "0s ago" },
    };
    for (const auto& [ago, label] : both)
        EXPECT_EQ(time.shortRelativeLabel(rulesNow.addSecs(-ago)), label) << ago;

    // Dates at the ends of the range saturate instead of overflowing.
    const QDateTime far = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
    EXPECT_FALSE(time.shortRelativeLabel(far).isEmpty());
    EXPECT_GT(time.secondsSince(far), 0);
}

TEST(DashboardRules, LastRunLabel)
{
    const RelativeTimeFormatter time = rulesClock();
    // Disabled is decided first: a run 30 seconds ago still reads "paused". The last two checks
    // show the label following pastLabel, with its switch from "just now" to minutes at 60
    // seconds.
    EXPECT_EQ(lastRunLabel(rulesNow.addSecs(-30), false, time), "paused");
    EXPECT_EQ(lastRunLabel(std::nullopt, true, time), "No pulses yet");
    EXPECT_EQ(lastRunLabel(rulesNow.addSecs(-59), true, time), "last just now");
    EXPECT_EQ(lastRunLabel(rulesNow.addSecs(-60), true, time), "last 1m ago");
}

TEST(DashboardRules, TaskAndPulseColours)
{
    using Result = HeartbeatTaskDisplay::Result;
    struct Case
    {
        bool enabled;
        std::optional<Result> result;
        ColorRole color;
    };
    // A disabled task is muted even when its last result was ok. Skipped and missing results are
    // muted too, so for enabled tasks only ok and error bring a colour of their own.
    const Case cases[] = {
        { true, Result::ok, ColorRole::success },
        { true, Result::error, ColorRole::danger },
        { false, Result::ok, ColorRole::textMuted },
        { true, Result::skipped, ColorRole::textMuted },
        { true, std::nullopt, ColorRole::textMuted },
    };
    for (const Case& c : cases) {
        HeartbeatTaskDisplay t;
        t.enabled = c.enabled;
        t.lastResult = c.result;
        EXPECT_EQ(taskStatusColor(t), c.color);
    }
    EXPECT_EQ(pulseColor(Result::unknown), ColorRole::textMuted);
    HeartbeatPulseDisplay pulse;
    pulse.taskKey = "check_in";
    pulse.runAt = rulesNow;
    pulse.result = Result::unknown;
    // The tooltip joins label, time and result with " · ". An unknown result has no text, which
    // leaves the separator at the end; the time between is not compared.
    EXPECT_TRUE(pulseTooltip(pulse).startsWith("Check In · "));
    EXPECT_TRUE(pulseTooltip(pulse).endsWith(" · "));
}

TEST(DashboardRules, DetailPulseFollowsSelectionAndFallsBack)
{
    QList<HeartbeatPulseDisplay> pulses;
    for (const char* id : { "p1", "p2", "p3" }) {
        HeartbeatPulseDisplay p;
        p.id = id;
        pulses.append(p);
    }
    // Without a selection the first pulse is shown, and also when the selected id is no longer in
    // the list, as after a refresh that dropped it. An empty list yields nullopt, so callers must
    // check before dereferencing.
    EXPECT_EQ(detailPulse(pulses, std::nullopt)->id, "p1");
    EXPECT_EQ(detailPulse(pulses, QString("p3"))->id, "p3");
    EXPECT_EQ(detailPulse(pulses, QString("gone"))->id, "p1");
    EXPECT_FALSE(detailPulse({}, QString("p1")).has_value());
}

TEST(DashboardRules, EffectiveAttentionCount)
{
    // A first count of zero or below gives way to the second, while 12 stands against the smaller
    // 5.
    EXPECT_EQ(effectiveAttentionCount(12, 5), 12);
    EXPECT_EQ(effectiveAttentionCount(0, 7), 7);
    EXPECT_EQ(effectiveAttentionCount(-3, 2), 2);
}

TEST(DashboardRules, LocalAgentChoice)
{
    struct Case
    {
        QList<NodeDisplay> nodes;
        QString label;
        ColorRole dot;
    };
    // Nodes without tools are passed over, even a preferred and connected one: in the second case
    // "b" is chosen and, being offline, reads "Disconnected". Among nodes with tools the preferred
    // one wins over an earlier node with more tools, 2 against 5. An empty name falls back to the
    // device id.
    const Case cases[] = {
        { {}, "Not detected", ColorRole::danger },
        { { node("a", 0, true), node("b", 3, false, false) }, "Disconnected", ColorRole::warning },
        { { node("a", 5, false, true, "Other"), node("b", 2, true, true, "Preferred") },
            "Preferred", ColorRole::success },
        { { node("dev-1", 1, false, true, "") }, "dev-1", ColorRole::success },
        { { node("a", 0, false) }, "Not detected", ColorRole::danger },
    };
    for (const Case& c : cases) {
        const auto chosen = localAgentNode(c.nodes);
        EXPECT_EQ(localAgentLabel(chosen), c.label);
        EXPECT_EQ(localAgentDot(chosen), c.dot);
    }
}

TEST(DashboardRules, StatusCardValues)
{
    // Port, path and query are dropped. A missing URL, an empty one and text without a host all
    // give the same dash.
    const std::pair<std::optional<QString>, QString> hosts[] = {
        { QString("https://api.example.com:8443/v1?x=1"), "api.example.com" },
        { std::nullopt, "—" },
        { QString("not a url"), "—" },
        { QString(""), "—" },
    };
    for (const auto& [url, host] : hosts)
        EXPECT_EQ(backendHost(url), host);

    // A leading whole number, after optional spaces and a sign, is parsed and printed again, so
    // "007" becomes "7" and "+4" becomes "4". Text without such a number, or with one too large
    // for 64 bits, is returned unchanged.
    const std::pair<QString, QString> tools[] = {
        { "12 tools", "12" },
        { "007 ready", "7" },
        { "-3 x", "-3" },
        { "  12 tools", "12" },
        { "+4", "4" },
        { "many tools", "many tools" },
        { "", "" },
        { "99999999999999999999 tools", "99999999999999999999 tools" },
        { "1 2", "1" },
    };
    for (const auto& [status, value] : tools)
        EXPECT_EQ(toolsKpiValue(status), value) << qPrintable(status);

    // A default snapshot has no gateway, so the values are dashes and the dot is muted.
    DashboardSnapshot snapshot;
    EXPECT_EQ(gatewayVersion(snapshot), "Version: —");
    EXPECT_EQ(gatewayLatency(snapshot), "Latency: —");
    EXPECT_EQ(backendDot(snapshot), ColorRole::textMuted);
    snapshot.gateway = GatewayHealthDisplay { GatewayHealthDisplay::Status::ok, QString("1.2"), 0,
        UserErrorMessage::plain("fine") };
    // A latency of zero is a measured value and must not turn into the dash used for a missing
    // one.
    EXPECT_EQ(gatewayLatency(snapshot), "Latency: 0ms");
    // The detail "fine" is set but held back while the status is ok; it appears once the same
    // gateway goes offline.
    EXPECT_EQ(gatewayDetail(snapshot), std::nullopt);
    snapshot.gateway->status = GatewayHealthDisplay::Status::offline;
    EXPECT_EQ(gatewayDetail(snapshot), QString("fine"));
    EXPECT_EQ(backendDot(snapshot), ColorRole::danger);
    snapshot.gateway->status = GatewayHealthDisplay::Status::degraded;
    // An empty detail counts as none, even in a status that would show it.
    snapshot.gateway->detail = UserErrorMessage::plain(QString());
    EXPECT_EQ(gatewayDetail(snapshot), std::nullopt);
    EXPECT_EQ(backendDot(snapshot), ColorRole::warning);
}

TEST(DashboardRules, IntervalAndScheduleLabels)
{
    // Takes the largest unit that divides evenly: 90 stays in seconds, and 90000 is 25 h because
    // it is no whole number of days. Zero and negative values are raised to 1 s. Unlike
    // cadenceLabel, this one has seconds and days.
    const std::pair<qint64, QString> intervals[] = {
        { 90, "90 s" },
        { 120, "2 min" },
        { 7200, "2 h" },
        { 86400, "1 d" },
        { 90000, "25 h" },
        { 0, "1 s" },
        { -5, "1 s" },
    };
    for (const auto& [seconds, label] : intervals)
        EXPECT_EQ(intervalLabel(seconds), label) << seconds;
    using Schedule = CronJobDisplay::Schedule;
    EXPECT_EQ(scheduleLabel(Schedule::cron("0 9 * * 1")), "Cron · 0 9 * * 1");
    EXPECT_EQ(scheduleLabel(Schedule::interval(3600)), "Every 1 h");
    EXPECT_EQ(scheduleLabel(Schedule {}), "No schedule");
    EXPECT_EQ(scheduleSymbol(Schedule {}), "questionmark.circle");
    // Only the prefix is compared, since what follows is the formatted date.
    EXPECT_TRUE(scheduleLabel(Schedule::oneShot(rulesNow)).startsWith("Once at "));
}

TEST(DashboardRules, FeedbackBadgeKeywordOrder)
{
    // Keywords are found inside the text regardless of case, and the first rule that matches
    // decides: "thanks, pending review" gets the heart although more words follow. "Dev in
    // progress" differs from plain "in progress" through "Dev", and "in progress" shares its glyph
    // with the empty status.
    const std::pair<QString, QString> cases[] = {
        { "ADOPTED", "\u2728" },
        { "Resolved", "\u2705" },
        { "unresolved", "\u2705" },
        { "thanks, pending review", "\u2764\uFE0F" },
        { "in progress", QString::fromUtf8("\U0001F4DD") },
        { "已采纳", "\u2728" },
        { "Dev in progress", QString::fromUtf8("\U0001F6A7") },
        { "processing", QString::fromUtf8("\U0001F504") },
        { "rejected", "\u274C" },
        { "", QString::fromUtf8("\U0001F4DD") },
    };
    for (const auto& [status, glyph] : cases)
        EXPECT_EQ(feedbackStatusStyle(status).glyph, glyph) << qPrintable(status);
    EXPECT_EQ(feedbackStatusStyle("resolved").foreground, VorixTheme::color(ColorRole::success));
}
