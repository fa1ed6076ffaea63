#pragma once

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

    bool operator==(const TaskReportData&) const = default;
};

size_t qHash(const TaskReportData& data, size_t seed = 0);
