#pragma once

#include "API/RawChatMessage.h"

#include <QList>
#include <QString>

#include <optional>

namespace Vorix {

// One page of a session's messages: one record per row of the answer (a placeholder for a row
// that cannot be read), the cursor and the has-more flag.
struct ChatMessagesPage
{
    QList<RawChatMessage> messages;
    std::optional<QString> cursor;
    bool hasMore = false;

    bool operator==(const ChatMessagesPage&) const = default;
};

} // namespace Vorix
