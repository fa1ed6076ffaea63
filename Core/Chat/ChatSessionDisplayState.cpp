/*
 * Builds the starting chat state: only the title departs from the defaults.
 */
#include "ChatSessionDisplayState.h"

#include "Core/Chat/ChatTexts.h"

ChatSessionDisplayState ChatSessionDisplayState::withBackend()
{
    ChatSessionDisplayState state;
    state.title = ChatTexts::homeSession();
    return state;
}
