#pragma once

#include <QString>

// The localised texts the chat model shows, in the current interface language.
namespace ChatTexts {

QString homeSession();
QString mainSessionFallback();
// "Chat ({count} rounds)" in English.
QString sessionRoundsLabel(qint64 count);
QString newChatFallback();
QString agentSessionFallback();
QString cronSessionFallback();

} // namespace ChatTexts
