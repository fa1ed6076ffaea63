#include "DashboardPanel.h"

#include "AttentionLeftNotice.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionReplies.h"
#include "CronJobsCard.h"
#include "DashboardRules.h"
#include "FeedbackCard.h"
#include "HeartbeatSection.h"
#include "PanelButton.h"
#include "RefusedPartNotice.h"
#include "RightPanelModuleRegistry.h"
#include "RightPanelViewHelpers.h"
#include "RoundedFrame.h"
#include "SystemStatusView.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Controls/VorixTabOrder.h"

#include <QApplication>

#include <QHBoxLayout>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

namespace {

constexpr int visibleRows = 5;
constexpr int timeTickMs = 30 * 1000;

// The attention row used until the attention views are plugged in: the item's title over its
// source, outlined like the other rows of the dashboard.
class PlainAttentionRow : public QWidget
{
public:
    PlainAttentionRow(const AttentionItemDisplay& item, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("attentionRow:") + item.feedId);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(2);
        auto* title = H::label(item.title, 13, QFont::DemiBold, ColorRole::text, this);
        title->setElideMode(Qt::ElideRight);
        layout->addWidget(title);
        auto* source = H::label(item.sourceKind, 11, QFont::Normal, ColorRole::textMuted, this);
        source->setElideMode(Qt::ElideRight);
        layout->addWidget(source);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        RoundedFrame::paint(
            painter, QRectF(rect()), 8, std::nullopt, VorixTheme::color(ColorRole::borderSubtle));
    }
};

PanelButton::Style showAllStyle()
{
    PanelButton::Style style;
    style.fontSize = 12;
    style.foreground = ColorRole::accent;
    style.fill = ColorRole::accentMuted;
    style.fillOpacity = 0.6;
    style.horizontalPadding = 10;
    style.verticalPadding = 8;
    style.radius = 6;
    style.trailingSymbol = QStringLiteral("arrow.up.right");
    style.symbolSize = 10;
    style.fullWidth = true;
    return style;
}

} // namespace

DashboardPanel::DashboardPanel(const RightPanelModuleInputs& inputs, QWidget* parent)
    : RightPanelModule(parent)
    , m_inputs(inputs)
    , m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("dashboardPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* statusCard = new VorixCard(
        VorixL10n::text(Key::commonStatus), std::nullopt, nullptr, ColorRole::bgElevated, this);
    statusCard->setObjectName(QStringLiteral("statusCard"));
    m_status = new SystemStatusView(statusCard);
    statusCard->addContent(m_status);
    addRefusalNotice(
        statusCard, { RightPanelOptionalPart::activeSessionCount, RightPanelOptionalPart::nodes });
    layout->addWidget(statusCard);

    m_attentionBadge = new VorixBadge(QString(), VorixBadge::Tone::success);
    m_attentionBadge->setObjectName(QStringLiteral("attentionBadge"));
    m_attentionCard = new VorixCard(VorixL10n::text(Key::dashboardAttentionTitle), std::nullopt,
        m_attentionBadge, ColorRole::bgElevated, this);
    m_attentionCard->setObjectName(QStringLiteral("attentionCard"));
    m_attentionCard->contentLayout()->setSpacing(8);
    addRefusalNotice(m_attentionCard, { RightPanelOptionalPart::attention });
    // Where the keyboard rests when the row that holds it leaves: the card, which acts on no key.
    VorixKeyboardPlace::mark(m_attentionCard, VorixL10n::text(Key::dashboardAttentionTitle));
    m_leftNotice = new AttentionLeftNotice(m_attentionCard);
    layout->addWidget(m_attentionCard);

    m_heartbeatBadge = new VorixBadge(QString(), VorixBadge::Tone::neutral);
    m_heartbeatBadge->setObjectName(QStringLiteral("heartbeatBadge"));
    m_heartbeatCard = new VorixCard(VorixL10n::text(Key::dashboardHeartbeat), std::nullopt,
        m_heartbeatBadge, ColorRole::bgElevated, this);
    m_heartbeatCard->setObjectName(QStringLiteral("heartbeatCard"));
    m_heartbeat = new HeartbeatSection(m_heartbeatCard);
    m_heartbeatCard->addContent(m_heartbeat);
    addRefusalNotice(m_heartbeatCard,
        { RightPanelOptionalPart::heartbeatEvents, RightPanelOptionalPart::heartbeatStatus,
            RightPanelOptionalPart::heartbeatTasks });
    layout->addWidget(m_heartbeatCard);

    m_cron = new CronJobsCard(this);
    addRefusalNotice(m_cron, { RightPanelOptionalPart::cronJobs });
    layout->addWidget(m_cron);

    m_feedback
        = new FeedbackCard(inputs.actions.submitFeedback, inputs.actions.loadFeedbackHistory, this);
    layout->addWidget(m_feedback);
    layout->addStretch(1);

    m_tick->setInterval(timeTickMs);
    connect(m_tick, &QTimer::timeout, this, &DashboardPanel::refreshTimes);
    setInputs(inputs);
}

