#pragma once

#include "Core/RightPanel/HeartbeatTaskDisplay.h"
#include "Core/RightPanel/ToolDisplay.h"
#include "Core/RightPanel/UsageSnapshot.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

// The mappings from the backend's answers to the right panel's records that belong to no single
// record. None throws: a bad member takes its default, a bad entry is dropped from its list.
namespace RightPanelParsing {

// Server tools, device tools, then "tools" (else "items"), each list taken only when all of its
// elements are objects.
QList<ToolDisplay> parseToolsSummary(const QJsonObject& object);
// None without a non-empty "name".
std::optional<ToolDisplay> parseToolDisplay(const QJsonObject& object);
// The "tasks" and "pulses" lists, independent of each other.
HeartbeatTasksDisplay parseHeartbeatTasksResponse(const QJsonObject& object);

// None for an object without members; otherwise status "none" unless given.
std::optional<SubscriptionDisplay> parseSubscription(const QJsonObject& object);
std::optional<CreditPlanOption> parseCreditPlanOption(const QJsonObject& object);
std::optional<CreditPackOption> parseCreditPackOption(const QJsonObject& object);
// The id is a text, or an integer written in decimal.
std::optional<CreditTransactionDisplay> parseCreditTransaction(const QJsonObject& object);
std::optional<UsagePurposeDatum> parseUsagePurposeDatum(const QJsonObject& object);

// The usage panel's snapshot from the credit answers; any of them may be empty.
UsageSnapshot assembleUsageSnapshot(const QJsonObject& balance, const QJsonObject& spendingCap,
    const QJsonObject& config, const QJsonObject& subscription, const QJsonObject& usage,
    const QJsonArray& transactions);

// "pending_count", else "total_count", cut toward zero; else 0.
qint64 readPendingCount(const QJsonObject& object);

} // namespace RightPanelParsing
