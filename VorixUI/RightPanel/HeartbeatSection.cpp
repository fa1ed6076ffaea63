/*
 * Keeps three stacked blocks, header, task groups and pulses, in step with the snapshots passed to
 * setInputs, which compares each part with the stored one and refreshes only what differs. Task
 * cards are made on demand by callbacks that read m_groups through the place of their block in
 * m_groupBlocks, so the two lists must match in order. Pulses are rebuilt whole: the focused name
 * is read first, then rebuildPulses runs, then restorePulseFocus moves the focus and disposes of
 * the old widgets. A click on a pulse takes the same path through selectPulse.
 */
#include "HeartbeatSection.h"
#include "VorixUI/Controls/VorixAccessibleText.h"

#include "ColorDot.h"
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "RightPanelViewHelpers.h"
#include "RoundedFrame.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixSymbolView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

namespace {

constexpr int minColumnWidth = 150;
// Serves both the column arithmetic and the spacing set on each card grid, so the computed count
// fits the gaps really laid out.
constexpr int columnSpacing = 8;

// One pulse of the strip: a dot in the result's colour, ringed while it is the described one.
class PulseButton : public QAbstractButton
{
public:
    PulseButton(ColorRole color, bool highlighted, const QString& tooltip, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
        , m_highlighted(highlighted)
    {
        // The ring reaches 7 px plus half its 1.5 px pen, 7.75 in all, which just fits the 8 px
        // from centre to edge.
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The text holds the backend's task name: shown and read as plain text, never markup.
        VorixAccessibleText::setPlainToolTip(this, tooltip);
        setAccessibleName(tooltip.simplified());
    }

    bool isHighlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const QColor color = VorixTheme::color(m_color);
        if (m_highlighted) {
            painter.setPen(QPen(color, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, 7, 7);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, 4, 4);
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), 8);
    }

private:
    ColorRole m_color;
    bool m_highlighted;
};

// What a task's card shows but its last run's time, which changes in place.
QString taskCardShows(const HeartbeatTaskDisplay& task)
{
    // The values are joined by a null character so that neighbours can't run together: "a", "bc"
    // and "ab", "c" give different strings. Anything new shown on a card, apart from the run time,
    // has to be added here, or updateTaskCard will take an outdated card for a current one.
    return QStringList { task.key, DashboardRules::heartbeatTaskLabel(task.key),
        DashboardRules::cadenceLabel(task.cadenceSeconds),
        QString::number(int(DashboardRules::taskStatusColor(task))) }
        .join(QChar(0));
}

} // namespace

HeartbeatSection::HeartbeatSection(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    m_header = new QWidget(this);
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_header);
    m_groupsBlock = new QWidget(this);
    auto* groups = new QVBoxLayout(m_groupsBlock);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(12);
    // Hidden until showGroups has at least one group to show.
    m_groupsBlock->hide();
    m_layout->addWidget(m_groupsBlock);
    m_pulseBlock = new QWidget(this);
    m_pulseBlock->setObjectName(QStringLiteral("pulseBlock"));
    m_layout->addWidget(m_pulseBlock);
}

int HeartbeatSection::gridColumns(int width)
{
    // n columns have only n - 1 gaps, so one gap is added to the width before dividing. A width of
    // 308 gives 316 / 158 = 2 columns, while 307 gives 1. The lower bound keeps one column at
    // narrow or zero widths.
    return std::max(1, (width + columnSpacing) / (minColumnWidth + columnSpacing));
}

