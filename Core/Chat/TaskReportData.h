#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Where a sub-session task stands.
enum class TaskReportStatus { inProgress, complete, failed, cancelled, timeout, expired, unknown };

QString toRaw(TaskReportStatus status);
// Exactly one of the seven raw values.
std::optional<TaskReportStatus> taskReportStatusFromRaw(QStringView raw);

// Lenient: absent or any unlisted text gives `unknown`; matching is exact.
TaskReportStatus parseTaskReportStatus(const std::optional<QString>& text);

// The JSON form of a status is its raw value; reading takes exactly the seven raw values and throws
// VorixAPI::DecodingError for anything else.
QJsonValue taskReportStatusToJson(TaskReportStatus status);
TaskReportStatus taskReportStatusFromJson(const QJsonValue& json);

// The payload of a sub-session task report card.
struct TaskReportData
{
    QString title;
    TaskReportStatus status = TaskReportStatus::unknown;
    qint64 roundCount = 0;
    std::optional<QString> durationLabel;
    std::optional<QString> summary;
    QStringList tags;
    // The sub-session the card opens.
    std::optional<QString> sessionID;

    // As the tool group records' JSON form (ToolGroupSummary.h): the field names as keys, the
    // optional texts left out when absent, `status` as its raw value.
    QJsonObject toJson() const;
    static TaskReportData fromJson(const QJsonValue& json);

    bool operator==(const TaskReportData&) const = default;
};

size_t qHash(const TaskReportData& data, size_t seed = 0);
