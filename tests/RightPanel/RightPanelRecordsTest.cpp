/*
 * Checks how right panel records are built from backend JSON: which keys are required, which fall
 * back to another key or a default, and how wrongly typed values are treated. Most tests feed a
 * literal through recordObject() into a reader and compare the fields of the result. Others build
 * values directly to check derived results such as active state, grant fraction, draft contents
 * and snapshot equality. Readers that can refuse a record return an optional, which the tests
 * dereference where a record is expected. Amount labels depend on the process-wide default locale,
 * so the test that compares them sets it first.
 */
#include "Core/RightPanel/CreditsQuoteSnapshot.h"
#include "Core/RightPanel/CronJobDraft.h"
#include "Core/RightPanel/FeedbackItem.h"
#include "Core/RightPanel/RightPanelParsing.h"
#include "Core/RightPanel/RightPanelSnapshot.h"

#include "API/Generated/Schemas.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace RightPanelParsing;

namespace {
QJsonObject recordObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

TEST(CronJobDisplay, ScheduleAndDefaults)
{
    // Only the id is given, so it doubles as the name and the other fields show their defaults. An
    // empty id refuses the whole record.
    const CronJobDisplay bare = *CronJobDisplay::fromJSONObject(recordObject(R"({"job_id":"j"})"));
    EXPECT_EQ(bare.name, "j");
    EXPECT_TRUE(bare.enabled);
    EXPECT_EQ(bare.schedule.kind, CronJobDisplay::Schedule::Kind::unscheduled);
    EXPECT_EQ(bare.maxTokens, 1024);
    EXPECT_EQ(bare.cbProfile, "cron");
    EXPECT_EQ(bare.model, std::nullopt);
    EXPECT_FALSE(CronJobDisplay::fromJSONObject(recordObject(R"({"job_id":""})")));

    // An empty cron_expr and an interval of 0 do not count as schedules, so run_at decides the
    // kind. The two empty strings differ: an empty model becomes absent, while an empty cb_profile
    // is kept and does not turn into "cron".
    const CronJobDisplay oneShot = *CronJobDisplay::fromJSONObject(recordObject(
        R"({"job_id":"j","cron_expr":"","interval_seconds":0,"run_at":"2026-01-01T09:00:00Z",
            "model":"","cb_profile":""})"));
    EXPECT_EQ(oneShot.schedule.kind, CronJobDisplay::Schedule::Kind::oneShot);
    EXPECT_EQ(oneShot.model, std::nullopt);
    EXPECT_EQ(oneShot.cbProfile, QString());

    // A fixed time makes the draft's suggested run time predictable.
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    const CronJobDisplay interval
        = *CronJobDisplay::fromJSONObject(recordObject(R"({"job_id":"j","interval_seconds":30})"));
    EXPECT_EQ(interval.schedule, CronJobDisplay::Schedule::interval(30));
    // The record keeps its 30 seconds, but the draft raises the interval to 60. Fields for the
    // kinds not in use are still filled, so switching kind has a starting value: a cron
    // expression, and a run time one hour after now, here 13:00.
    const CronJobDraft draft = CronJobDraft::fromJob(interval, now);
    EXPECT_EQ(draft.scheduleKind, CronJobDraft::ScheduleKind::interval);
    EXPECT_EQ(draft.intervalSeconds, 60);
    EXPECT_EQ(draft.cronExpr, "0 9 * * *");
    EXPECT_EQ(draft.runAt, now.addSecs(3600));

    // A run_at without a zone is not a readable date, which leaves the job unscheduled. The draft
    // has no such state here and starts as an interval.
    const CronJobDisplay undated = *CronJobDisplay::fromJSONObject(
        recordObject(R"({"job_id":"j","run_at":"2026-01-01T09:00:00"})"));
    EXPECT_EQ(undated.schedule.kind, CronJobDisplay::Schedule::Kind::unscheduled);
    EXPECT_EQ(
        CronJobDraft::fromJob(undated, now).scheduleKind, CronJobDraft::ScheduleKind::interval);
    EXPECT_EQ(CronJobDraft::scheduleKindFromRaw("one_shot"), CronJobDraft::ScheduleKind::oneShot);
}

TEST(HeartbeatRecords, Readers)
{
    // The clock is passed in, so an event without a timestamp gets exactly this moment and can be
    // compared for equality.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
    const RawJsonReading::Clock clock = [now] { return now; };
    const auto event = [&](const char* json) {
        return HeartbeatEventDisplay::fromJSONObject(recordObject(json), clock);
    };
    // With no message the summary takes its place, and with neither level nor status the event
    // counts as a success labelled "Normal".
    const HeartbeatEventDisplay summary = *event(R"({"event_id":"e","summary":"s"})");
    EXPECT_EQ(summary.id, "e");
    EXPECT_EQ(summary.message, "s");
    EXPECT_EQ(summary.tone, HeartbeatEventDisplay::Tone::success);
    EXPECT_EQ(summary.label, "Normal");
    EXPECT_EQ(summary.timestamp, now);
    // An event without an id is refused, even though it has a message.
    EXPECT_FALSE(event(R"({"message":"m"})"));
    // Levels match regardless of case, and the label uses its own spelling. A status that is not
    // recognised turns neutral and keeps the text as sent.
    EXPECT_EQ(event(R"({"id":"e","level":"WARNING"})")->label, "Warning");
    const HeartbeatEventDisplay other = *event(R"({"id":"e","status":"Paused"})");
    EXPECT_EQ(other.tone, HeartbeatEventDisplay::Tone::neutral);
    EXPECT_EQ(other.label, "Paused");

    // The 1 in watch_categories spoils the whole list, so it comes out empty instead of holding
    // just "a". The attention items are judged one by one: the second has no subject_id and is
    // dropped, while the first uses its id as the name too.
    const HeartbeatStatusDisplay status = HeartbeatStatusDisplay::fromJSONObject(
        recordObject(R"({"status":"needs_review","watch_categories":["a",1],
                   "memory_attention_items":[{"subject_id":"m"},{"display_name":"x"}]})"));
    EXPECT_EQ(status.status, HeartbeatStatusDisplay::Status::needsReview);
    EXPECT_TRUE(status.watchCategories.isEmpty());
    ASSERT_EQ(status.memoryAttentionItems.size(), 1);
    EXPECT_EQ(status.memoryAttentionItems[0],
        (HeartbeatAttentionItem { "m", "m", "review", "needs_review" }));
    // Status text is case-sensitive here, unlike the event level above.
    EXPECT_EQ(
        HeartbeatStatusDisplay::fromJSONObject(recordObject(R"({"status":"NEEDS_REVIEW"})")).status,
        HeartbeatStatusDisplay::Status::unknown);

    // Entries are dropped singly: the task with an empty key, two pulses with unreadable times and
    // one with an empty task key. What remains shows how unrecognised results differ, since a
    // task's last result becomes absent and a pulse's becomes unknown.
    const HeartbeatTasksDisplay tasks = parseHeartbeatTasksResponse(recordObject(R"({
        "tasks":[{"key":""},{"key":"k","last_result":"failed"}],
        "pulses":[{"run_at":"bad","task_key":"k"},{"run_at":"x","task_key":"k"},
                  {"run_at":"2026-01-01T00:00:00Z","task_key":""},
                  {"run_at":"2026-01-01T00:00:00Z","task_key":"k","result":"weird"}]})"));
    ASSERT_EQ(tasks.tasks.size(), 1);
    EXPECT_TRUE(tasks.tasks[0].enabled);
    EXPECT_EQ(tasks.tasks[0].lastResult, std::nullopt);
    ASSERT_EQ(tasks.pulses.size(), 1);
    // The number is the pulse's position in the list as received. Three entries were dropped
    // before it, yet it keeps index 3, so ids do not shift to the filtered order.
    EXPECT_EQ(tasks.pulses[0].id, "3-k-2026-01-01T00:00:00Z");
    EXPECT_EQ(tasks.pulses[0].result, HeartbeatTaskDisplay::Result::unknown);
    // A "tasks" value that is not a list is treated like no tasks, not as a failure.
    EXPECT_EQ(parseHeartbeatTasksResponse(recordObject(R"({"tasks":3,"pulses":[]})")),
        HeartbeatTasksDisplay {});
}

TEST(GatewayAndNodes, Readers)
{
    using S = GatewayHealthDisplay::Status;
    // Surrounding spaces and letter case are ignored, so " OK " is ok. Blank and absent text both
    // mean unknown, which is kept apart from offline.
    const struct
    {
        std::optional<QString> text;
        S status;
    } cases[] = { { " OK ", S::ok }, { "Ready", S::ok }, { "shutting_down", S::degraded },
        { "stopped", S::offline }, { "   ", S::unknown }, { "maintenance", S::degraded },
        { std::nullopt, S::unknown } };
    for (const auto& c : cases)
        EXPECT_EQ(GatewayHealthDisplay::statusFromStatusText(c.text), c.status)
            << c.text.value_or("-").toStdString();

    // device_type is a number, not text, so the kind comes from platform. A tool_count of 4.0 is
    // whole and accepted.
    const NodeDisplay node = *NodeDisplay::fromJSONObject(
        recordObject(R"({"device_id":"d","device_type":3,"platform":"linux","tool_count":4.0})"));
    EXPECT_EQ(node.deviceKind, "linux");
    EXPECT_EQ(node.toolCount, 4);
    // The count must be a JSON number: the text "4" gives 0. With neither type nor platform the
    // kind stays absent.
    const NodeDisplay textCount
        = *NodeDisplay::fromJSONObject(recordObject(R"({"device_id":"d","tool_count":"4"})"));
    EXPECT_EQ(textCount.toolCount, 0);
    EXPECT_EQ(textCount.deviceKind, std::nullopt);
    EXPECT_FALSE(NodeDisplay::fromJSONObject(recordObject(R"({"device_id":""})")));
}

TEST(UsageRecords, QuoteSubscriptionAndGrant)
{
    // Prices may arrive as text; "free" is no number and becomes 0. A fractional total is cut, so
    // 1500.7 gives 1500. Notes lose just the element that is not text, in contrast to
    // watch_categories, where one such element empties the list.
    const CreditsQuoteSnapshot quote = *CreditsQuoteSnapshot::fromJSONObject(recordObject(
        R"({"kind":"pack","catalog_id":"p","final_price_usd":"9.99","base_price_usd":"free",
            "zpu_total":1500.7,"notes":["a",1,"b"]})"));
    EXPECT_EQ(quote.finalPriceUSD, 9.99);
    EXPECT_EQ(quote.basePriceUSD, 0);
    EXPECT_EQ(quote.zpuTotal, 1500);
    EXPECT_EQ(quote.currency, "USD");
    EXPECT_EQ(quote.notes, (QStringList { "a", "b" }));
    EXPECT_EQ(CreditsQuoteSnapshot::integerValue(QJsonValue("1500")), 1500);
    // Text must be a whole number to be read: "1500.5" gives 0, although the JSON number 1500.7 is
    // truncated.
    EXPECT_EQ(CreditsQuoteSnapshot::integerValue(QJsonValue("1500.5")), 0);
    EXPECT_FALSE(CreditsQuoteSnapshot::fromJSONObject(recordObject(R"({"kind":"pack"})")));

    // Being active takes both a value in the first field and an exact lowercase status, so
    // "active" alone fails and so does "Active".
    EXPECT_FALSE((SubscriptionDisplay { std::nullopt, "active", {}, {} }).isActive());
    EXPECT_FALSE((SubscriptionDisplay { "p", "Active", {}, {} }).isActive());
    EXPECT_TRUE((SubscriptionDisplay { "p", "trialing", {}, {} }).isActive());
    // An empty object means no subscription at all. Any content, even an unknown key, yields a
    // record with status "none".
    EXPECT_EQ(parseSubscription({}), std::nullopt);
    EXPECT_EQ(parseSubscription(recordObject(R"({"x":1})")),
        (SubscriptionDisplay { std::nullopt, "none", {}, {} }));

    UsageSnapshot usage;
    // A total of 0 gives 0 and avoids a division by zero, 7 of 5 is capped at 1, and 1 of 4 is
    // 0.25. These fractions are exact in binary, so plain equality works.
    const struct
    {
        double current, total, fraction;
    } grants[] = { { 5, 0, 0 }, { 7, 5, 1 }, { 1, 4, 0.25 } };
    for (const auto& g : grants) {
        usage.grantCurrent = g.current;
        usage.grantTotal = g.total;
        EXPECT_EQ(usage.grantFraction(), g.fraction);
    }
}

TEST(UsageRecords, EntryParsers)
{
    // A whole numeric id is turned into text, but 7.5 is refused since it cannot serve as an id.
    const CreditTransactionDisplay numbered = *parseCreditTransaction(recordObject(R"({"id":7})"));
    EXPECT_EQ(numbered.id, "7");
    EXPECT_EQ(numbered.type, "unknown");
    EXPECT_FALSE(parseCreditTransaction(recordObject(R"({"id":7.5})")));
    EXPECT_EQ(parseCreditPlanOption(recordObject(R"({"id":"p","monthly_zpu":"1200"})"))->monthlyZpu,
        1200);
    // The name falls back to the id, prices and amounts to 0, and the closing flag to true.
    EXPECT_EQ(parseCreditPlanOption(recordObject(R"({"id":"p"})")),
        (CreditPlanOption { "p", "p", "", 0, 0, true }));
    EXPECT_EQ(parseCreditPackOption(recordObject(R"({"id":"k","zpu":"nan"})"))->zpu, 0);
    // A missing amount reads as 0, and the count is truncated from 2.9 to 2.
    EXPECT_EQ(parseUsagePurposeDatum(recordObject(R"({"category":"chat","count":2.9})")),
        (UsagePurposeDatum { "chat", 0, 2 }));
}

TEST(UsageRecords, AssembleFromCreditAnswers)
{
    // The labels below contain grouping and decimal marks, so the locale must be set before any
    // snapshot is assembled.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Takes the balance, cap and config answers as JSON and leaves the last three inputs empty, so
    // each case varies just these.
    const auto usage = [](const char* balance, const char* cap, const char* config = "{}") {
        return assembleUsageSnapshot(
            recordObject(balance), recordObject(cap), recordObject(config), {}, {}, {});
    };
    // The grant mirrors the spending cap: 1200 spent is the current value and 5000 the total, the
    // same pair the label shows.
    const UsageSnapshot normal = usage(R"({"available":1234.5})",
        R"({"monthly_limit_zpu":5000,"current_spent_zpu":1200,"alert_threshold":0.5})");
    EXPECT_EQ(normal.balanceLabel, "1,234.5 ZPU");
    EXPECT_EQ(normal.monthlyLimitLabel, "1,200 / 5,000 ZPU");
    EXPECT_EQ(normal.grantCurrent, 1200);
    EXPECT_EQ(normal.grantTotal, 5000);
    EXPECT_EQ(normal.spendingCapAlertThreshold, 0.5);
    EXPECT_TRUE(normal.isAvailable);

    // Without a monthly limit there is nothing to reach, so hard_stop has no effect even with 9
    // spent. The negative balance is displayed as 0 and does not count as available, and the alert
    // threshold takes its default of 0.8.
    const UsageSnapshot noLimit = usage(R"({"balance":-5})", R"({"hard_stop":true,"spent_zpu":9})");
    EXPECT_EQ(noLimit.monthlyLimitLabel, "—");
    EXPECT_EQ(noLimit.balanceLabel, "0 ZPU");
    EXPECT_FALSE(noLimit.limitReached);
    EXPECT_EQ(noLimit.grantTotal, std::nullopt);
    EXPECT_EQ(noLimit.spendingCapAlertThreshold, 0.8);
    EXPECT_FALSE(noLimit.isAvailable);

    // The limit is reached at equality: 100 of 100 counts, 99.5 does not, so the comparison is
    // made before any rounding.
    EXPECT_TRUE(
        usage("{}", R"({"hard_stop":true,"monthly_limit_zpu":100,"spent_zpu":100})").limitReached);
    EXPECT_FALSE(
        usage("{}", R"({"hard_stop":true,"monthly_limit_zpu":100,"spent_zpu":99.5})").limitReached);
    // A balance sent as text still counts when it holds a positive number.
    EXPECT_TRUE(usage(R"({"available":"12"})", "{}").isAvailable);

    // The billing URL is a number and gives no portal link, while the subscribe link comes from
    // the credits URL. In plans just the entry without an id is lost; in packs the stray 3 makes
    // the whole list unusable, including the valid "k".
    const UsageSnapshot links = usage("{}", "{}",
        R"({"web_billing_url":5,"web_credits_url":"https://example.com/c",
            "plans":[{"id":"a"},{"name":"no id"}],"packs":[{"id":"k"},3]})");
    EXPECT_EQ(links.portalURL, std::nullopt);
    EXPECT_EQ(links.subscribeURL, QUrl("https://example.com/c"));
    EXPECT_EQ(links.plans.size(), 1);
    EXPECT_TRUE(links.packs.isEmpty());
    QLocale::setDefault(QLocale::system());
}

