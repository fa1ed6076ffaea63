#pragma once

#include "Core/LocalAgent/ChatComposeAttachment.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// A message the user sent while the session's reply was still streaming; it goes out after the
// reply ends. Stored with the session's unsent state.
struct QueuedFollowUp
{
    QString body;
    QList<ChatComposeAttachment> attachments;
    QDateTime queuedAt;

    // {"body", "attachments", "queuedAt"} with the date in whole seconds UTC.
    QJsonObject toJson() const;
    // Throws Vorix::VorixError for a missing or mistyped key; other keys are ignored.
    static QueuedFollowUp fromJson(const QJsonObject& object);

    bool operator==(const QueuedFollowUp&) const = default;
};

// The date form of the pending-send files: "YYYY-MM-DDTHH:MM:SSZ", UTC, whole seconds.
namespace PendingDate {
QString format(const QDateTime& date);
// Throws Vorix::VorixError for any other form (fractions and offsets included).
QDateTime parse(const QJsonValue& value, const char* key);
} // namespace PendingDate