void HeartbeatSection::setInputs(const DashboardRules::HeartbeatPresentation& presentation,
    const QList<DashboardRules::HeartbeatScopeGroup>& groups,
    const QList<HeartbeatPulseDisplay>& pulses, const RelativeTimeFormatter& time,
    bool pulsesNeverLoaded)
{
    // The comparisons must come before the members are overwritten below. m_built makes the first
    // call build everything, even when the inputs equal the members' default values.
    const bool sameHeader = m_built && presentation == m_presentation;
    const bool sameGroups = m_built && groups == m_groups;
    const bool samePulses
        = m_built && pulses == m_pulses && pulsesNeverLoaded == m_pulsesNeverLoaded;
    m_built = true;
    m_presentation = presentation;
    m_groups = groups;
    m_pulses = pulses;
    m_pulsesNeverLoaded = pulsesNeverLoaded;
    // Stored before any card is refreshed, because the last-run labels are worded with it.
    m_time = time;
    // A refresh that changes nothing shown builds nothing: the focus stays on its control and
    // assistive technology hears no rows come and go. Times that move on change their texts.
    if (!sameHeader)
        rebuildHeader();
    if (!sameGroups)
        showGroups();
    else
        showTaskTimes();
    if (!samePulses) {
        // Must be read while the old button still exists and has the focus. The restore afterwards
        // is needed even for an empty name, since it also removes the widgets that the rebuild set
        // aside.
        const QString focusedPulse = focusedPulseName();
        rebuildPulses();
        restorePulseFocus(focusedPulse);
    }
}

void HeartbeatSection::showTaskTimes()
{
    for (const GroupBlock& group : std::as_const(m_groupBlocks))
        group.cards->updateRows();
}

QWidget* HeartbeatSection::taskCard(qsizetype group, qsizetype index, QWidget* parent) const
{
    const HeartbeatTaskDisplay& task = m_groups.at(group).tasks.at(index);
    auto* card = new RoundedFrame(VorixTheme::color(ColorRole::surfaceMuted),
        VorixTheme::color(ColorRole::borderSubtle), 8, parent);
    card->setObjectName(QStringLiteral("heartbeatTask:") + task.key);
    // The card carries the values it was built from, so it can later be checked against the task
    // without a separate table.
    card->setProperty("shows", taskCardShows(task));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* name = H::label(
        DashboardRules::heartbeatTaskLabel(task.key), 12, QFont::DemiBold, ColorRole::text, card);
    name->setElideMode(Qt::ElideRight);
    first->addWidget(name, 1);
    first->addWidget(H::label(DashboardRules::cadenceLabel(task.cadenceSeconds), 11, QFont::Normal,
        ColorRole::textMuted, card));
    layout->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(new ColorDot(DashboardRules::taskStatusColor(task), 6, card));
    auto* lastRun = H::label(DashboardRules::lastRunLabel(task.lastRunAt, task.enabled, m_time), 11,
        QFont::Normal, ColorRole::textMuted, card);
    lastRun->setElideMode(Qt::ElideRight);
    lastRun->setObjectName(QStringLiteral("lastRun"));
    second->addWidget(lastRun, 1);
    layout->addLayout(second);
    return card;
}

// Compares the values stored on the card with the task's present ones. When only the run time has
// moved on, just that label is rewritten and the card, with its place in the grid, stays.
bool HeartbeatSection::updateTaskCard(QWidget* card, qsizetype group, qsizetype index) const
{
    const HeartbeatTaskDisplay& task = m_groups.at(group).tasks.at(index);
    if (card->property("shows").toString() != taskCardShows(task))
        return false;
    const QString time = DashboardRules::lastRunLabel(task.lastRunAt, task.enabled, m_time);
    auto* lastRun = card->findChild<VorixLabel*>(QStringLiteral("lastRun"));
    // An unchanged wording is not set again, so a refresh within the same displayed time leaves
    // the label alone.
    if (lastRun && lastRun->text() != time)
        lastRun->setText(time);
    return true;
}

QString HeartbeatSection::focusedPulseName() const
{
    // The focus widget is null when no widget of the application has the focus; a widget outside
    // the pulse block counts as no focused pulse too.
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !m_pulseBlock->isAncestorOf(focused))
        return {};
    return focused->objectName();
}

