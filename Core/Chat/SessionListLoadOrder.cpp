/*
 * Orders loads by a running number and marks each change's end with the last number given out, so
 * plain comparisons pick the answers to show.
 */
#include "SessionListLoadOrder.h"

quint64 SessionListLoadOrder::startLoad()
{
    ++m_loadsRunning;
    return ++m_started;
}

bool SessionListLoadOrder::finishLoad(quint64 load)
{
    --m_loadsRunning;
    if (load < m_shown)
        return false;
    // With loads 1 and 2 started when a change ends, both are dropped; load 3 passes.
    if (m_changesRunning > 0 || load <= m_changedAt) {
        m_dropped = true;
        return false;
    }
    m_shown = load;
    m_dropped = false;
    return true;
}

void SessionListLoadOrder::beginChange() { ++m_changesRunning; }

bool SessionListLoadOrder::endChange(bool loadsNext)
{
    --m_changesRunning;
    m_changedAt = m_started;
    // With another change still under way, that one's end decides.
    return !loadsNext && m_changesRunning == 0 && (m_dropped || m_loadsRunning > 0);
}
