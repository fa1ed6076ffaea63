#pragma once

#include "Core/Chat/ChatTranscriptBuilder.h"
#include "Core/Chat/MarkdownPieceWorker.h"

// Header only: the test support library does not link the application's core; the tests and
// benchmarks that use this do.
namespace VorixTest {

// The transcript's rows once every long reply among the messages is cut into pieces: built (which
// asks the worker thread for the pieces), then built again once the worker is done.
inline QList<ChatTranscriptEntry> settledEntries(const QList<ChatMessageDisplay>& messages)
{
    ChatTranscriptBuilder::entries(messages);
    MarkdownPieceWorker::shared().waitUntilIdle(120000);
    return ChatTranscriptBuilder::entries(messages);
}

} // namespace VorixTest
