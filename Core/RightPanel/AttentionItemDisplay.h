#pragma once

#include "Core/L10n/UserErrorMessage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the user does with an attention item.
enum class AttentionAction { act, snooze, dismiss, acknowledge, approve, reject };

namespace AttentionActions {
QString toRaw(AttentionAction action);
std::optional<AttentionAction> fromRaw(const QString& raw);
// The item's status after the action: "acted", "snoozed" or "dismissed".
QString resultStatus(AttentionAction action);
} // namespace AttentionActions

// Something the agent left for the user: a notice, a question, a choice, an approval. Identified
// by `feedId`; actions address it by `sourceId`.
struct AttentionItemDisplay
{
    enum class InteractionType {
        acknowledge,
        binary,
        choice,
        multiSelect,
        textReply,
        approveReject,
        review
    };

    // One answer a choice offers; identified by `id`.
    struct ResponseOption
    {
        QString id;
        QString label;
        bool operator==(const ResponseOption&) const = default;
    };

    QString feedId;
    QString sourceId;
    QString sourceKind;
    std::optional<QString> sourceSessionId;
    QString title;
    std::optional<QString> body;
    QString status;
    double priority = 0;
    std::optional<QDateTime> createdAt;
    InteractionType interactionType = InteractionType::acknowledge;
    QList<ResponseOption> responseOptions;
    QStringList capabilities;
    std::optional<QString> outcomeSummary;
    std::optional<bool> outcomeSuccess;
    std::optional<QString> outcomeError;
    std::optional<QString> followUpSessionId;
    std::optional<QDateTime> handledAt;
    // Kept by the client, never read from the backend: why the user's last answer to this item
    // failed (the text it carried comes back as the item's draft, AttentionReplies).
    std::optional<UserErrorMessage> failedActionError;

    // Where the item's actions go: the source id as one encoded path segment. Throws
    // Vorix::VorixError for a source id that cannot be one ("", "." or "..").
    QString actionPath() const;

    // None without a text "feed_id".
    static std::optional<AttentionItemDisplay> fromJSONObject(const QJsonObject& object);
    static QString toRaw(InteractionType type);
    static std::optional<InteractionType> interactionTypeFromRaw(const QString& raw);

    bool operator==(const AttentionItemDisplay&) const = default;
};

// One page of the attention feed with the number of items still waiting.
struct AttentionFeedPage
{
    QList<AttentionItemDisplay> items;
    qint64 pendingCount = 0;

    bool operator==(const AttentionFeedPage&) const = default;
};
