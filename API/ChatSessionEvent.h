#pragma once

#include "API/RawChatMessage.h"
#include "API/RawChatSessionSummary.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace Vorix {

// What happened to a session as a whole.
enum class ChatSessionLifecyclePhase { created, archived, restored, deleted };

QString toRaw(ChatSessionLifecyclePhase phase);
// Exact, case-sensitive; anything else is no phase.
std::optional<ChatSessionLifecyclePhase> chatSessionLifecyclePhaseFromRaw(QStringView raw);

// Tells a member sent as null from a member not sent: an optional sentinel is absent (not sent),
// present without a value (sent as null, or unreadable), or present with a value.
template <typename T> struct OptionalSentinel
{
    std::optional<T> value;

    bool operator==(const OptionalSentinel&) const = default;
};

// One change announced on the live session-event stream. Every case names its session.
struct ChatSessionEvent
{
    struct MessageAppended
    {
        QString sessionID;
        RawChatMessage message;
        bool operator==(const MessageAppended&) const = default;
    };
    struct MessagesCleared
    {
        QString sessionID;
        qint64 deletedCount = 0;
        bool operator==(const MessagesCleared&) const = default;
    };
    struct SessionMetadataUpdated
    {
        QString sessionID;
        std::optional<QString> title;
        std::optional<QDateTime> lastActiveAt;
        std::optional<qint64> messageCount;
        std::optional<QString> status;
        std::optional<OptionalSentinel<QDateTime>> runningSince;
        std::optional<qint64> activityCount;
        bool operator==(const SessionMetadataUpdated&) const = default;
    };
    struct SessionLifecycleChanged
    {
        QString sessionID;
        ChatSessionLifecyclePhase phase = ChatSessionLifecyclePhase::created;
        std::optional<RawChatSessionSummary> summary;
        bool operator==(const SessionLifecycleChanged&) const = default;
    };

    std::variant<MessageAppended, MessagesCleared, SessionMetadataUpdated, SessionLifecycleChanged>
        value;

    const QString& sessionID() const;

    bool operator==(const ChatSessionEvent&) const = default;
};

} // namespace Vorix
