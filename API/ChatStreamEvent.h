#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace Vorix {

// One event of the message stream: its type ("event" when the JSON object had none, "done" for
// the end marker, "error" for a data line that was not a JSON object) and every member of the
// event's object rendered as text, "type" included.
struct ChatStreamEvent
{
    QString type;
    QMap<QString, QString> payload;

    // The first present of "delta", "content", "message" and "text" (present wins even when
    // empty); nothing when none is present.
    std::optional<QString> deltaText() const;
    // The "error" member, when present.
    std::optional<QString> errorText() const;

    bool operator==(const ChatStreamEvent&) const = default;
};

} // namespace Vorix
