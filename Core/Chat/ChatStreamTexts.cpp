/*
 * Turns what a streaming reply reports, either an exception or a payload of strings, into short
 * localised lines. streamErrorText hands the raw text of a ChatStreamError to backendErrorText,
 * which looks for known phrases from top to bottom and stops at the first hit; a text that matches
 * nothing is wrapped in the general failure line. The two label functions read a payload and give
 * nullopt when there is nothing to show. No state is kept between calls.
 */
#include "ChatStreamTexts.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"

// The base is built before the member, so the message is formatted while backendText still holds
// its text; the move comes after.
ChatStreamError::ChatStreamError(QString backendText)
    : VorixError(QStringLiteral("backend(\"%1\")").arg(backendText))
    , m_backendText(std::move(backendText))
{
}

namespace ChatStreamTexts {

QString streamErrorText(const std::exception& error)
{
    if (const auto* stream = dynamic_cast<const ChatStreamError*>(&error))
        return backendErrorText(stream->backendText());
    return UserErrorText::actionFailed(
        VorixL10n::Key::chatFailedStream, UserErrorText::describe(error));
}

QString backendErrorText(const QString& raw)
{
    using VorixL10n::Key;
    const QString t = raw.trimmed();
    const QString l = t.toLower();
    // Phrases are looked for in the lower-cased copy, so they must be written in lower case here.
    // The texts that quote the backend use `t`, which keeps its casing.
    const auto has = [&](const char* phrase) { return l.contains(QLatin1String(phrase)); };
    if (has("blocked_unlaunched"))
        return VorixL10n::text(Key::chatStreamBlocked);
    if (has("insufficient_credits"))
        return VorixL10n::text(Key::chatStreamNoCredits);
    if (has("monthly spending limit reached"))
        return VorixL10n::text(Key::chatStreamMonthlyLimit);
    if (has("rate_limited") || has("too many requests"))
        return VorixL10n::text(Key::chatStreamRateLimited);
    if (has("unexpected `tool_use_id`") || has("unexpected tool_use_id")
        || has("no tool call found for function call output"))
        return VorixL10n::text(Key::chatErrorHistoryCorrupted);
    // A text with the excluded marker falls through to the general cases below.
    if (has("budget cap") && !has("test:synthetic_owner"))
        return VorixL10n::text(Key::chatStreamBudgetCap, { { u"diagnostic", t } });
    // A bare code ("stream_error") is the backend's word for programs: the user is told the
    // reply failed, in plain words.
    if (UserErrorText::isBareCode(t))
        return UserErrorText::actionFailed(
            Key::chatFailedStream, VorixL10n::text(Key::errorUnexpected));
    // The backend's own words are all there is to say; kept as the backend wrote them.
    return UserErrorText::actionFailed(
        Key::chatFailedStream, QStringLiteral("backend(\"") + t + QStringLiteral("\")"));
}

std::optional<QString> progressLabel(const QMap<QString, QString>& payload)
{
    const auto found = payload.constFind(QStringLiteral("stage"));
    if (found == payload.cend())
        return std::nullopt;
    const QString stage = found->trimmed();
    if (stage.isEmpty())
        return std::nullopt;
    using Key = VorixL10n::Key;
    if (stage == QLatin1String("context_resolving"))
        return VorixL10n::text(Key::chatStreamProgressContextResolving);
    if (stage == QLatin1String("tokens_counting"))
        return VorixL10n::text(Key::chatStreamProgressTokensCounting);
    if (stage == QLatin1String("llm_requesting"))
        return VorixL10n::text(Key::chatStreamProgressLlmRequesting);
    if (stage == QLatin1String("tool_executing"))
        return VorixL10n::text(Key::chatStreamProgressToolExecuting);
    // A stage unknown here still gets a label; only a missing or blank one gives none.
    return VorixL10n::text(Key::chatStreamProgressGeneric);
}

std::optional<QString> toolStatusLabel(const QMap<QString, QString>& payload)
{
    const QString tool = payload.value(QStringLiteral("tool")).trimmed();
    const QString status = payload.value(QStringLiteral("status")).trimmed();
    // The comparison is case-sensitive, and a missing key reads as an empty string, so it gives no
    // label either.
    if (tool.isEmpty() || status != QLatin1String("running"))
        return std::nullopt;
    return VorixL10n::text(VorixL10n::Key::chatStreamProgressToolExecuting);
}

} // namespace ChatStreamTexts
