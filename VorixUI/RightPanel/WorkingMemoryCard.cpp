/*
 * Shows one item as a card whose child widgets all live in a single body widget, m_body. The
 * constructor, a changed item and a language change all go through rebuild(), which makes a new
 * body from m_item and then calls updateExpansion() and showBusy(). Those two put back the
 * expansion and the running writes, which are kept in members so that they outlive a body. Presses
 * on the item's controls leave through the callbacks in m_actions, while expanding is handled in
 * the card itself. Buttons are found again by object name, so the names set in rebuild() and those
 * listed in showBusy() have to agree.
 */
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "Core/RightPanel/RightPanelSnapshot.h"
#include "Core/RightPanel/WmTaskMetadata.h"
#include "Core/RightPanel/WorkingMemoryCardModel.h"
#include "Core/RightPanel/WorkingMemoryTaskSections.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixProgressBar.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/RightPanel/SubtaskTreeView.h"
#include "VorixUI/RightPanel/WorkingMemoryTaskDetails.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

using VorixTheme::ColorRole;

namespace {

// The time since the pin in the interface's short relative style ("5m ago").
QString relativeTime(const QDateTime& pinnedAt)
{
    // A pin time ahead of the local clock gives a negative difference; the clamp turns it into 0,
    // which reads as just now.
    const qint64 seconds = std::max<qint64>(0, pinnedAt.secsTo(QDateTime::currentDateTimeUtc()));
    if (seconds < 60)
        return ModuleText::text("common.relativeTime.justNow");
    const auto ago = [](const char* key, qint64 count) {
        const QString number = QString::number(count);
        return ModuleText::text(QString::fromLatin1(key), { { u"count", number } });
    };
    // The limits rise from the smallest unit, so the whole-number division gives at least 1: 60
    // seconds are 1 minute, 3599 are 59 minutes and 3600 are 1 hour.
    if (seconds < 3600)
        return ago("common.relativeTime.minutesAgo", seconds / 60);
    if (seconds < 86400)
        return ago("common.relativeTime.hoursAgo", seconds / 3600);
    // Days are the largest unit and have no upper limit: 2592000 seconds read as 30 days.
    return ago("common.relativeTime.daysAgo", seconds / 86400);
}

// Makes the small footer buttons. The role colours the text alone; the fill stays at the default
// of Look.
ModuleChipButton* textButton(const QString& text, ColorRole role, QWidget* parent)
{
    ModuleChipButton::Look look;
    look.foreground = role;
    look.font = VorixFont::system(10);
    look.height = 18;
    look.horizontalPadding = 2;
    look.radius = 4;
    return new ModuleChipButton(text, look, parent);
}

VorixLabel* wrapped(const QString& text, int size, ColorRole role, QWidget* parent)
{
    auto* label = new VorixLabel(text, VorixFont::system(size), role, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The column has to exist before rebuild() runs, because rebuild() adds the body to it.
WorkingMemoryCard::WorkingMemoryCard(
    const WorkingMemoryItemDisplay& item, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_actions(std::move(actions))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(8);
    // Maximum makes the size hint the upper limit of the height, so spare room in a parent layout
    // does not stretch the card, while the width takes what it can get.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    rebuild();
}

// An equal item leaves every widget in place, so a refresh that brings nothing new costs no
// rebuild and does not disturb the focus.
void WorkingMemoryCard::setItem(const WorkingMemoryItemDisplay& item)
{
    if (item == m_item)
        return;
    m_item = item;
    rebuild();
}

// Changes the busy look of the existing buttons without a rebuild. The set is stored because
// rebuild() needs it again for the buttons it makes.
void WorkingMemoryCard::setWritesOnTheirWay(const QSet<QString>& writing)
{
    if (writing == m_writing)
        return;
    m_writing = writing;
    showBusy();
}

// Goes through the controls of the current body and sets each one busy or free, so the same call
// also ends the busy state once a key has left m_writing.
void WorkingMemoryCard::showBusy()
{
    if (!m_body)
        return;
    const QString id = m_item.id;
    // Pairs the object name given in rebuild() with the key of the write that control starts. A
    // new control with a write of its own needs its name here, or it stays pressable while that
    // write runs.
    const std::pair<const char*, QString> controls[] = {
        { "workingMemoryStatus", RightPanelWrite::status(id) },
        { "workingMemoryUnpin", RightPanelWrite::unpin(id) },
        { "workingMemoryDelete", RightPanelWrite::deleteWorkingMemory(id) },
        { "workingMemoryScope", RightPanelWrite::scope(id) },
    };
    for (const auto& [name, key] : controls) {
        // A control that was not built, such as delete without an onDelete action, gives an empty
        // list and is passed over.
        for (QAbstractButton* button :
            m_body->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
            VorixBusyControl::setBusy(button, m_writing.contains(key));
    }
}

void WorkingMemoryCard::changeEvent(QEvent* event)
{
    // The texts are looked up once, while the body is built, so a new language needs new widgets.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// Needs no rebuild: the details exist even while collapsed, and updateExpansion() shows or hides
// them.
void WorkingMemoryCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    updateExpansion();
}

// Builds the new body beside the old one, points the members at the new widgets, restores
// expansion and busy state, moves the focus and deletes the old body last. The members must all be
// set before updateExpansion() and showBusy() use them.
void WorkingMemoryCard::rebuild()
{
    // Rebuilt whole on a new item: a card has a handful of children and items change rarely.
    // A control of the old body that has the focus hands it to the same control of the new one
    // before the old body goes, so the focus never passes through another control.
    QWidget* const old = m_body;
    QWidget* const focused = QApplication::focusWidget();
    // The name is kept rather than the pointer, since the focused control itself is deleted with
    // the old body. It stays empty on the first build, or when the focus is outside the card.
    const QString focusedName
        = old && old->isAncestorOf(focused) ? focused->objectName() : QString();
    // From here m_body means the new body, so the searches by name below and in showBusy() do not
    // find the old controls.
    m_body = new QWidget(this);
    m_column->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The click handlers capture this copy, so each button acts on the item it was built for.
    const QString id = m_item.id;
    const QString status = m_item.statusText();
    const bool isTask = m_item.resolvedKind() == WorkingMemoryKind::task;

    // Header
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    const bool sessionScoped = WorkingMemoryCardModel::isSessionScoped(m_item);
    ModuleChipButton::Look chipLook;
    chipLook.foreground = sessionScoped ? ColorRole::purple : ColorRole::accent;
    // The fill takes the text's own colour at a low opacity, which gives a pale tint behind strong
    // text.
    chipLook.fill = chipLook.foreground;
    chipLook.fillOpacity = sessionScoped ? 0.16 : 0.14;
    chipLook.font = VorixFont::system(10, QFont::DemiBold);
    chipLook.height = 18;
    chipLook.horizontalPadding = 7;
    // Half of the height of 18, so both ends of the chip are half circles.
    chipLook.radius = 9;
    m_scopeChip
        = new ModuleChipButton(ModuleText::text(sessionScoped ? "workingMemory.scope.session"
                                                              : "workingMemory.scope.global"),
            chipLook, m_body);
    m_scopeChip->setObjectName(QStringLiteral("workingMemoryScope"));
    m_scopeChip->setSymbol(sessionScoped ? "bubble.left.and.bubble.right.fill" : "globe");
    // Needs both a session-scoped item and an action to call. The session id is dereferenced below
    // on the strength of this check.
    const bool chipOpens = sessionScoped && m_actions.onOpenSession;
    // A chip that opens nothing looks the same but takes no clicks or focus.
    m_scopeChip->setAttribute(Qt::WA_TransparentForMouseEvents, !chipOpens);
    if (chipOpens) {
        m_scopeChip->setToolTip(ModuleText::text("workingMemory.action.openSessionHelp"));
        m_scopeChip->setAccessibleDescription(
            ModuleText::text("workingMemory.action.openSessionHint"));
        const QString session = *m_item.sessionId;
        connect(m_scopeChip, &QAbstractButton::clicked, this,
            [this, session] { m_actions.onOpenSession(session); });
    } else {
        // Goes with the mouse setting above: without it, Tab would still stop at a chip that does
        // nothing.
        m_scopeChip->setFocusPolicy(Qt::NoFocus);
    }
    header->addWidget(m_scopeChip);

    // A status with a text key is shown translated; one without a key is shown as the literal text
    // the model hands back.
    const auto badge = WorkingMemoryCardModel::statusBadge(status);
    const QString badgeText = badge.key ? ModuleText::text(*badge.key) : badge.literal;
    m_badge = new VorixBadge(badgeText, WorkingMemoryTaskDetails::badgeTone(badge.tone), m_body);
    // The former button goes with the old body, so the pointer is cleared first. It stays null
    // when the status cannot be toggled, and callers of statusButton() have to expect that.
    m_statusButton = nullptr;
    // This check also guards the dereference of the toggle status below. Whether an action exists
    // is passed in, so the model's answer takes it into account.
    if (WorkingMemoryCardModel::statusIsToggleable(m_item, bool(m_actions.onSetStatus))) {
        // The badge stays the label; a transparent button over it takes the click and the focus.
        const QString target = *WorkingMemoryCardModel::continuationToggleStatus(status);
        ModuleChipButton::Look overlay;
        overlay.foreground = ColorRole::text;
        overlay.height = m_badge->sizeHint().height();
        overlay.horizontalPadding = 0;
        overlay.radius = 6;
        // The button is a child of the badge and in no layout, so it sits at the badge's top left
        // corner. The fixed size from the same size hint makes it cover the badge.
        m_statusButton = new ModuleChipButton(QString(), overlay, m_badge);
        m_statusButton->setObjectName(QStringLiteral("workingMemoryStatus"));
        m_statusButton->setFixedSize(m_badge->sizeHint());
        // The button has no text, so this name is what a screen reader has to go by. It tells what
        // a press does: a paused item offers to resume, any other toggleable one to pause.
        m_statusButton->setAccessibleName(
            ModuleText::text(status == QLatin1String("paused") ? "workingMemory.action.resumeAria"
                                                               : "workingMemory.action.pauseAria"));
        // The target is fixed when the button is built. Once the changed item comes back through
        // setItem(), the rebuild works out the opposite target.
        connect(m_statusButton, &QAbstractButton::clicked, this,
            [this, id, target] { m_actions.onSetStatus(id, target); });
    }
    header->addWidget(m_badge);
    header->addStretch(1);
    auto* edit
        = new VorixIconButton("pencil", ModuleText::text("workingMemory.action.editHelp"), m_body);
    edit->setObjectName(QStringLiteral("workingMemoryEdit"));
    edit->setToolTip(ModuleText::text("workingMemory.action.editHelp"));
    // Unlike unpin and delete, the edit button is built even without its action, so the action is
    // checked on the press.
    connect(edit, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onTap)
            m_actions.onTap();
    });
    header->addWidget(edit);
    // Made without a name or tooltip; updateExpansion() sets both, along with the symbol, as they
    // depend on the state.
    m_chevron = new VorixIconButton("chevron.down", QString(), m_body);
    m_chevron->setObjectName(QStringLiteral("workingMemoryExpand"));
    connect(m_chevron, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    header->addWidget(m_chevron);
    column->addLayout(header);

    // Title: a click toggles the details, never edits.
    m_title = new VorixLabel(
        m_item.displayTitle(), VorixFont::system(13, QFont::DemiBold), ColorRole::text, m_body);
    m_title->setObjectName(QStringLiteral("workingMemoryTitle"));
    m_title->setWordWrap(true);
    m_title->setCursor(Qt::PointingHandCursor);
    // Routes the label's mouse events through eventFilter(), which turns a release into a toggle.
    m_title->installEventFilter(this);
    column->addWidget(m_title);

    // Progress
    m_progress = nullptr;
    if (isTask && WorkingMemoryCardModel::showsProgress(m_item)) {
        const auto progress = m_item.subtaskProgress();
        m_progress = new QWidget(m_body);
        auto* progressColumn = new QVBoxLayout(m_progress);
        progressColumn->setContentsMargins(0, 0, 0, 0);
        progressColumn->setSpacing(4);
        progressColumn->addWidget(
            new VorixProgressBar(progress.fraction(), ColorRole::accent, m_progress));
        // The line with the counts is optional: when the model gives none, the bar stands alone.
        if (const auto counts = WorkingMemoryTaskSections::progressCounts(progress)) {
            const QString met = QString::number(counts->first);
            const QString total = QString::number(counts->second);
            progressColumn->addWidget(
                new VorixLabel(ModuleText::text("workingMemory.progressCriteria",
                                   { { u"met", met }, { u"total", total } }),
                    VorixFont::system(10), ColorRole::textSubtle, m_progress));
        }
        column->addWidget(m_progress);
    }

    // Details: a faint divider over the description, subtasks and the task sections.
    m_details = new QWidget(m_body);
    auto* detailsBox = new QVBoxLayout(m_details);
    detailsBox->setContentsMargins(0, 0, 0, 0);
    detailsBox->setSpacing(8);
    auto* divider = new QFrame(m_details);
    divider->setFixedHeight(1);
    // A plain QFrame has no frame to draw. Filling its background with the palette's Window colour
    // is what makes the line visible.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, VorixTheme::color(ColorRole::borderSubtle, 0.4));
    divider->setPalette(dividerPalette);
    detailsBox->addWidget(divider);
    auto* details = new QVBoxLayout;
    details->setSpacing(10);
    detailsBox->addLayout(details);
    if (const auto description = WorkingMemoryCardModel::descriptionToShow(m_item))
        details->addWidget(wrapped(*description, 12, ColorRole::textMuted, m_details));
    // Without a plan or with an empty subtask list the heading is left out too, so no heading
    // stands over nothing.
    if (const auto plan = m_item.taskMetadata(); plan && !plan->subtasks.isEmpty()) {
        details->addWidget(WorkingMemoryTaskDetails::sectionHeader(
            ModuleText::text("workingMemory.section.subtasks"), m_details));
        details->addWidget(new SubtaskTreeView(plan->subtasks, 0, m_details));
    }
    WorkingMemoryTaskDetails::addSections(details, m_item, m_details);
    column->addWidget(m_details);

    // Footer
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 2, 0, 0);
    footer->setSpacing(8);
    footer->addWidget(new VorixLabel(
        relativeTime(m_item.pinnedAt), VorixFont::system(10), ColorRole::textSubtle, m_body));
    footer->addStretch(1);
    // The footer leaves out a button whose action is missing, and contextMenuEvent() applies the
    // same conditions to its entries.
    if (m_actions.onUnpin) {
        auto* unpin
            = textButton(ModuleText::text("workingMemory.unpin"), ColorRole::textSubtle, m_body);
        unpin->setObjectName(QStringLiteral("workingMemoryUnpin"));
        connect(unpin, &QAbstractButton::clicked, this, [this, id] { m_actions.onUnpin(id); });
        footer->addWidget(unpin);
    }
    if (m_actions.onDelete) {
        auto* remove
            = textButton(ModuleText::text("workingMemory.delete"), ColorRole::danger, m_body);
        remove->setObjectName(QStringLiteral("workingMemoryDelete"));
        connect(remove, &QAbstractButton::clicked, this, [this, id] { m_actions.onDelete(id); });
        footer->addWidget(remove);
    }
    column->addLayout(footer);
    // Both calls work on the widgets just made, so they come after the last of them. Without them
    // a rebuilt card would lose its expanded state and its greyed buttons.
    updateExpansion();
    showBusy();
    // Built while shown (a new item, a new language): shown at once, so the card is measured
    // with its content rather than as an empty frame.
    if (isVisible())
        m_body->show();
    // Runs after the body is shown, because isVisible() is false before that. The control may also
    // be missing now or, like a scope chip that no longer opens a session, refuse the focus; then
    // the focus is not handed on.
    if (!focusedName.isEmpty()) {
        QWidget* same = m_body->findChild<QWidget*>(focusedName);
        if (same && same->isVisible() && (same->focusPolicy() & Qt::TabFocus))
            same->setFocus(Qt::OtherFocusReason);
    }
    // On the first build this is null and nothing happens. Deleting the widget also takes it out
    // of m_column, which leaves the new body as the single entry.
    delete old;
}

// Brings the details, the chevron and the title in line with m_expanded. It reads the flag and
// does not change it, so rebuild() can call it for fresh widgets.
void WorkingMemoryCard::updateExpansion()
{
    m_details->setVisible(m_expanded);
    m_chevron->setSystemName(m_expanded ? "chevron.up" : "chevron.down");
    const QString help = ModuleText::text(
        m_expanded ? "workingMemory.action.collapseHelp" : "workingMemory.action.expandHelp");
    m_chevron->setToolTip(help);
    m_chevron->setAccessibleName(help);
    // Tells assistive technology the state itself; the name set above tells what a press will do.
    VorixAccessibleElement::setExpanded(m_chevron, m_expanded);
    // Collapsed, the title keeps to its first three lines.
    m_title->setMaximumLineCount(m_expanded ? 0 : 3);
}

bool WorkingMemoryCard::eventFilter(QObject* watched, QEvent* event)
{
    // The release is consumed here, so the label does not handle it as well. Everything else
    // passes on to the base class.
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease) {
        setExpanded(!m_expanded);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WorkingMemoryCard::contextMenuEvent(QContextMenuEvent* event)
{
    // Shown with popup(), not exec(): the menu deletes itself when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(
        VorixAccessibleText::mnemonicSafe(ModuleText::text("common.edit")), this, [this] {
            if (m_actions.onTap)
                m_actions.onTap();
        });
    // The menu is still open after this method returns, and m_item may change meanwhile. The
    // copied id keeps the entries on the item the menu was opened for.
    const QString id = m_item.id;
    // An action whose write is on its way is greyed, as its button on the card is.
    if (m_actions.onUnpin)
        menu->addAction(VorixAccessibleText::mnemonicSafe(ModuleText::text("workingMemory.unpin")),
                this, [this, id] { m_actions.onUnpin(id); })
            ->setEnabled(!m_writing.contains(RightPanelWrite::unpin(id)));
    if (m_actions.onDelete)
        menu->addAction(VorixAccessibleText::mnemonicSafe(ModuleText::text("workingMemory.delete")),
                this, [this, id] { m_actions.onDelete(id); })
            ->setEnabled(!m_writing.contains(RightPanelWrite::deleteWorkingMemory(id)));
    VorixMenuPopup::popup(
        menu, event->globalPos(), this, event->reason() == QContextMenuEvent::Keyboard);
}

void WorkingMemoryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A pen one pixel wide is centred on the path. With the inset of 0.5, a card 200 wide has its
    // edges at 0.5 and 199.5, so the border covers 0 to 1 and 199 to 200 and is not cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, VorixTheme::color(ColorRole::surface));
    painter.setPen(QPen(VorixTheme::color(ColorRole::borderSubtle), 1));
    painter.drawPath(shape);
}
