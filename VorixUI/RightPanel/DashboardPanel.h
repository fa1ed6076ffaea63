#pragma once

#include "RightPanelModule.h"

#include <QPointer>

#include <optional>

class AttentionLeftNotice;
class AttentionReplies;
class CronJobsCard;
class FeedbackCard;
class HeartbeatSection;
class PanelButton;
class QTimer;
class QVBoxLayout;
class SystemStatusView;
class VorixBadge;
class VorixCard;
class RefusedPartNotice;

// The dashboard module: five cards in a fixed order (system status, attention, heartbeat, cron
// jobs, feedback). It holds no data: everything comes from its inputs and every action leaves
// through them. Its own state is the heartbeat pulse selection, the cron card's open sheet and
// the feedback card's form, all kept across new snapshots. While it is visible, relative times
// are redrawn every 30 seconds so "3m ago" stays true.
class DashboardPanel : public RightPanelModule
{
    Q_OBJECT
public:
    explicit DashboardPanel(const RightPanelModuleInputs& inputs, QWidget* parent = nullptr);

    void setInputs(const RightPanelModuleInputs& inputs) override;

    HeartbeatSection* heartbeatSection() const { return m_heartbeat; }
    CronJobsCard* cronJobsCard() const { return m_cron; }
    FeedbackCard* feedbackCard() const { return m_feedback; }
    VorixBadge* attentionBadge() const { return m_attentionBadge; }
    VorixBadge* heartbeatBadge() const { return m_heartbeatBadge; }
    // Present while the attention list asks for the inbox.
    PanelButton* showAllButton() const { return m_showAll; }
    bool isTicking() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildAttention();
    bool holdLayout();
    void releaseLayoutOnceRowsShow();
    void refreshHeartbeat();
    void refreshTimes();
    // Adds the line that says, under `card`, that one of `parts` was refused for its size.
    void addRefusalNotice(VorixCard* card, QList<RightPanelOptionalPart> parts);
    // The last refresh refused `part` for its size and none of it ever loaded: an empty list of
    // it then says nothing about the account.
    bool neverLoaded(RightPanelOptionalPart part) const;

    RightPanelModuleInputs m_inputs;
    SystemStatusView* m_status = nullptr;
    VorixCard* m_attentionCard = nullptr;
    VorixBadge* m_attentionBadge = nullptr;
    AttentionLeftNotice* m_leftNotice = nullptr;
    QPointer<AttentionReplies> m_replies;
    PanelButton* m_showAll = nullptr;
    VorixCard* m_heartbeatCard = nullptr;
    VorixBadge* m_heartbeatBadge = nullptr;
    HeartbeatSection* m_heartbeat = nullptr;
    CronJobsCard* m_cron = nullptr;
    FeedbackCard* m_feedback = nullptr;
    QTimer* m_tick = nullptr;
    // A line under each card, shown while the last refresh refused one of the card's parts for
    // its size.
    QList<RefusedPartNotice*> m_refusalNotices;
    // What the attention card shows now, so it is rebuilt only when that changes.
    QList<AttentionItemDisplay> m_shownAttention;
    std::optional<RightPanelRefusedPart> m_shownAttentionRefusal;
    // The attention rows shown, with their items: a row whose item is unchanged is kept, with
    // what the user typed, ticked or opened in it.
    struct ShownAttentionRow
    {
        AttentionItemDisplay item;
        QPointer<QWidget> widget;
    };
    QList<ShownAttentionRow> m_attentionRows;
    // Rows pushed out of the five while their item is still in the feed and holding what the
    // user ticked in them: hidden, and shown again when their item comes back into the five. A
    // row holding nothing of the user's, or whose item leaves the feed, goes. A row that holds
    // the keyboard is never pushed out (see rebuildAttention).
    QList<ShownAttentionRow> m_parkedRows;
    qint64 m_shownPending = -1;
    // Counts the holds of the panel's layout; only the latest one's release lays it out.
    int m_layoutHolds = 0;
};