TEST(AttentionAndFeedback, Readers)
{
    // The feed id alone is enough: it also serves as the source id, and the remaining fields take
    // fixed defaults. The outcome stays absent, which differs from a recorded failure.
    const AttentionItemDisplay bare
        = *AttentionItemDisplay::fromJSONObject(recordObject(R"({"feed_id":"f"})"));
    EXPECT_EQ(bare.sourceId, "f");
    EXPECT_EQ(bare.sourceKind, "unknown");
    EXPECT_EQ(bare.title, "Untitled");
    EXPECT_EQ(bare.status, "pending");
    EXPECT_EQ(bare.interactionType, AttentionItemDisplay::InteractionType::acknowledge);
    EXPECT_TRUE(bare.responseOptions.isEmpty());
    EXPECT_EQ(bare.outcomeSuccess, std::nullopt);

    // Text is accepted for the priority. An option needs a label as well as an id, so "b" is left
    // out, and the 2 among the capabilities empties that list.
    const AttentionItemDisplay full = *AttentionItemDisplay::fromJSONObject(recordObject(
        R"({"feed_id":"f","interaction_type":"multi_select","priority":"2.5",
            "response_options":[{"id":"a","label":"A"},{"id":"b"}],"capabilities":["x",2]})"));
    EXPECT_EQ(full.interactionType, AttentionItemDisplay::InteractionType::multiSelect);
    EXPECT_EQ(full.priority, 2.5);
    EXPECT_EQ(full.responseOptions, (QList<AttentionItemDisplay::ResponseOption> { { "a", "A" } }));
    EXPECT_TRUE(full.capabilities.isEmpty());
    // Interaction types are matched by exact case; an unknown spelling falls back to plain
    // acknowledgement.
    EXPECT_EQ(
        AttentionItemDisplay::fromJSONObject(
            recordObject(R"({"feed_id":"f","interaction_type":"Multi_Select","priority":true})"))
            ->interactionType,
        AttentionItemDisplay::InteractionType::acknowledge);
    // pending_count is truncated, total_count stands in when it is missing, and 0 is the last
    // resort.
    EXPECT_EQ(readPendingCount(recordObject(R"({"pending_count":2.9})")), 2);
    EXPECT_EQ(readPendingCount(recordObject(R"({"total_count":7})")), 7);
    EXPECT_EQ(readPendingCount(recordObject(R"({})")), 0);

    // The stored status is not the action's own name: rejecting gives "dismissed" and
    // acknowledging gives "acted".
    EXPECT_EQ(AttentionActions::resultStatus(AttentionAction::reject), "dismissed");
    EXPECT_EQ(AttentionActions::resultStatus(AttentionAction::acknowledge), "acted");
    EXPECT_EQ(AttentionActions::fromRaw("snooze"), AttentionAction::snooze);

    EXPECT_FALSE(FeedbackItem::fromJSONObject(recordObject(R"({"id":"1","content":""})")));
    // The text "true" is not a flag, so the item stays unread. The second date has no zone and is
    // left absent without refusing the item.
    const FeedbackItem feedback = *FeedbackItem::fromJSONObject(recordObject(
        R"({"id":"1","content":"c","is_read":"true","created_at":"2026-01-01T00:00:00Z",
            "updated_at":"2026-01-01T00:00:00"})"));
    EXPECT_FALSE(feedback.isRead);
    EXPECT_TRUE(feedback.createdAt);
    EXPECT_FALSE(feedback.updatedAt);
}

