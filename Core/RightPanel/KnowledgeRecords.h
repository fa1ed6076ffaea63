#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Something the service believes about a subject; identified by `id`.
struct KnowledgeBelief
{
    QString id;
    QString subject;
    QString predicate;
    double confidence = 0;
    bool isRetracted = false;

    // None without a string "belief_id" or "id".
    static std::optional<KnowledgeBelief> fromJSON(const QJsonObject& object);
    bool operator==(const KnowledgeBelief&) const = default;
};

// A dated observation in the knowledge store; identified by `id`.
struct KnowledgeObservation
{
    QString id;
    QString summary;
    std::optional<QDateTime> createdAt;

    // None without a string "observation_id" or "id".
    static std::optional<KnowledgeObservation> fromJSON(const QJsonObject& object);
    bool operator==(const KnowledgeObservation&) const = default;
};

// One match of a knowledge search; identified by `id`.
struct KnowledgeSearchHit
{
    QString id;
    QString title;
    QString snippet;
    QString kind;

    // None without a string "id" or "source_id".
    static std::optional<KnowledgeSearchHit> fromJSON(const QJsonObject& object);
    bool operator==(const KnowledgeSearchHit&) const = default;
};
