/*
 * Each function asks VorixL10n for its text again on every call and keeps no copy, so nothing here
 * has to be refreshed.
 */
#include "ChatTexts.h"

#include "Core/L10n/VorixL10n.h"

namespace ChatTexts {

using VorixL10n::Key;

QString homeSession() { return VorixL10n::text(Key::chatHomeSession); }

QString mainSessionFallback() { return VorixL10n::text(Key::chatMainSessionFallback); }

QString sessionRoundsLabel(qint64 count)
{
    // Plain digits without group separators: 1200 is inserted as "1200".
    const QString number = QString::number(count);
    return VorixL10n::text(Key::chatSessionRoundsLabel, { { u"count", number } });
}

QString newChatFallback() { return VorixL10n::text(Key::chatNewChatFallback); }

QString agentSessionFallback() { return VorixL10n::text(Key::chatAgentSessionFallback); }

QString cronSessionFallback() { return VorixL10n::text(Key::chatCronSessionFallback); }

} // namespace ChatTexts
