/*
 * Turns the service's answers into the plain records the view shows, filling absent fields with
 * defaults. Tags come from the generated response type; subjects and goals come from raw JSON and
 * yield none when they have no id.
 */
#include "AgentDetailRecords.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

#include "API/Generated/Schemas.h"

using RightPanelJsonReading::dateTime;
using RightPanelJsonReading::firstText;
using RightPanelJsonReading::text;

TagDisplay TagDisplay::fromResponse(const VorixAPI::Components::Schemas::TagResponse& response)
{
    // The values follow the order of the struct's fields, and swapping the two neighbouring flags
    // would still compile. A tag that states neither counts as unconfirmed but active.
    return { response.tagId, response.name, response._type, response.confirmed.value_or(false),
        response.isActive.value_or(true), response.usageCount.value_or(0) };
}

std::optional<RetainedSubjectDisplay> RetainedSubjectDisplay::fromJSON(const QJsonObject& object)
{
    std::optional<QString> id
        = firstText(object, QStringLiteral("subject_id"), QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    RetainedSubjectDisplay subject;
    // The name falls back to the id, so it must be set before the id is moved away on the next
    // line.
    subject.displayName = text(object, QStringLiteral("display_name")).value_or(*id);
    subject.id = std::move(*id);
    subject.kind = firstText(object, QStringLiteral("kind"), QStringLiteral("subject_kind"));
    subject.lastSeen = dateTime(object, QStringLiteral("last_seen_at"));
    return subject;
}

std::optional<GoalDisplay> GoalDisplay::fromJSON(const QJsonObject& object)
{
    std::optional<QString> id = firstText(object, QStringLiteral("id"), QStringLiteral("goal_id"));
    if (!id)
        return std::nullopt;
    GoalDisplay goal;
    // An item holding only the id "g7" gets the title "g7" and the status "active".
    goal.title
        = firstText(object, QStringLiteral("title"), QStringLiteral("content")).value_or(*id);
    goal.id = std::move(*id);
    goal.status = text(object, QStringLiteral("status")).value_or(QStringLiteral("active"));
    goal.lastExecutedAt = dateTime(object, QStringLiteral("last_executed_at"));
    return goal;
}
