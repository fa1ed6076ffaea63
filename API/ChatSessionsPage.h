#pragma once

#include "API/RawChatSession.h"

#include <QList>
#include <QString>

#include <optional>

namespace Vorix {

// One page of the session list: its readable rows in answer order, the cursor and the has-more
// flag as the answer gave them.
struct ChatSessionsPage
{
    QList<RawChatSession> sessions;
    std::optional<QString> cursor;
    bool hasMore = false;

    bool operator==(const ChatSessionsPage&) const = default;
};

} // namespace Vorix
