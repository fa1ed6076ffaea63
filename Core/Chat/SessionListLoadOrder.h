#pragma once

#include <QtGlobal>

// Which answers of the session list's loads may be shown, against the changes made to the
// sessions meanwhile. The backend answers a load as it stood when the load arrived there, and a
// change (a rename, a colour, an emoji, an archive, a new session) may reach it before or after:
// an answer to a load that started before a change ended, or that arrives while one is under way,
// may not have it, and would put back the rows as they were before it. Such an answer, and one
// older than a load already shown, is dropped. A load that started after the change then always
// follows: the change's own, or the one `endChange` asks for. GUI thread only.
class SessionListLoadOrder
{
public:
    // A load starts; its number.
    quint64 startLoad();
    // The load's answer (a list or a failure) has come: whether it is shown. If so, it is the
    // newest shown.
    [[nodiscard]] bool finishLoad(quint64 load);

    // Loads started whose answer has not come yet.
    int loadsRunning() const { return m_loadsRunning; }

    void beginChange();
    // A change ends. `loadsNext`: the change loads the list itself now. Returns whether the list
    // must be loaded again, since an answer was or will be dropped and no load follows otherwise.
    [[nodiscard]] bool endChange(bool loadsNext);

private:
    quint64 m_started = 0;
    quint64 m_shown = 0;
    // The last load started when the last change ended.
    quint64 m_changedAt = 0;
    int m_loadsRunning = 0;
    int m_changesRunning = 0;
    // An answer was dropped for a change and no load has been shown since.
    bool m_dropped = false;
};
