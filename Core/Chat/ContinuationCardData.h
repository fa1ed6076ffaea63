#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The payload of an automatic continuation card: the agent resumed a working-memory item on its
// own after the session went idle.
struct ContinuationCardData
{
    QString title;
    QString summary;
    std::optional<QString> description;
    std::optional<QString> focus;
    std::optional<QString> kindLabel;
    QString triggerLabel;
    // Shown to staff only.
    std::optional<QString> rawPrompt;
    std::optional<QString> directive;
    // Whether the card shows that self-pause is not allowed.
    bool noSelfPauseChip = false;

    // As the tool group records' JSON form (ToolGroupSummary.h): the field names as keys, the
    // optional texts left out when absent.
    QJsonObject toJson() const;
    static ContinuationCardData fromJson(const QJsonValue& json);

    bool operator==(const ContinuationCardData&) const = default;
};
