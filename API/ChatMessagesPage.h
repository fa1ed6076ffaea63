#pragma once

#include "API/RawChatMessage.h"

#include <QList>
#include <QString>

#include <optional>

namespace Vorix {

// One page of a session's messages: one record per row kept of the answer (a placeholder for a
// row without its id or role), the cursor and the has-more flag.
struct ChatMessagesPage
{
    QList<RawChatMessage> messages;
    std::optional<QString> cursor;
    bool hasMore = false;

    bool operator==(const ChatMessagesPage&) const = default;
};

} // namespace Vorix
