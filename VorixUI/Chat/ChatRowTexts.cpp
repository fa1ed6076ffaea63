/*
 * Turns chat data into the short texts, symbols and colour roles that chat rows and cards show.
 * The functions keep no state between calls and need no set order. An absent optional means there
 * is nothing to show, so a caller tests for it instead of for an empty string. The task summary is
 * put together from the status look and the rounds text, so spoken and drawn wording share one
 * source. The failure count and cooldown read from a notice's metadata have the types that the
 * chip and retry texts take.
 */
#include "ChatRowTexts.h"

#include <QTextBoundaryFinder>

#include <array>

namespace ChatRowTexts {

using VorixTheme::ColorRole;
using Key = VorixL10n::Key;

std::optional<QString> modelVendor(const QString& title)
{
    struct Maker
    {
        std::array<const char*, 5> needles; // unused slots are null
        const char* name;
    };
    // Order matters: the first maker whose text appears anywhere in the name wins.
    static constexpr std::array<Maker, 5> makers { {
        { { "gpt", "openai", "o1", "o4" }, "OpenAI" },
        { { "claude", "anthropic", "opus", "haiku", "sonnet" }, "Anthropic" },
        { { "gemini", "bard" }, "Google" },
        { { "llama" }, "Meta" },
        { { "mistral" }, "Mistral" },
    } };
    // Needles are compared with the lowered title, so each must itself be lower case. "Claude
    // Sonnet" becomes "claude sonnet", misses the whole first row and matches "claude".
    const QString lowered = title.toLower();
    for (const Maker& maker : makers)
        for (const char* needle : maker.needles)
            if (needle && lowered.contains(QLatin1String(needle)))
                return QString::fromLatin1(maker.name);
    return std::nullopt;
}

TaskStatusLook taskStatusLook(TaskReportStatus status)
{
    switch (status) {
    case TaskReportStatus::inProgress:
        return { QStringLiteral("hourglass"), ColorRole::accent, Key::chatTaskStatusInProgress };
    case TaskReportStatus::complete:
        return { QStringLiteral("checkmark.circle"), ColorRole::success,
            Key::chatTaskStatusComplete };
    case TaskReportStatus::failed:
        return { QStringLiteral("exclamationmark.triangle"), ColorRole::danger,
            Key::chatTaskStatusFailed };
    case TaskReportStatus::cancelled:
        return { QStringLiteral("xmark.octagon"), ColorRole::danger, Key::chatTaskStatusCancelled };
    case TaskReportStatus::timeout:
        return { QStringLiteral("clock.badge.exclamationmark"), ColorRole::warning,
            Key::chatTaskStatusTimeout };
    case TaskReportStatus::expired:
        return { QStringLiteral("hourglass.tophalf.filled"), ColorRole::warning,
            Key::chatTaskStatusExpired };
    // Leaves the switch for the fallback look below, which also catches a value outside the listed
    // enumerators.
    case TaskReportStatus::unknown:
        break;
    }
    return { QStringLiteral("questionmark.circle"), ColorRole::textMuted,
        Key::chatTaskStatusUnknown };
}

std::optional<QString> taskRoundsText(qint64 roundCount)
{
    if (roundCount < 1)
        return std::nullopt;
    return VorixL10n::text(Key::chatTaskRounds, { { u"count", QString::number(roundCount) } });
}

QString taskAccessibleSummary(const TaskReportData& report, bool expanded)
{
    QStringList parts { report.title, VorixL10n::text(taskStatusLook(report.status).label) };
    if (auto rounds = taskRoundsText(report.roundCount))
        parts.append(*rounds);
    // An empty duration is left out, since joining it would put two separators in a row.
    if (report.durationLabel && !report.durationLabel->isEmpty())
        parts.append(*report.durationLabel);
    if (report.summary)
        parts.append(*report.summary);
    // The tags form a single part: "a" and "b" are read as "#a #b", with no comma between them.
    if (expanded && !report.tags.isEmpty()) {
        QStringList tags;
        for (const QString& tag : report.tags)
            tags.append(QStringLiteral("#") + tag);
        parts.append(tags.join(u' '));
    }
    return parts.join(QStringLiteral(", "));
}

LiveActivityLine liveActivity(StreamingPhase phase, const std::optional<QString>& toolLabel,
    const std::optional<QString>& progressLabel)
{
    // The most specific text wins: tool label, then progress label, then the phase. An empty label
    // counts as absent.
    if (toolLabel && !toolLabel->isEmpty())
        return { *toolLabel, false };
    if (progressLabel && !progressLabel->isEmpty())
        return { *progressLabel, false };
    if (phase == StreamingPhase::streaming)
        return { VorixL10n::text(Key::chatStreamStreamingLabel), false };
    // Every phase other than streaming gets the thinking text, but the bar comes only with the
    // thinking phase itself.
    return { VorixL10n::text(Key::chatStreamThinkingLabel), phase == StreamingPhase::thinking };
}

namespace {

// A plain decimal: an optional sign and digits only, within 64 bits; blanks are not allowed.
std::optional<qint64> decimal(const QMap<QString, QString>& metadata, const char* key)
{
    const QString value = metadata.value(QLatin1String(key));
    if (value.isEmpty())
        return std::nullopt;
    // Checked by hand because toLongLong would accept surrounding whitespace.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A sign counts only in first place and with something after it, so "-5" passes while "-"
        // and "5-" do not.
        const bool sign = i == 0 && (c == u'+' || c == u'-') && value.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9'))
            return std::nullopt;
    }
    bool ok = false;
    // Digits alone can still overflow: "9223372036854775808" is one past the 64-bit maximum and
    // yields nothing.
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

BurstFailedFacts burstFailedFacts(const QMap<QString, QString>& metadata, const QString& body)
{
    BurstFailedFacts facts;
    const QString type = metadata.value(QStringLiteral("error_type"));
    facts.errorType = type.isEmpty() ? QStringLiteral("UnknownError") : type;
    const QString message = metadata.value(QStringLiteral("error_message"));
    facts.errorMessage = message.isEmpty() ? body : message;
    // A missing or malformed count becomes 1, for which failureChipText shows no chip. The
    // cooldown below stays absent instead, and retryText then gives nothing.
    facts.consecutiveFailures = decimal(metadata, "consecutive_failures").value_or(1);
    facts.cooldownSeconds = decimal(metadata, "cooldown_seconds");
    return facts;
}

std::optional<QString> failureChipText(qint64 consecutiveFailures)
{
    if (consecutiveFailures < 2)
        return std::nullopt;
    return QString::number(consecutiveFailures) + QStringLiteral("\u00d7 in a row");
}

std::optional<QString> retryText(std::optional<qint64> cooldownSeconds)
{
    if (!cooldownSeconds || *cooldownSeconds < 1)
        return std::nullopt;
    if (*cooldownSeconds < 60)
        return QStringLiteral("Retry in %1s").arg(*cooldownSeconds);
    // Whole minutes, rounded down: 60 to 119 seconds all read "~1 min".
    return QStringLiteral("Retry in ~%1 min").arg(*cooldownSeconds / 60);
}

PlainCopyCut plainCopyCut(const QString& text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype cutAt = -1;
    // Runs to the end even after the cut is found, because the notice needs the total. The finder
    // starts at 0, so each boundary it reaches closes one character. Its position is in UTF-16
    // units, as left() expects.
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == limit)
            cutAt = finder.position();
    }
    // A text of exactly the limit is returned whole. With a limit of 3, "abcde" gives "abc" and
    // "first 3 of 5". The limit must be at least 1, as cutAt is set only when the count reaches
    // it.
    if (count <= limit)
        return { text, std::nullopt };
    return { text.left(cutAt),
        QStringLiteral("...truncated. Showing first %1 of %2 characters.").arg(limit).arg(count) };
}

} // namespace ChatRowTexts
