#include "ChatStreamTexts.h"

#include "Core/L10n/VorixL10n.h"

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
    const auto* vorix = dynamic_cast<const Vorix::VorixError*>(&error);
    return QStringLiteral("Stream failed: ")
        + (vorix ? vorix->description() : QString::fromUtf8(error.what()));
}

QString backendErrorText(const QString& raw)
{
    const QString t = raw.trimmed();
    const QString l = t.toLower();
    const auto has = [&](const char* phrase) { return l.contains(QLatin1String(phrase)); };
    if (has("blocked_unlaunched"))
        return QStringLiteral(
            "Your account isn't enabled for the public launch yet. If you have an "
            "invite, contact support; otherwise open Settings → Billing to "
            "subscribe.");
    if (has("insufficient_credits"))
        return QStringLiteral(
            "You're out of credits for this period. Open Settings → Credits to "
            "top up, or subscribe in Settings → Billing for a monthly allowance.");
    if (has("monthly spending limit reached"))
        return QStringLiteral("You've hit your monthly spending limit. Raise it in Settings → "
                              "Credits, or wait for the next billing period.");
    if (has("rate_limited") || has("too many requests"))
        return QStringLiteral("Too many requests in a short window. Try again in a moment.");
    if (has("unexpected `tool_use_id`") || has("unexpected tool_use_id")
        || has("no tool call found for function call output"))
        return VorixL10n::text(VorixL10n::Key::chatErrorHistoryCorrupted);
    if (has("budget cap") && !has("test:synthetic_owner"))
        return QStringLiteral("You've hit a spending cap for this period. Raise it in Settings → "
                              "Credits (or wait for the next window). If this looks wrong, the "
                              "diagnostic is: ")
            + t;
    return QStringLiteral("Stream failed: backend(\"") + t + QStringLiteral("\")");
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
    return VorixL10n::text(Key::chatStreamProgressGeneric);
}

std::optional<QString> toolStatusLabel(const QMap<QString, QString>& payload)
{
    const QString tool = payload.value(QStringLiteral("tool")).trimmed();
    const QString status = payload.value(QStringLiteral("status")).trimmed();
    if (tool.isEmpty() || status != QLatin1String("running"))
        return std::nullopt;
    return VorixL10n::text(VorixL10n::Key::chatStreamProgressToolExecuting);
}

} // namespace ChatStreamTexts
