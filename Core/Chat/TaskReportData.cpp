#include "TaskReportData.h"

#include "API/RecordHashing.h"

namespace {

struct StatusName
{
    TaskReportStatus status;
    QStringView raw;
};

constexpr StatusName kStatusNames[] = {
    { TaskReportStatus::inProgress, u"in_progress" },
    { TaskReportStatus::complete, u"complete" },
    { TaskReportStatus::failed, u"failed" },
    { TaskReportStatus::cancelled, u"cancelled" },
    { TaskReportStatus::timeout, u"timeout" },
    { TaskReportStatus::expired, u"expired" },
    { TaskReportStatus::unknown, u"unknown" },
};

} // namespace

QString toRaw(TaskReportStatus status)
{
    for (const StatusName& name : kStatusNames) {
        if (name.status == status)
            return name.raw.toString();
    }
    return QStringLiteral("unknown");
}

std::optional<TaskReportStatus> taskReportStatusFromRaw(QStringView raw)
{
    for (const StatusName& name : kStatusNames) {
        if (name.raw == raw)
            return name.status;
    }
    return std::nullopt;
}

TaskReportStatus parseTaskReportStatus(const std::optional<QString>& text)
{
    if (!text)
        return TaskReportStatus::unknown;
    return taskReportStatusFromRaw(*text).value_or(TaskReportStatus::unknown);
}

size_t qHash(const TaskReportData& data, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, data.title);
    seed = combine(seed, size_t(data.status));
    seed = feed(seed, data.roundCount);
    seed = feed(seed, data.durationLabel);
    seed = feed(seed, data.summary);
    seed = combine(seed, size_t(data.tags.size()));
    for (const QString& tag : data.tags)
        seed = feed(seed, tag);
    return feed(seed, data.sessionID);
}
