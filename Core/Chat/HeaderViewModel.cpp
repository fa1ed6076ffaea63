/*
 * Keeps no copy of the session's title: title() asks the store on every call, and the signals only
 * tell listeners to read it again.
 */
#include "HeaderViewModel.h"

#include "Core/Chat/SessionListStore.h"

HeaderViewModel::HeaderViewModel(
    SessionListStore* sessionList, QString fallbackTitle, QObject* parent)
    : QObject(parent)
    , m_sessionList(sessionList)
    , m_fallbackTitle(std::move(fallbackTitle))
{
    connect(m_sessionList, &SessionListStore::selectedSessionIDChanged, this,
        &HeaderViewModel::titleChanged);
    connect(m_sessionList, &SessionListStore::sessionsChanged, this, [this] {
        // Tests the ID, not the session, because a selected session entering or leaving the list
        // also switches the title to or from the fallback.
        if (m_sessionList->selectedSessionID())
            Q_EMIT titleChanged();
    });
}

void HeaderViewModel::setFallbackTitle(const QString& title)
{
    if (title == m_fallbackTitle)
        return;
    m_fallbackTitle = title;
    Q_EMIT fallbackTitleChanged();
    if (!m_sessionList->selectedSession())
        Q_EMIT titleChanged();
}

QString HeaderViewModel::title() const
{
    if (const auto session = m_sessionList->selectedSession())
        return session->displayTitle();
    return m_fallbackTitle;
}
