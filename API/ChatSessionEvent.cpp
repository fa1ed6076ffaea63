/*
 * Translates session lifecycle phases to and from their raw strings and reads the session ID out
 * of whichever event is held.
 */
#include "ChatSessionEvent.h"

namespace Vorix {

QString toRaw(ChatSessionLifecyclePhase phase)
{
    switch (phase) {
    case ChatSessionLifecyclePhase::created:
        return QStringLiteral("created");
    case ChatSessionLifecyclePhase::archived:
        return QStringLiteral("archived");
    case ChatSessionLifecyclePhase::restored:
        return QStringLiteral("restored");
    case ChatSessionLifecyclePhase::deleted:
        return QStringLiteral("deleted");
    }
    return QString();
}

std::optional<ChatSessionLifecyclePhase> chatSessionLifecyclePhaseFromRaw(QStringView raw)
{
    // Matching goes through toRaw, so each spelling is written once. A new phase must be added to
    // this list as well as to the switch, or its string would not be recognized.
    for (const auto phase :
        { ChatSessionLifecyclePhase::created, ChatSessionLifecyclePhase::archived,
            ChatSessionLifecyclePhase::restored, ChatSessionLifecyclePhase::deleted }) {
        if (raw == toRaw(phase))
            return phase;
    }
    return std::nullopt;
}

const QString& ChatSessionEvent::sessionID() const
{
    // The explicit return type matters: without it the lambda would return a copy, and the method
    // a reference to a dead temporary.
    return std::visit([](const auto& event) -> const QString& { return event.sessionID; }, value);
}

} // namespace Vorix