TEST(ToolsAndSkills, Readers)
{
    // The tier comes from safety_level when that is text, otherwise from risk; the 3 in the second
    // case is passed over. Confirmation follows the tier unless a flag states it, so a high-risk
    // tool can come without it and a safe one with it.
    const struct
    {
        const char* json;
        ToolRiskTier tier;
        bool confirm;
    } cases[] = {
        { R"({"name":"t","risk":"REVIEW"})", ToolRiskTier::restricted, true },
        { R"({"name":"t","safety_level":3,"risk":"high-risk"})", ToolRiskTier::highRisk, true },
        { R"({"name":"t","safety_level":"dangerous","requires_confirmation":false})",
            ToolRiskTier::highRisk, false },
        { R"({"name":"t"})", ToolRiskTier::safe, false },
        { R"({"name":"t","confirm":1})", ToolRiskTier::safe, true },
    };
    for (const auto& c : cases) {
        const ToolDisplay tool = *parseToolDisplay(recordObject(c.json));
        EXPECT_EQ(tool.riskTier, c.tier) << c.json;
        EXPECT_EQ(tool.requiresConfirmation, c.confirm) << c.json;
    }
    EXPECT_FALSE(parseToolDisplay(recordObject(R"({"name":""})")));
    EXPECT_TRUE(parseToolDisplay(recordObject(R"({"name":"t","enabled":1})"))->enabled);
    // The text "false" cannot be read as a flag, so the default of enabled applies.
    EXPECT_TRUE(parseToolDisplay(recordObject(R"({"name":"t","enabled":"false"})"))->enabled);
    // A device prefix keeps equal tool names on different devices apart; an empty device id adds
    // no prefix.
    EXPECT_EQ(parseToolDisplay(recordObject(R"({"name":"t","device_id":""})"))->id(), "t");
    EXPECT_EQ(parseToolDisplay(recordObject(R"({"name":"t","device_id":"d"})"))->id(), "d:t");

    const auto names = [](const QList<ToolDisplay>& tools) {
        QStringList result;
        for (const ToolDisplay& tool : tools)
            result.append(tool.name);
        return result;
    };
    // The lists are joined in order, with "items" used as a substitute for "tools". Here "tools"
    // holds a 3 and is rejected as a whole, so "i" appears and "t" does not; in the next case
    // "tools" is usable and "items" is ignored.
    EXPECT_EQ(names(parseToolsSummary(recordObject(R"({"server_tools":[{"name":"s"}],
        "tools":[{"name":"t"},3],"items":[{"name":"i"}]})"))),
        (QStringList { "s", "i" }));
    EXPECT_EQ(names(parseToolsSummary(recordObject(R"({"device_tools":[{"name":"d"}],
        "tools":[{"name":"t"}],"items":[{"name":"i"}]})"))),
        (QStringList { "d", "t" }));

    // A response with just a name shows the defaults for the other fields.
    VorixAPI::Components::Schemas::SkillResponse response;
    response.name = QStringLiteral("only");
    const SkillDisplay skill = SkillDisplay::fromSkillResponse(response);
    EXPECT_EQ(skill, (SkillDisplay { "only", "", true, 0, {}, {}, "", {} }));
    SkillDisplay other = skill;
    other.examples = { QStringLiteral("e") };
    // The draft leaves examples out, so two skills that differ in nothing else give equal drafts.
    EXPECT_EQ(SkillDraft::fromSkill(skill), SkillDraft::fromSkill(other));
}

TEST(RightPanelSnapshot, EqualityPlaceholderAndEnums)
{
    // The placeholder is fixed data: two separate calls must compare equal, so it may not contain
    // the current time or generated ids.
    RightPanelSnapshot a = RightPanelSnapshot::placeholder();
    EXPECT_EQ(a.dashboard.heartbeatStatus, QStringLiteral("心跳成功"));
    EXPECT_EQ(a.tools.size(), 3);
    EXPECT_EQ(a.tools[2].riskTier, ToolRiskTier::highRisk);
    EXPECT_EQ(a.usage.monthlyLimitLabel, QStringLiteral("— / — ZPU"));
    EXPECT_EQ(a.extras.size(), 5);
    EXPECT_EQ(a, RightPanelSnapshot::placeholder());

    RightPanelSnapshot b = a;
    a.degradedReasons = { RightPanelDegradedReason::toolsUnavailable,
        RightPanelDegradedReason::creditsUnavailable };
    b.degradedReasons = { RightPanelDegradedReason::creditsUnavailable,
        RightPanelDegradedReason::toolsUnavailable };
    // The same two reasons in another order make the snapshots unequal, because the list is
    // compared element by element.
    EXPECT_NE(a, b);
    EXPECT_EQ(RightPanelEnums::degradedReasonFromRaw("toolsUnavailable"),
        RightPanelDegradedReason::toolsUnavailable);
    // Raw names must match exactly; a capital first letter gives no reason at all.
    EXPECT_EQ(RightPanelEnums::degradedReasonFromRaw("ToolsUnavailable"), std::nullopt);
}
