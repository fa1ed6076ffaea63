/*
 * Builds the three knowledge records from JSON objects whose key names vary, trying a preferred
 * key and then an alternative for most fields. A record without an identifier under either key is
 * rejected; other gaps get a default, or stay empty in the case of the creation time.
 */
#include "KnowledgeRecords.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

#include "Support/JsonHelpers.h"

using RightPanelJsonReading::firstText;
using RightPanelJsonReading::text;

namespace {

std::optional<bool> boolean(const QJsonObject& object, const QString& key)
{
    // Only a real JSON boolean counts; the number 1 or the text "true" gives none, so the caller
    // can go on to its next key.
    const QJsonValue value = object.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

} // namespace

std::optional<KnowledgeBelief> KnowledgeBelief::fromJSON(const QJsonObject& object)
{
    std::optional<QString> id
        = firstText(object, QStringLiteral("belief_id"), QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    KnowledgeBelief belief;
    belief.id = std::move(*id);
    // A belief without a subject shows a dash, while a missing predicate is left empty.
    belief.subject = firstText(object, QStringLiteral("subject"), QStringLiteral("subject_id"))
                         .value_or(QStringLiteral("—"));
    belief.predicate = firstText(object, QStringLiteral("predicate"), QStringLiteral("claim"))
                           .value_or(QString());
    const QJsonValue confidence = object.value(QStringLiteral("confidence"));
    // A confidence sent as text, such as "0.9", is not converted and counts as 0.
    belief.confidence = confidence.isDouble() ? Vorix::Json::toFiniteDouble(confidence) : 0;
    std::optional<bool> retracted = boolean(object, QStringLiteral("is_retracted"));
    // The first key wins whenever it is a boolean, even a false one: is_retracted false with
    // retracted true gives false.
    belief.isRetracted
        = retracted ? *retracted : boolean(object, QStringLiteral("retracted")).value_or(false);
    return belief;
}

std::optional<KnowledgeObservation> KnowledgeObservation::fromJSON(const QJsonObject& object)
{
    std::optional<QString> id
        = firstText(object, QStringLiteral("observation_id"), QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    KnowledgeObservation observation;
    // Reads the id as its fallback, so it must come before the move below; the hit title further
    // down depends on the same order.
    observation.summary
        = firstText(object, QStringLiteral("summary"), QStringLiteral("text")).value_or(*id);
    observation.id = std::move(*id);
    observation.createdAt = RightPanelJsonReading::dateTime(object, QStringLiteral("created_at"));
    return observation;
}

std::optional<KnowledgeSearchHit> KnowledgeSearchHit::fromJSON(const QJsonObject& object)
{
    // Here the plain "id" is tried first, unlike the beliefs and observations, which prefer their
    // specific key.
    std::optional<QString> id
        = firstText(object, QStringLiteral("id"), QStringLiteral("source_id"));
    if (!id)
        return std::nullopt;
    KnowledgeSearchHit hit;
    hit.title
        = firstText(object, QStringLiteral("title"), QStringLiteral("display_name")).value_or(*id);
    hit.id = std::move(*id);
    hit.snippet = firstText(object, QStringLiteral("snippet"), QStringLiteral("preview"))
                      .value_or(QString());
    hit.kind = firstText(object, QStringLiteral("kind"), QStringLiteral("source_type"))
                   .value_or(QStringLiteral("result"));
    return hit;
}
