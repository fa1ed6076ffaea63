#pragma once

#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ModelSelectionState.h"

#include <QList>
#include <QString>

// The initial display state of the chat, handed to the chat controller when it is built.
struct ChatSessionDisplayState
{
    QString title;
    // Shown before any session is loaded.
    QList<ChatMessageDisplay> messages;
    QString draft;
    bool localToolsAvailable = true;
    ModelSelectionState modelSelection;

    // The state the shell passes when a backend is configured: the home-session title, no
    // messages, an empty draft, local tools available and the initial model selection.
    static ChatSessionDisplayState withBackend();

    bool operator==(const ChatSessionDisplayState&) const = default;
};
