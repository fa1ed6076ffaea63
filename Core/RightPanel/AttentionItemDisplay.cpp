/*
 * Translates attention items between the backend's JSON and the client's types. The enums are tied
 * to their raw strings by position in two arrays, used in both directions. fromJSONObject insists
 * only on the feed id and gives other fields a fallback or leaves them empty, so that an
 * incomplete item can still be shown; actionPath later builds the request path from the source id
 * it stored.
 */
#include "AttentionItemDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

#include "Support/PathSegment.h"

namespace {
// Must keep the order of AttentionAction, since toRaw uses the enum value as index and fromRaw
// casts the index back. A new action needs its string at the same position and a higher bound in
// fromRaw.
const QString kActions[]
    = { QStringLiteral("act"), QStringLiteral("snooze"), QStringLiteral("dismiss"),
          QStringLiteral("acknowledge"), QStringLiteral("approve"), QStringLiteral("reject") };
// Bound to the order of InteractionType in the same way, with the bound in interactionTypeFromRaw.
const QString kInteractions[] = { QStringLiteral("acknowledge"), QStringLiteral("binary"),
    QStringLiteral("choice"), QStringLiteral("multi_select"), QStringLiteral("text_reply"),
    QStringLiteral("approve_reject"), QStringLiteral("review") };
} // namespace

namespace AttentionActions {

QString toRaw(AttentionAction action) { return kActions[size_t(action)]; }

std::optional<AttentionAction> fromRaw(const QString& raw)
{
    for (int i = 0; i < 6; ++i) {
        if (kActions[i] == raw)
            return AttentionAction(i);
    }
    return std::nullopt;
}

// Reject counts as dismissed, while approve and acknowledge share "acted" with act.
QString resultStatus(AttentionAction action)
{
    switch (action) {
    case AttentionAction::snooze:
        return QStringLiteral("snoozed");
    case AttentionAction::dismiss:
    case AttentionAction::reject:
        return QStringLiteral("dismissed");
    case AttentionAction::act:
    case AttentionAction::acknowledge:
    case AttentionAction::approve:
        break;
    }
    return QStringLiteral("acted");
}

} // namespace AttentionActions

QString AttentionItemDisplay::toRaw(InteractionType type) { return kInteractions[size_t(type)]; }

std::optional<AttentionItemDisplay::InteractionType> AttentionItemDisplay::interactionTypeFromRaw(
    const QString& raw)
{
    for (int i = 0; i < 7; ++i) {
        if (kInteractions[i] == raw)
            return InteractionType(i);
    }
    return std::nullopt;
}

std::optional<AttentionItemDisplay> AttentionItemDisplay::fromJSONObject(const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> feedId = text(object, QStringLiteral("feed_id"));
    if (!feedId)
        return std::nullopt;
    AttentionItemDisplay item;
    // Has to come before the next line, which moves the string out of feedId.
    item.sourceId = text(object, QStringLiteral("source_id")).value_or(*feedId);
    item.feedId = std::move(*feedId);
    item.sourceKind
        = text(object, QStringLiteral("source_kind")).value_or(QStringLiteral("unknown"));
    item.sourceSessionId = text(object, QStringLiteral("source_session_id"));
    item.title = text(object, QStringLiteral("title")).value_or(QStringLiteral("Untitled"));
    item.body = text(object, QStringLiteral("body"));
    item.status = text(object, QStringLiteral("status")).value_or(QStringLiteral("pending"));
    item.priority = jsonNumber(object, { QStringLiteral("priority") });
    item.createdAt = dateTime(object, QStringLiteral("created_at"));
    // Falls back twice: a missing type is read as "acknowledge", and a string that names no known
    // type also ends as acknowledge.
    item.interactionType = interactionTypeFromRaw(
        text(object, QStringLiteral("interaction_type")).value_or(QStringLiteral("acknowledge")))
                               .value_or(InteractionType::acknowledge);
    // An option lacking an id or a label is dropped and the others are kept. This can change the
    // chips: a binary item left with one option no longer counts as a pair in
    // AttentionRowModel::chips.
    for (const QJsonObject& option :
        objectList(object, QStringLiteral("response_options")).value_or(QList<QJsonObject>())) {
        std::optional<QString> id = text(option, QStringLiteral("id"));
        std::optional<QString> label = text(option, QStringLiteral("label"));
        if (id && label)
            item.responseOptions.append({ std::move(*id), std::move(*label) });
    }
    item.capabilities = textList(object, QStringLiteral("capabilities")).value_or(QStringList());
    item.outcomeSummary = text(object, QStringLiteral("outcome_summary"));
    item.outcomeSuccess = flag(object, QStringLiteral("outcome_success"));
    item.outcomeError = text(object, QStringLiteral("outcome_error"));
    item.followUpSessionId = text(object, QStringLiteral("follow_up_session_id"));
    item.handledAt = dateTime(object, QStringLiteral("handled_at"));
    return item;
}

QString AttentionItemDisplay::actionPath() const
{
    // The id is encoded before the parts are joined, so that it fills exactly one segment between
    // the fixed prefix and "/actions".
    return QStringLiteral("/api/agent/guidance/inbox/")
        + QString::fromLatin1(Vorix::PathSegment::encode(sourceId)) + QStringLiteral("/actions");
}