bool DashboardPanel::isTicking() const { return m_tick->isActive(); }

void DashboardPanel::showEvent(QShowEvent* event)
{
    RightPanelModule::showEvent(event);
    refreshTimes();
    m_tick->start();
}

void DashboardPanel::hideEvent(QHideEvent* event)
{
    m_tick->stop();
    RightPanelModule::hideEvent(event);
}

void DashboardPanel::setInputs(const RightPanelModuleInputs& inputs)
{
    const bool held = holdLayout();
    m_inputs = inputs;
    const DashboardSnapshot& dashboard = m_inputs.snapshot.dashboard;
    m_status->setInputs(dashboard, m_inputs.backendURL, m_inputs.accountEmail,
        neverLoaded(RightPanelOptionalPart::nodes));
    rebuildAttention();
    refreshHeartbeat();
    const auto& a = m_inputs.actions;
    m_cron->setInputs(dashboard.cronJobs,
        CronJobsCard::Actions { a.createCronJob, a.updateCronJob, a.deleteCronJob, a.runCronJob },
        m_inputs.time, m_inputs.snapshot.writesOnTheirWay,
        neverLoaded(RightPanelOptionalPart::cronJobs));
    m_feedback->setWritesOnTheirWay(m_inputs.snapshot.writesOnTheirWay);
    for (RefusedPartNotice* notice : std::as_const(m_refusalNotices))
        notice->follow(m_inputs.snapshot.refusedForSize);
    if (held)
        releaseLayoutOnceRowsShow();
}

void DashboardPanel::addRefusalNotice(VorixCard* card, QList<RightPanelOptionalPart> parts)
{
    auto* notice = new RefusedPartNotice(std::move(parts), card);
    card->addFooter(notice);
    m_refusalNotices.append(notice);
}

bool DashboardPanel::neverLoaded(RightPanelOptionalPart part) const
{
    return RightPanelRefusals::neverLoaded(m_inputs.snapshot.refusedForSize, part);
}

// Qt shows the rows added to a card on screen one at a time, from the event loop, and each show
// lays out every layout above the row again: the whole panel once per row as a burst of answers
// fills the cards. While new inputs are applied, the panel's own layout is held; it is laid out
// once those shows have run.
bool DashboardPanel::holdLayout()
{
    if (!isVisible())
        return false;
    layout()->setEnabled(false);
    return true;
}

void DashboardPanel::releaseLayoutOnceRowsShow()
{
    // Posted after the rows' shows, so it runs after them; a later hold takes over the release.
    const int hold = ++m_layoutHolds;
    QMetaObject::invokeMethod(
        this,
        [this, hold] {
            if (hold != m_layoutHolds)
                return;
            QLayout* panel = layout();
            panel->setEnabled(true);
            // Also lays out what a resize meanwhile left undone: a held layout ignores resizes.
            panel->invalidate();
            panel->activate();
        },
        Qt::QueuedConnection);
}

void DashboardPanel::refreshHeartbeat()
{
    const DashboardSnapshot& dashboard = m_inputs.snapshot.dashboard;
    const bool current
        = DashboardRules::backendAnswers(dashboard) && !m_inputs.snapshot.isOutOfDate;
    const auto presentation = DashboardRules::heartbeatPresentation(dashboard.heartbeat, current);
    m_heartbeatBadge->setLabel(presentation.pill);
    m_heartbeatBadge->setTone(presentation.tone);
    m_heartbeat->setInputs(presentation,
        DashboardRules::heartbeatScopeGroups(dashboard.heartbeatTasks), dashboard.heartbeatPulses,
        m_inputs.time, neverLoaded(RightPanelOptionalPart::heartbeatTasks));
}

