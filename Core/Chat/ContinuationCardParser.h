#pragma once

#include "Core/Chat/ContinuationCardData.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"

#include "API/RawJsonReading.h"

#include <optional>

struct ChatMessageDisplay;

// Recognises automatic continuation cards, burst-failed notices and working-memory cards by a
// message's metadata, and reads their payloads. Malformed JSON gives the defaults; nothing fails.
namespace ContinuationCardParser {

// "type" is "continuation_card", or "synthetic_kind" is "vorix.continuation_v1".
bool isContinuationCard(const ChatMessageDisplay& message);
bool isBurstFailedNotice(const ChatMessageDisplay& message);
bool isWorkingMemoryCard(const ChatMessageDisplay& message);

// `viewerIsStaff` unlocks the raw prompt.
ContinuationCardData parse(const ChatMessageDisplay& message, bool viewerIsStaff);

// The item held as JSON under "wm_item" of a working-memory card.
std::optional<WorkingMemoryItemDisplay> workingMemoryItem(
    const ChatMessageDisplay& message, const RawJsonReading::Clock& clock = {});

} // namespace ContinuationCardParser
