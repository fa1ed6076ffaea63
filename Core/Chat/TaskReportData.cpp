/*
 * Converts task report records to and from JSON, maps their status to and from raw text, and
 * hashes them. One table drives both directions of the status mapping, so the lenient parser, the
 * strict reader and the writer agree on the spelling. toJson and fromJson hand each field to the
 * Wire helpers, which find the static readValue and writeValue overloads here for the status.
 */
#include "TaskReportData.h"

#include "API/RecordHashing.h"
#include "API/Generated/WireCoding.h"

using namespace Qt::StringLiterals;

namespace {

struct StatusName
{
    TaskReportStatus status;
    QStringView raw;
};

// Each enumerator needs a row: toRaw writes a status without one as "unknown", which then reads
// back as a different status.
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

// Covers the fields that the defaulted operator== compares; equal records must hash alike, so feed
// in nothing beyond them.
size_t qHash(const TaskReportData& data, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, data.title);
    seed = combine(seed, size_t(data.status));
    seed = feed(seed, data.roundCount);
    seed = feed(seed, data.durationLabel);
    seed = feed(seed, data.summary);
    // The count goes in first, so the hash also depends on where the tag list ends.
    seed = combine(seed, size_t(data.tags.size()));
    for (const QString& tag : data.tags)
        seed = feed(seed, tag);
    return feed(seed, data.sessionID);
}

QJsonValue taskReportStatusToJson(TaskReportStatus status) { return toRaw(status); }

TaskReportStatus taskReportStatusFromJson(const QJsonValue& json)
{
    QString raw;
    VorixAPI::Wire::readValue(json, raw);
    // The text "unknown" is a listed raw value and returns here; only unlisted text goes on to the
    // throw.
    if (const std::optional<TaskReportStatus> status = taskReportStatusFromRaw(raw))
        return *status;
    VorixAPI::Wire::failUnknownCase("TaskReportStatus", raw);
}

// The coders the shared member rules reach by argument-dependent lookup.
static void readValue(const QJsonValue& json, TaskReportStatus& out)
{
    out = taskReportStatusFromJson(json);
}

// Both coders are static at global scope on purpose: argument-dependent lookup does not look into
// the unnamed namespace above, so they would not be found there.
static QJsonValue writeValue(TaskReportStatus status) { return taskReportStatusToJson(status); }

QJsonObject TaskReportData::toJson() const
{
    using namespace VorixAPI::Wire;
    QJsonObject object;
    writeRequired(object, "title"_L1, title);
    writeRequired(object, "status"_L1, status);
    writeRequired(object, "roundCount"_L1, roundCount);
    writeOptional(object, "durationLabel"_L1, durationLabel);
    writeOptional(object, "summary"_L1, summary);
    writeRequired(object, "tags"_L1, tags);
    writeOptional(object, "sessionID"_L1, sessionID);
    return object;
}

TaskReportData TaskReportData::fromJson(const QJsonValue& json)
{
    using namespace VorixAPI::Wire;
    const QJsonObject object = openObject(json);
    TaskReportData data;
    // The first field that does not fit throws, so a caller never gets a half-filled record.
    readRequired(object, "title"_L1, data.title);
    readRequired(object, "status"_L1, data.status);
    readRequired(object, "roundCount"_L1, data.roundCount);
    readOptional(object, "durationLabel"_L1, data.durationLabel);
    readOptional(object, "summary"_L1, data.summary);
    readRequired(object, "tags"_L1, data.tags);
    readOptional(object, "sessionID"_L1, data.sessionID);
    return data;
}