void DashboardPanel::refreshTimes()
{
    refreshHeartbeat();
    m_cron->refreshTimes();
}

void DashboardPanel::rebuildAttention()
{
    const QList<AttentionItemDisplay>& feed = m_inputs.snapshot.attention;
    const qint64 pending = m_inputs.snapshot.attentionPendingCount;
    AttentionReplies* replies = m_inputs.attentionReplies;
    if (replies != m_replies) {
        if (m_replies)
            disconnect(m_replies, nullptr, this, nullptr);
        m_replies = replies;
        // An answer that ends may let the row that waited for it go, once the snapshot its end
        // published has reached the panel (the pane hands it on from the event loop).
        if (m_replies)
            connect(
                m_replies, &AttentionReplies::answeringChanged, this,
                [this] {
                    m_shownPending = -1;
                    rebuildAttention();
                },
                Qt::QueuedConnection);
    }
    // The row that holds the keyboard (a reply being typed, a control reached by Tab) stays
    // shown while its item is in the feed, also when newer items push it out of the five, and
    // while its item's answer is on its way: keys typed into it never land on another control.
    // It goes with the first refresh after that.
    QString focusedFeedId;
    QList<AttentionItemDisplay> shownBefore;
    for (const QList<ShownAttentionRow>* rows : { &m_attentionRows, &m_parkedRows }) {
        for (const ShownAttentionRow& shown : *rows) {
            if (rows == &m_attentionRows)
                shownBefore.append(shown.item);
            if (VorixKeyboardPlace::holdsKeyboard(shown.widget))
                focusedFeedId = shown.item.feedId;
        }
    }
    const QList<AttentionItemDisplay> items
        = replies ? replies->shownWhileAnswering(feed, shownBefore, focusedFeedId) : feed;
    // The inbox says when the list it shows was refused, as the card does.
    const std::optional<RightPanelRefusedPart> refusal
        = m_inputs.snapshot.refusal(RightPanelOptionalPart::attention);
    const bool unknown = refusal && !refusal->keepsEarlierData;
    if (items == m_shownAttention && pending == m_shownPending && m_shownPending >= 0
        && refusal == m_shownAttentionRefusal)
        return;
    m_shownAttention = items;
    m_shownPending = pending;
    m_shownAttentionRefusal = refusal;
    m_attentionBadge->setVisible(!unknown);
    m_leftNotice->settle(m_attentionCard);
    const qint64 effective = DashboardRules::effectiveAttentionCount(pending, feed.size());
    // An open inbox follows the snapshot too.
    if (const auto& refreshInbox = RightPanelModuleRegistry::attentionViews().refreshInbox)
        refreshInbox(this, feed, effective, m_inputs.snapshot.refusedForSize,
            m_inputs.actions.attentionAction);
    if (feed.isEmpty()) {
        m_attentionBadge->setLabel(QStringLiteral("All clear"));
        m_attentionBadge->setTone(VorixBadge::Tone::success);
    } else {
        m_attentionBadge->setLabel(QString::number(effective));
        m_attentionBadge->setTone(VorixBadge::Tone::warning);
    }
    QVBoxLayout* content = m_attentionCard->contentLayout();
    QList<ShownAttentionRow> previous = std::exchange(m_attentionRows, {});
    // Parked rows are candidates like the shown ones; a row is found by its item's id.
    for (ShownAttentionRow& parked : m_parkedRows)
        previous.append(std::move(parked));
    m_parkedRows.clear();
    const bool showAllFocused = m_showAll && QApplication::focusWidget() == m_showAll;
    for (const ShownAttentionRow& shown : std::as_const(previous)) {
        if (shown.widget)
            content->removeWidget(shown.widget);
    }
    content->removeWidget(m_leftNotice);
    const auto dropUnused = qScopeGuard([this, &previous, &items, showAllFocused] {
        const auto stillShown = [&items](const QString& feedId) {
            return std::any_of(items.cbegin(), items.cend(),
                [&](const AttentionItemDisplay& item) { return item.feedId == feedId; });
        };
        // "Show all" is built anew: the keyboard on it moves to the new one, or, when the list
        // no longer asks for it, to the first control of the rows, so it stays in the card.
        if (showAllFocused) {
            QWidget* target = m_showAll;
            for (const ShownAttentionRow& shown : std::as_const(m_attentionRows)) {
                for (QWidget* child : shown.widget->findChildren<QWidget*>()) {
                    if (!target && (child->focusPolicy() & Qt::TabFocus) && !child->isHidden())
                        target = child;
                }
            }
            if (target && target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
            else if (target)
                VorixTabOrder::focusWhenShown(target);
        }
        for (ShownAttentionRow& shown : previous) {
            if (!shown.widget)
                continue;
            // The row that holds the keyboard leaves it on the card, which says why.
            if (VorixKeyboardPlace::holdsKeyboard(shown.widget))
                m_leftNotice->tellLeft(shown.widget, shown.item, m_replies);
            shown.widget->hide();
            // Only a row holding what the user did waits for its item to come back: the others
            // are built again if it does, so rows pushed out never pile up with a long feed.
            const auto& holdsState = RightPanelModuleRegistry::attentionViews().rowHoldsState;
            if (stillShown(shown.item.feedId) && holdsState && holdsState(shown.widget))
                m_parkedRows.append(std::move(shown));
            else
                shown.widget->deleteLater();
        }
    });
    H::clearLayout(content);
    content->addWidget(m_leftNotice);
    m_showAll = nullptr;
    // A list that never loaded claims no "all clear": the card's line says why it is missing.
    if (items.isEmpty() && unknown)
        return;
    if (items.isEmpty()) {
        auto* empty = new QWidget(m_attentionCard);
        empty->setObjectName(QStringLiteral("attentionEmpty"));
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* symbol
            = new VorixSymbolView(QStringLiteral("checkmark.seal"), 18, ColorRole::success, empty);
        symbol->setFrameSize(QSize(24, 24));
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(H::label(VorixL10n::text(Key::attentionEmptyTitle), 13, QFont::DemiBold,
            ColorRole::text, empty));
        auto* description = H::label(VorixL10n::text(Key::attentionEmptyDescription), 11,
            QFont::Normal, ColorRole::textMuted, empty);
        description->setWordWrap(true);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        content->addWidget(empty);
        return;
    }
    const auto& views = RightPanelModuleRegistry::attentionViews();
    const auto callback = m_inputs.actions.attentionAction;
    // A row lives as long as its item stays in the list: a newer state of the item (another
    // priority, a failed answer) is shown in the same row, with what is typed in it and the focus.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i >= visibleRows && items.at(i).feedId != focusedFeedId)
            continue;
        QWidget* row = nullptr;
        for (ShownAttentionRow& shown : previous) {
            if (!shown.widget || shown.item.feedId != items.at(i).feedId)
                continue;
            if (shown.item == items.at(i)) {
                row = std::exchange(shown.widget, nullptr);
            } else if (views.updateRow) {
                row = std::exchange(shown.widget, nullptr);
                views.updateRow(row, items.at(i), callback);
            }
            break;
        }
        if (!row) {
            row = views.makeRow ? views.makeRow(items.at(i), callback, m_replies, m_attentionCard)
                                : new PlainAttentionRow(items.at(i), m_attentionCard);
        }
        content->addWidget(row);
        // A row back from the parked ones was hidden there.
        if (row->isHidden())
            row->show();
        m_attentionRows.append({ items.at(i), row });
    }
    if (effective >= 6) {
        const QString count = QString::number(effective);
        m_showAll = new PanelButton(
            VorixL10n::text(Key::attentionDashboardShowAll, { { u"count", count } }),
            showAllStyle(), m_attentionCard);
        m_showAll->setObjectName(QStringLiteral("attentionShowAll"));
        // Without the inbox plugged in there is nowhere to go.
        m_showAll->setEnabled(bool(views.openInbox));
        connect(m_showAll, &QAbstractButton::clicked, this, [this] {
            const auto& v = RightPanelModuleRegistry::attentionViews();
            if (!v.openInbox)
                return;
            const qint64 n = DashboardRules::effectiveAttentionCount(
                m_inputs.snapshot.attentionPendingCount, m_inputs.snapshot.attention.size());
            v.openInbox(this, m_inputs.snapshot.attention, n, m_inputs.snapshot.refusedForSize,
                m_inputs.actions.attentionAction, m_replies);
        });
        content->addWidget(m_showAll);
    }
}
