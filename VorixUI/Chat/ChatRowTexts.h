#pragma once

#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/TaskReportData.h"
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QMap>
#include <QString>

#include <optional>

// The texts and looks the painted chat rows and cards derive from their data. Kept apart from
// the painting so each rule can be checked without laying out a row.
namespace ChatRowTexts {

// The maker shown under a model's name in the chooser, guessed from the display name; none when
// the name names no known maker.
std::optional<QString> modelVendor(const QString& title);

// How a sub-session task report shows its status.
struct TaskStatusLook
{
    QString symbol;
    VorixTheme::ColorRole role = VorixTheme::ColorRole::textMuted;
    VorixL10n::Key label {};
};
TaskStatusLook taskStatusLook(TaskReportStatus status);

// "{count} rounds" for one round or more; none below that.
std::optional<QString> taskRoundsText(qint64 roundCount);

// What assistive technology reads for a task report card, as the card shows it: title, status,
// rounds, duration and summary; open, also its tags.
QString taskAccessibleSummary(const TaskReportData& report, bool expanded = false);

// The status line of a streaming reply and whether the thinking placeholder bar shows next to it.
struct LiveActivityLine
{
    QString text;
    bool showsBar = false;
};
LiveActivityLine liveActivity(StreamingPhase phase, const std::optional<QString>& toolLabel,
    const std::optional<QString>& progressLabel);

// The facts a burst-failed notice shows, read leniently from its message.
struct BurstFailedFacts
{
    QString errorType;
    QString errorMessage;
    qint64 consecutiveFailures = 1;
    std::optional<qint64> cooldownSeconds;
};
BurstFailedFacts burstFailedFacts(const QMap<QString, QString>& metadata, const QString& body);

// "3× in a row" from two failures on; none for a single one.
std::optional<QString> failureChipText(qint64 consecutiveFailures);
// "Retry in 45s" or "Retry in ~5 min"; none without a positive cooldown.
std::optional<QString> retryText(std::optional<qint64> cooldownSeconds);

// A long text cut to what a read-only text view shows, counted in user-perceived characters so
// no character is split, with the notice telling how much is shown.
struct PlainCopyCut
{
    QString shown;
    std::optional<QString> notice;
};
inline constexpr qsizetype plainCopyLimit = 50000;
PlainCopyCut plainCopyCut(const QString& text, qsizetype limit = plainCopyLimit);

} // namespace ChatRowTexts
