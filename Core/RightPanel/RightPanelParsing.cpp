/*
 * Turns the backend's JSON answers into the values the right panel displays. The record parsers
 * return none when the member that identifies the record is missing, and otherwise fill gaps with
 * defaults, so an incomplete record can still be shown. The list parsers run them over the arrays
 * of an answer, and assembleUsageSnapshot joins several billing answers into one UsageSnapshot.
 * The functions keep no state and depend on no order of calls; the rules for single members come
 * from RightPanelJsonReading.
 */
#include "RightPanelParsing.h"

#include "Core/RightPanel/HeartbeatTaskDisplay.h"
#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Core/RightPanel/RightPanelRecordList.h"
#include "Support/JsonHelpers.h"

#include <algorithm>

namespace RightPanelParsing {

using namespace RightPanelJsonReading;

namespace {

std::optional<QUrl> urlMember(const QJsonObject& object, const QString& key)
{
    const std::optional<QString> value = text(object, key);
    if (!value)
        return std::nullopt;
    // StrictMode refuses malformed text that the default tolerant mode would repair, such as a "%"
    // without two hex digits after it.
    const QUrl url(*value, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

// Joins the lists in a fixed order: server tools, device tools, then "tools" or, only when that is
// absent, "items". An absent list counts as empty, and since objectList refuses a list with one
// element that is no object, such an element costs its own list but not the others.
QList<ToolDisplay> parseToolsSummary(const QJsonObject& object)
{
    QList<QJsonObject> all
        = objectList(object, QStringLiteral("server_tools")).value_or(QList<QJsonObject>());
    all.append(objectList(object, QStringLiteral("device_tools")).value_or(QList<QJsonObject>()));
    if (const std::optional<QList<QJsonObject>> rest
        = firstObjectList(object, QStringLiteral("tools"), QStringLiteral("items")))
        all.append(*rest);
    return records<ToolDisplay>(std::optional(all), parseToolDisplay);
}

std::optional<ToolDisplay> parseToolDisplay(const QJsonObject& object)
{
    std::optional<QString> name = nonEmptyText(object, QStringLiteral("name"));
    if (!name)
        return std::nullopt;
    ToolDisplay tool;
    tool.name = std::move(*name);
    // "risk" is read only when "safety_level" holds no text; lowercasing then lets "HIGH_RISK"
    // match.
    std::optional<QString> risk = text(object, QStringLiteral("safety_level"));
    if (!risk)
        risk = text(object, QStringLiteral("risk"));
    const QString lowered = risk.value_or(QStringLiteral("safe")).toLower();
    if (lowered == QLatin1String("dangerous") || lowered == QLatin1String("high_risk")
        || lowered == QLatin1String("high-risk"))
        tool.riskTier = ToolRiskTier::highRisk;
    else if (lowered == QLatin1String("restricted") || lowered == QLatin1String("review")
        || lowered == QLatin1String("cautious"))
        tool.riskTier = ToolRiskTier::restricted;
    else
        tool.riskTier = ToolRiskTier::safe;
    std::optional<bool> confirm = flag(object, QStringLiteral("requires_confirmation"));
    if (!confirm)
        confirm = flag(object, QStringLiteral("confirm"));
    // The default depends on the tier, so riskTier must be set before this line. A tool marked
    // "review" without either flag needs confirmation; an explicit false wins over the tier.
    tool.requiresConfirmation = confirm.value_or(tool.riskTier != ToolRiskTier::safe);
    std::optional<bool> autoExecute = flag(object, QStringLiteral("auto_execute"));
    if (!autoExecute)
        autoExecute = flag(object, QStringLiteral("autoExecute"));
    tool.autoExecute = autoExecute.value_or(false);
    tool.deviceId = text(object, QStringLiteral("device_id"));
    tool.enabled = flag(object, QStringLiteral("enabled")).value_or(true);
    return tool;
}

HeartbeatTasksDisplay parseHeartbeatTasksResponse(const QJsonObject& object)
{
    HeartbeatTasksDisplay result;
    result.tasks = records<HeartbeatTaskDisplay>(
        objectList(object, QStringLiteral("tasks")), HeartbeatTaskDisplay::fromJSONObject);
    const QList<QJsonObject> pulses
        = objectList(object, QStringLiteral("pulses")).value_or(QList<QJsonObject>());
    // A plain loop because the pulse reader also takes an index. It is the position in the answer,
    // not in the result: if the second of three pulses is refused, the third is still read with
    // index 2.
    for (qsizetype i = 0; i < pulses.size(); ++i) {
        if (std::optional<HeartbeatPulseDisplay> pulse
            = HeartbeatPulseDisplay::fromJSONObject(i, pulses[i]))
            result.pulses.append(std::move(*pulse));
    }
    return result;
}

// An empty object means no subscription. Any other object gives one, with the status "none" when
// the answer names no status.
std::optional<SubscriptionDisplay> parseSubscription(const QJsonObject& object)
{
    if (object.isEmpty())
        return std::nullopt;
    SubscriptionDisplay subscription;
    subscription.planId = text(object, QStringLiteral("plan_id"));
    subscription.status = text(object, QStringLiteral("status")).value_or(QStringLiteral("none"));
    subscription.currentPeriodStart = dateTime(object, QStringLiteral("current_period_start"));
    subscription.currentPeriodEnd = dateTime(object, QStringLiteral("current_period_end"));
    return subscription;
}

std::optional<CreditPlanOption> parseCreditPlanOption(const QJsonObject& object)
{
    std::optional<QString> id = text(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    CreditPlanOption plan;
    // Must come before `id` is moved from on the next statement, as the name falls back to the id.
    plan.displayName = text(object, QStringLiteral("display_name")).value_or(*id);
    plan.id = std::move(*id);
    plan.description = text(object, QStringLiteral("description")).value_or(QString());
    // Credits are whole numbers here, so 1500.9 becomes 1500, while the price keeps its fraction.
    plan.monthlyZpu = integerOrTruncated(object, QStringLiteral("monthly_zpu"));
    plan.priceUsdMonthly = jsonNumber(object, { QStringLiteral("price_usd_monthly") });
    plan.available = flag(object, QStringLiteral("available")).value_or(true);
    return plan;
}

std::optional<CreditPackOption> parseCreditPackOption(const QJsonObject& object)
{
    std::optional<QString> id = text(object, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    CreditPackOption pack;
    // Same order as in parseCreditPlanOption: copy the id as fallback name first, move it
    // afterwards.
    pack.displayName = text(object, QStringLiteral("display_name")).value_or(*id);
    pack.id = std::move(*id);
    pack.zpu = integerOrTruncated(object, QStringLiteral("zpu"));
    pack.priceUsd = jsonNumber(object, { QStringLiteral("price_usd") });
    pack.discountPct = jsonNumber(object, { QStringLiteral("discount_pct") });
    return pack;
}

std::optional<CreditTransactionDisplay> parseCreditTransaction(const QJsonObject& object)
{
    std::optional<QString> id = text(object, QStringLiteral("id"));
    // A numeric id is accepted as its decimal text, 42 as "42". Booleans are ruled out first
    // because `integer` would read true as 1 and invent an id; a fractional id leaves the record
    // without one, so it is refused.
    if (!id && !object.value(QStringLiteral("id")).isBool()) {
        if (const std::optional<qint64> number = integer(object, QStringLiteral("id")))
            id = QString::number(*number);
    }
    if (!id)
        return std::nullopt;
    CreditTransactionDisplay transaction;
    transaction.id = std::move(*id);
    transaction.type = text(object, QStringLiteral("type")).value_or(QStringLiteral("unknown"));
    transaction.amount = jsonNumber(object, { QStringLiteral("amount") });
    transaction.balanceAfter = jsonNumber(object, { QStringLiteral("balance_after") });
    transaction.createdAt = dateTime(object, QStringLiteral("created_at"));
    return transaction;
}

// The label comes from "purpose", else "category". There is no default label, so an entry with
// neither gives none.
std::optional<UsagePurposeDatum> parseUsagePurposeDatum(const QJsonObject& object)
{
    std::optional<QString> purpose = text(object, QStringLiteral("purpose"));
    if (!purpose)
        purpose = text(object, QStringLiteral("category"));
    if (!purpose)
        return std::nullopt;
    return UsagePurposeDatum { std::move(*purpose), jsonNumber(object, { QStringLiteral("zpu") }),
        integerOrTruncated(object, QStringLiteral("count")) };
}

UsageSnapshot assembleUsageSnapshot(const QJsonObject& balance, const QJsonObject& spendingCap,
    const QJsonObject& config, const QJsonObject& subscription, const QJsonObject& usage,
    const QJsonArray& transactions)
{
    // The second key counts only when the first has no usable number: an "available" of 0 wins
    // over a "balance" of 50.
    const double available
        = jsonNumber(balance, { QStringLiteral("available"), QStringLiteral("balance") });
    const double limit = jsonNumber(spendingCap, { QStringLiteral("monthly_limit_zpu") });
    const double spent = jsonNumber(
        spendingCap, { QStringLiteral("current_spent_zpu"), QStringLiteral("spent_zpu") });
    const bool hardStop = flag(spendingCap, QStringLiteral("hard_stop")).value_or(false);
    const double limitUSD = jsonNumber(spendingCap, { QStringLiteral("monthly_limit_usd") });
    const double threshold = jsonNumber(spendingCap, { QStringLiteral("alert_threshold") });

    UsageSnapshot snapshot;
    // A negative balance is shown as "0 ZPU" too.
    snapshot.balanceLabel = available > 0 ? formatAmount(available) + QStringLiteral(" ZPU")
                                          : QStringLiteral("0 ZPU");
    // With 120.5 spent of 500, an English locale gives "120.5 / 500 ZPU"; without a limit there is
    // nothing to compare with, so a dash stands in.
    snapshot.monthlyLimitLabel = limit > 0
        ? formatAmount(spent) + QStringLiteral(" / ") + formatAmount(limit) + QStringLiteral(" ZPU")
        : QStringLiteral("—");
    // Reached only under a hard stop: 500 spent of 500 counts, 600 of 500 without a hard stop does
    // not. The test for a positive limit keeps a missing cap, read as 0 spent of 0, from counting
    // as reached.
    snapshot.limitReached = hardStop && limit > 0 && spent >= limit;
    // Either a positive balance or a positive limit is enough, so a balance of 0 with a limit of
    // 500 is still available.
    snapshot.isAvailable = std::max(available, limit) > 0;
    // Without a limit both grant fields keep their initial values, so they are set together or not
    // at all.
    if (limit > 0) {
        snapshot.grantCurrent = spent;
        snapshot.grantTotal = limit;
    }
    if (limitUSD > 0)
        snapshot.spendingCapUSD = limitUSD;
    // jsonNumber gives 0 for a missing threshold as well as for a real 0, so both end up as 0.8.
    snapshot.spendingCapAlertThreshold = threshold > 0 ? threshold : 0.8;
    snapshot.spendingCapHardStop = hardStop;
    // value_or returns the list by value, which keeps it alive for the whole loop; a reference
    // into the temporary optional would dangle. Entries without a model name are left out.
    for (const QJsonObject& entry :
        objectList(usage, QStringLiteral("by_model")).value_or(QList<QJsonObject>())) {
        if (std::optional<QString> model = text(entry, QStringLiteral("model")))
            snapshot.usageByModel.append(
                { std::move(*model), jsonNumber(entry, { QStringLiteral("zpu") }),
                    jsonNumber(entry, { QStringLiteral("pct") }) });
    }
    snapshot.portalURL = urlMember(config, QStringLiteral("web_billing_url"));
    snapshot.subscribeURL = urlMember(config, QStringLiteral("web_credits_url"));
    snapshot.subscription = parseSubscription(subscription);
    snapshot.plans = records<CreditPlanOption>(
        objectList(config, QStringLiteral("plans")), parseCreditPlanOption);
    snapshot.packs = records<CreditPackOption>(
        objectList(config, QStringLiteral("packs")), parseCreditPackOption);
    // Read element by element instead of through objectList, so an element that is no object costs
    // only itself and not the whole list.
    for (const QJsonValue& element : transactions) {
        if (!element.isObject())
            continue;
        if (std::optional<CreditTransactionDisplay> transaction
            = parseCreditTransaction(element.toObject()))
            snapshot.transactions.append(std::move(*transaction));
    }
    // Days keep the order of the answer, and the date stays text; an entry without one is left
    // out.
    for (const QJsonObject& entry :
        objectList(usage, QStringLiteral("by_day")).value_or(QList<QJsonObject>())) {
        if (std::optional<QString> date = text(entry, QStringLiteral("date")))
            snapshot.usageByDay.append(
                { std::move(*date), jsonNumber(entry, { QStringLiteral("zpu") }) });
    }
    snapshot.usageByPurpose = records<UsagePurposeDatum>(
        objectList(usage, QStringLiteral("by_purpose")), parseUsagePurposeDatum);
    return snapshot;
}

// "total_count" is used only when "pending_count" is not a number; a pending count of 0 is an
// answer and is returned.
qint64 readPendingCount(const QJsonObject& object)
{
    for (const QString& key : { QStringLiteral("pending_count"), QStringLiteral("total_count") }) {
        const QJsonValue value = object.value(key);
        if (value.isDouble()) {
            if (const std::optional<qint64> exact = Vorix::Json::toInt64(value))
                return *exact;
            // Reached when toInt64 gives nothing: a fraction such as 3.7 becomes 3, and a number
            // beyond 64 bits becomes 0.
            return truncatedToInteger(value.toDouble());
        }
    }
    return 0;
}

} // namespace RightPanelParsing
