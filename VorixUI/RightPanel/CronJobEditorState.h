#pragma once

#include "Core/RightPanel/CronJobDraft.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The cron editor's form values and rules, without widgets: the interval shown as a number of
// minutes, hours or days, writing a stepper or unit change back, and whether Save is allowed.
// Nothing here touches a field the user did not change: the draft handed in is saved as it was
// apart from the user's edits.
struct CronJobEditorState
{
    enum class IntervalUnit { minute, hour, day };

    CronJobDraft draft;

    static qint64 unitSeconds(IntervalUnit unit);
    // One week in the unit: the stepper's upper bound.
    static qint64 unitMaxValue(IntervalUnit unit);

    IntervalUnit intervalUnit() const;
    qint64 intervalValue() const;

    // The stepper moved to `value` in the unit shown.
    void setIntervalValue(qint64 value);
    // The unit picker moved to `unit`; the shown number stays.
    void setIntervalUnit(IntervalUnit unit);

    bool canSave(const QDateTime& now) const;
    // What is wrong with the schedule of the chosen kind, in the user's words; nothing when it
    // can be saved as it is.
    std::optional<QString> scheduleProblem(const QDateTime& now) const;

    // The draft of a new job, as "+ Add" opens it.
    static CronJobDraft newJobDraft(const QDateTime& now);
};
