/*
 * Turns two change signals into announcements by comparing each new state with the one remembered
 * from the signal before. The constructor records the current reachability and the requests being
 * sent before it connects, so conditions that already hold at the start are not spoken. After
 * that, each handler compares, speaks if the step calls for it, and keeps the new state for the
 * next signal.
 */
#include "ShellAnnouncements.h"

#include "Core/Chat/PendingMessageStore.h"
#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Support/BackendReachability.h"
#include "VorixUI/Controls/VorixAnnouncer.h"

#include <QWidget>

using Vorix::BackendReachability;

ShellAnnouncements::ShellAnnouncements(PendingMessageStore* pending, QWidget* host)
    : QObject(host)
    , m_host(host)
    , m_pending(pending)
{
    BackendReachability* reachability = BackendReachability::instance();
    m_reachable = reachability->state() == BackendReachability::State::reachable;
    connect(reachability, &BackendReachability::stateChanged, this,
        &ShellAnnouncements::reachabilityChanged);
    if (m_pending) {
        // Without this seed, a message already on its way now would fail unannounced if that
        // failure were the first change seen.
        for (auto it = m_pending->snapshots().cbegin(); it != m_pending->snapshots().cend(); ++it)
            m_sending.insert(it.key(), sendingRequests(it.key()));
        connect(m_pending, &PendingMessageStore::snapshotsChanged, this,
            &ShellAnnouncements::pendingChanged);
    }
}

void ShellAnnouncements::reachabilityChanged()
{
    const auto state = BackendReachability::instance()->state();
    // The exchange stores the new value and yields the old one, so a second unreachable in a row
    // finds false and stays silent.
    const bool wasReachable
        = std::exchange(m_reachable, state == BackendReachability::State::reachable);
    // Lost: it had answered. A service that was never reached (a start without it) was not lost.
    if (state == BackendReachability::State::unreachable && wasReachable) {
        m_toldLost = true;
        VorixAnnouncer::announce(m_host, VorixL10n::text(VorixL10n::Key::commonConnectionLost));
    } else if (m_reachable && m_toldLost) {
        m_toldLost = false;
        VorixAnnouncer::announce(m_host, VorixL10n::text(VorixL10n::Key::commonConnectionBack));
    }
}

QSet<QString> ShellAnnouncements::sendingRequests(const QString& sessionID) const
{
    QSet<QString> sending;
    for (const PendingMessageStore::PendingRow& row :
        m_pending->snapshot(sessionID).optimisticRows) {
        if (row.status == PendingMessageStore::SendStatus::sending)
            sending.insert(row.requestID);
    }
    return sending;
}

void ShellAnnouncements::pendingChanged(const QString& sessionID)
{
    if (!m_pending)
        return;
    // A message that was on its way and failed now; failures restored from an earlier run, or
    // written again unchanged, were told when they happened.
    const QSet<QString> wasSending = m_sending.value(sessionID);
    for (const PendingMessageStore::PendingRow& row :
        m_pending->snapshot(sessionID).optimisticRows) {
        // A request that was sending and is now failed is spoken; at the next signal it is no
        // longer in the remembered set, so the same failure is skipped.
        if (row.status != PendingMessageStore::SendStatus::failed
            || !wasSending.contains(row.requestID))
            continue;
        VorixAnnouncer::announce(m_host,
            UserErrorText::actionFailed(
                VorixL10n::Key::chatFailedSend, row.lastError.value_or(QString())));
    }
    // Replaced only after the loop, which needs the previous set.
    QSet<QString> sending = sendingRequests(sessionID);
    // A missing session reads as an empty set above, so dropping the entry loses nothing.
    if (sending.isEmpty())
        m_sending.remove(sessionID);
    else
        m_sending.insert(sessionID, std::move(sending));
}