void HeartbeatSection::restorePulseFocus(const QString& name)
{
    // Takes the list and empties the member in one step, so the next rebuild starts collecting
    // afresh.
    const QList<QPointer<QWidget>> retiring = std::exchange(m_retiring, {});
    // The retiring list holds direct children of the pulse block, such as the whole old scroll
    // area, while its buttons lie deeper. A widget therefore counts as retiring when any of its
    // ancestors is on the list.
    const auto isRetiring = [&retiring](const QWidget* widget) {
        for (const QPointer<QWidget>& old : retiring) {
            if (old && (old == widget || old->isAncestorOf(widget)))
                return true;
        }
        return false;
    };
    QWidget* target = nullptr;
    if (!name.isEmpty()) {
        // At this point the old and the new button can both be in the block under the same name,
        // for example "pulse:7", so the old one has to be filtered out.
        for (QWidget* candidate : m_pulseBlock->findChildren<QWidget*>(name)) {
            if (!isRetiring(candidate))
                target = candidate;
        }
    }
    if (target && isVisible()) {
        // Shown now rather than on the layout's next turn, so it can take the focus at once.
        QList<QWidget*> chain;
        // Collects the target and its parents below this section, outermost first, because a child
        // can't become visible before its parent is.
        for (QWidget* w = target; w && w != this; w = w->parentWidget())
            chain.prepend(w);
        for (QWidget* w : chain) {
            // New children are hidden merely because nothing has shown them yet. One with the
            // explicit flag was shown or hidden by a call, and that choice is respected.
            if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                w->show();
        }
    }
    // A widget that is not visible can't take the focus at once, so in that case the request is
    // left for when it is shown.
    if (target && target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
    else if (target)
        VorixTabOrder::focusWhenShown(target);
    // The old widgets go only after the focus has moved, since hiding a focused widget makes Qt
    // pass the focus to another control. Deletion is deferred because this may run inside the
    // clicked signal of a button that is being replaced.
    for (const QPointer<QWidget>& old : retiring) {
        if (!old)
            continue;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
}

void HeartbeatSection::selectPulse(const QString& pulseId)
{
    // Choosing the described pulse again rebuilds nothing. While nothing has been chosen the
    // optional is empty and differs from every id.
    if (m_selectedPulseId == pulseId)
        return;
    // Set before the rebuild, which reads it to decide which dot gets the ring and what the detail
    // line says.
    m_selectedPulseId = pulseId;
    const QString focusedPulse = focusedPulseName();
    rebuildPulses();
    restorePulseFocus(focusedPulse);
}

QString HeartbeatSection::detailText() const
{
    // Uses the same lookup as rebuildPulses, so this text matches the ringed dot and the visible
    // line.
    const auto pulse = DashboardRules::detailPulse(m_pulses, m_selectedPulseId);
    return pulse ? DashboardRules::pulseTooltip(*pulse) : QString();
}

void HeartbeatSection::rebuildHeader()
{
    // The cast relies on the constructor having given m_header a QVBoxLayout; the same holds for
    // m_groupsBlock in showGroups.
    auto* headerLayout = static_cast<QVBoxLayout*>(m_header->layout());
    H::clearLayout(headerLayout);
    QWidget* top = m_header;

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* tile
        = new RoundedFrame(VorixTheme::color(DashboardRules::toneTileFill(m_presentation.tone)),
            std::nullopt, 12, top);
    tile->setFixedSize(36, 36);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new VorixSymbolView(
        m_presentation.symbolName, 16, DashboardRules::toneIcon(m_presentation.tone), tile);
    icon->setObjectName(QStringLiteral("heartbeatSymbol"));
    tileLayout->addWidget(icon, 0, Qt::AlignCenter);
    header->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = H::label(m_presentation.title, 14, QFont::DemiBold, ColorRole::text, top);
    title->setObjectName(QStringLiteral("heartbeatTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* reason = H::label(m_presentation.reason, 12, QFont::Normal, ColorRole::textMuted, top);
    reason->setObjectName(QStringLiteral("heartbeatReason"));
    reason->setMaximumLineCount(2);
    texts->addWidget(reason);
    header->addLayout(texts, 1);
    headerLayout->addLayout(header);
}

void HeartbeatSection::showGroups()
{
    // A block per group, kept while its scope has tasks: its cards are matched by task key, so a
    // refresh rebuilds only the cards of tasks that changed, and only those in view are built.
    QList<GroupBlock> blocks;
    auto* layout = static_cast<QVBoxLayout*>(m_groupsBlock->layout());
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        const auto& group = m_groups.at(g);
        GroupBlock block;
        // Blocks are matched by scope alone, so scopes must be distinct among the groups: two
        // groups of one scope would end up sharing a block. Copying the entry keeps its heading
        // and its cards.
        for (const GroupBlock& old : std::as_const(m_groupBlocks)) {
            if (old.block && old.block->property("scope").toInt() == int(group.scope))
                block = old;
        }
        if (!block.block) {
            block.block = new QWidget(m_groupsBlock);
            block.block->setProperty("scope", int(group.scope));
            auto* column = new QVBoxLayout(block.block);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(6);
            block.heading = H::caption(group.label, 10, ColorRole::textMuted, block.block);
            block.heading->setObjectName(QStringLiteral("heartbeatGroup"));
            column->addWidget(block.heading);
            VorixLazyColumn::Rows rows;
            // The group's place is looked up when a card is made: groups come and go around it.
            QWidget* self = block.block;
            // The captured pointer serves only as a key to find the group's current index. The
            // callbacks belong to a column that is a child of this block.
            rows.build = [this, self](qsizetype index, QWidget* parent) -> QWidget* {
                return taskCard(groupIndexOf(self), index, parent);
            };
            rows.update = [this, self](QWidget* card, qsizetype index) {
                return updateTaskCard(card, groupIndexOf(self), index);
            };
            block.cards = new VorixLazyColumn(std::move(rows), block.block);
            block.cards->setObjectName(QStringLiteral("heartbeatTasks"));
            block.cards->setSpacing(columnSpacing);
            // m_gridColumns is still 0 before the first layout pass, hence the lower bound.
            block.cards->setColumns(std::max(1, m_gridColumns));
            column->addWidget(block.cards);
        }
        if (block.heading->text() != group.label)
            block.heading->setText(group.label);
        // Inserting a reused block first takes it out of its old place, so this also reorders.
        // With blocks A, B, C and groups C, A the layout becomes C, A, B, and B is then removed
        // below.
        layout->insertWidget(int(g), block.block);
        blocks.append(block);
    }
    // Blocks whose scope has no group any more are hidden and unparented at once, which takes them
    // out of the layout before the deferred deletion.
    for (const GroupBlock& old : std::as_const(m_groupBlocks)) {
        bool kept = false;
        for (const GroupBlock& block : std::as_const(blocks))
            kept = kept || block.block == old.block;
        if (!kept && old.block) {
            old.block->hide();
            old.block->setParent(nullptr);
            old.block->deleteLater();
        }
    }
    // Must be stored before setItems below: the card callbacks find their group through this list,
    // and a block not listed would give index -1.
    m_groupBlocks = blocks;
    for (qsizetype g = 0; g < m_groupBlocks.size(); ++g) {
        QStringList keys;
        keys.reserve(m_groups.at(g).tasks.size());
        // The keys follow the order of the tasks, so the index the column passes to the callbacks
        // is also the index into the group's tasks.
        for (const HeartbeatTaskDisplay& task : m_groups.at(g).tasks)
            keys.append(task.key);
        m_groupBlocks.at(g).cards->setItems(keys);
    }
    m_groupsBlock->setVisible(!m_groups.isEmpty());
    // layOutGrids returns early when the count is unchanged. Zero can never equal a computed
    // count, which is at least 1, so newly made grids get the right number of columns too.
    m_gridColumns = 0;
    layOutGrids();
}

qsizetype HeartbeatSection::groupIndexOf(const QWidget* block) const
{
    for (qsizetype g = 0; g < m_groupBlocks.size(); ++g) {
        if (m_groupBlocks.at(g).block == block)
            return g;
    }
    return -1;
}

// Callers must follow this with restorePulseFocus, because children set aside here stay in the
// block until then.
void HeartbeatSection::rebuildPulses()
{
    const bool holdsFocus = m_pulseBlock->isAncestorOf(QApplication::focusWidget());
    // A widget can have only one layout, so the old one must go before the new one is installed.
    // Deleting a layout leaves its widgets alive; the loop below deals with them.
    delete m_pulseBlock->layout();
    for (QWidget* child : m_pulseBlock->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // If the focus is anywhere in the block, all its old children are kept for now, so the
        // focus has a place to stay until its successor exists.
        if (holdsFocus) {
            m_retiring.append(child);
            continue;
        }
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    auto* layout = new QVBoxLayout(m_pulseBlock);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // An empty list that did load gets the "pulsesEmpty" line, while one that never loaded hides
    // the whole block, caption included.
    const bool unknown = m_pulses.isEmpty() && m_pulsesNeverLoaded;
    m_pulseBlock->setVisible(!unknown);
    if (unknown)
        return;
    layout->addWidget(H::caption(VorixL10n::text(Key::dashboardHeartbeatPulsesTitle), 10,
        ColorRole::textMuted, m_pulseBlock));
    if (m_pulses.isEmpty()) {
        auto* empty = H::label(VorixL10n::text(Key::dashboardHeartbeatPulsesEmpty), 11,
            QFont::Normal, ColorRole::textMuted, m_pulseBlock);
        empty->setObjectName(QStringLiteral("pulsesEmpty"));
        empty->setContentsMargins(0, 6, 0, 6);
        layout->addWidget(empty);
        return;
    }
    const auto detail = DashboardRules::detailPulse(m_pulses, m_selectedPulseId);
    auto* scroll = new QScrollArea(m_pulseBlock);
    scroll->setObjectName(QStringLiteral("pulseStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip grows to the viewport's width, and the stretch after the last dot then keeps the
    // dots together at the leading edge.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(2);
    // Newest last in the snapshot's list comes first in the strip.
    for (qsizetype i = m_pulses.size() - 1; i >= 0; --i) {
        const HeartbeatPulseDisplay& pulse = m_pulses.at(i);
        auto* button = new PulseButton(DashboardRules::pulseColor(pulse.result),
            detail && detail->id == pulse.id, DashboardRules::pulseTooltip(pulse), strip);
        // The name is built from the pulse's id, not its position, so the focus finds the same
        // pulse after new ones have shifted the strip.
        button->setObjectName(QStringLiteral("pulse:") + pulse.id);
        // Copied because `pulse` refers into m_pulses, which a later snapshot replaces while the
        // button's handler may still be connected.
        const QString id = pulse.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { selectPulse(id); });
        row->addWidget(button);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // The scroll area fills its widget by default; the strip lies on the card.
    strip->setAutoFillBackground(false);
    // 16 px for a dot plus the row's margins of 4 px above and below.
    scroll->setFixedHeight(24);
    layout->addWidget(scroll);
    if (detail) {
        const QString text = DashboardRules::pulseTooltip(*detail);
        auto* line = H::label(text, 11, QFont::Normal, ColorRole::textMuted, m_pulseBlock);
        line->setElideMode(Qt::ElideRight);
        // The line may be elided on screen, so the accessible name carries the full text.
        line->setAccessibleName(text);
        line->setObjectName(QStringLiteral("pulseDetail"));
        layout->addWidget(line);
    }
}

void HeartbeatSection::layOutGrids()
{
    const int columns = gridColumns(width());
    // Most resizes end here: from 308 to 465 px the count stays at 2, and at 466 it becomes 474 /
    // 158 = 3.
    if (columns == m_gridColumns)
        return;
    m_gridColumns = columns;
    for (const GroupBlock& group : std::as_const(m_groupBlocks))
        group.cards->setColumns(columns);
}

void HeartbeatSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutGrids();
}
