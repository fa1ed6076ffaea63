/*
 * Parses heartbeat tasks and their individual runs, called pulses, from JSON. Both need a
 * non-empty task key, and a pulse also needs a run time. The scope and result names live in two
 * tables indexed by enum value, and pulses reuse the result lookup of the tasks.
 */
#include "HeartbeatTaskDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"

namespace {
// The entries of both tables stand in the order of their enums; reordering one side alone would
// silently change the meaning of parsed values.
const QString kScopes[]
    = { QStringLiteral("system"), QStringLiteral("user"), QStringLiteral("unknown") };
const QString kResults[] = { QStringLiteral("ok"), QStringLiteral("skipped"),
    QStringLiteral("error"), QStringLiteral("unknown") };
} // namespace

std::optional<HeartbeatTaskDisplay> HeartbeatTaskDisplay::fromJSONObject(const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> key = nonEmptyText(object, QStringLiteral("key"));
    if (!key)
        return std::nullopt;
    HeartbeatTaskDisplay task;
    task.key = std::move(*key);
    // A missing scope counts as system, but one that is present and not in the table becomes
    // unknown.
    task.scope
        = scopeFromRaw(text(object, QStringLiteral("scope")).value_or(QStringLiteral("system")))
              .value_or(Scope::unknown);
    task.cadenceSeconds = integer(object, QStringLiteral("cadence_seconds")).value_or(0);
    task.enabled = flag(object, QStringLiteral("enabled")).value_or(true);
    // The last result stays empty both when it is missing and when its name is not listed; a pulse
    // turns the same two cases into Result::unknown.
    if (const std::optional<QString> result = text(object, QStringLiteral("last_result")))
        task.lastResult = resultFromRaw(*result);
    task.lastRunAt = dateTime(object, QStringLiteral("last_run_at"));
    task.nextRunAt = dateTime(object, QStringLiteral("next_run_at"));
    return task;
}

QString HeartbeatTaskDisplay::toRaw(Scope scope) { return kScopes[size_t(scope)]; }
QString HeartbeatTaskDisplay::toRaw(Result result) { return kResults[size_t(result)]; }

std::optional<HeartbeatTaskDisplay::Scope> HeartbeatTaskDisplay::scopeFromRaw(const QString& raw)
{
    // The bound is the size of kScopes, so a new scope needs a table entry and a higher bound
    // here; resultFromRaw has the same tie to kResults.
    for (int i = 0; i < 3; ++i) {
        if (kScopes[i] == raw)
            return Scope(i);
    }
    return std::nullopt;
}

std::optional<HeartbeatTaskDisplay::Result> HeartbeatTaskDisplay::resultFromRaw(const QString& raw)
{
    for (int i = 0; i < 4; ++i) {
        if (kResults[i] == raw)
            return Result(i);
    }
    return std::nullopt;
}

std::optional<HeartbeatPulseDisplay> HeartbeatPulseDisplay::fromJSONObject(
    qsizetype position, const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    const std::optional<QString> runAtText = text(object, QStringLiteral("run_at"));
    std::optional<QDateTime> runAt = dateTime(object, QStringLiteral("run_at"));
    std::optional<QString> taskKey = nonEmptyText(object, QStringLiteral("task_key"));
    if (!runAt || !taskKey)
        return std::nullopt;
    HeartbeatPulseDisplay pulse;
    // The position keeps two runs of one task at the same time apart: position 2, key "backup" and
    // time text T give "2-backup-T". The received text is used, not the parsed time.
    pulse.id
        = QString::number(position) + QLatin1Char('-') + *taskKey + QLatin1Char('-') + *runAtText;
    pulse.runAt = std::move(*runAt);
    pulse.taskKey = std::move(*taskKey);
    pulse.result = HeartbeatTaskDisplay::resultFromRaw(
        text(object, QStringLiteral("result")).value_or(QStringLiteral("unknown")))
                       .value_or(HeartbeatTaskDisplay::Result::unknown);
    return pulse;
}
