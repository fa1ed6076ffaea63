/*
 * Chains the fields of a session row into one hash, each step starting from the seed the last one
 * returned, so reordering the lines changes the result.
 */
#include "RawChatSession.h"

#include "RecordHashing.h"

// Covers the same fields as the defaulted equality, so equal rows hash alike.
size_t qHash(const RawChatSession& session, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, session.id);
    seed = feed(seed, session.title);
    seed = feed(seed, session.type);
    seed = feed(seed, session.status);
    seed = feed(seed, session.createdAt);
    seed = feed(seed, session.updatedAt);
    seed = feed(seed, session.lastActiveAt);
    seed = feed(seed, session.runningSince);
    seed = feed(seed, session.messageCount);
    seed = feed(seed, session.roundCount);
    seed = feed(seed, session.activityCount);
    seed = feed(seed, session.parentSessionId);
    seed = feed(seed, session.pinnedProjectPath);
    seed = feed(seed, session.colorLabel);
    return feed(seed, session.emoji);
}
