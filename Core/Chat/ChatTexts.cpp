#include "ChatTexts.h"

namespace ChatTexts {

QString homeSession() { return QStringLiteral("Home Session"); }

QString mainSessionFallback() { return QStringLiteral("Main Session"); }

QString sessionRoundsLabel(qint64 count)
{
    return QStringLiteral("Chat (") + QString::number(count) + QStringLiteral(" rounds)");
}

QString newChatFallback() { return QStringLiteral("New Chat"); }

QString agentSessionFallback() { return QStringLiteral("Agent Session"); }

QString cronSessionFallback() { return QStringLiteral("Scheduled Run"); }

} // namespace ChatTexts
