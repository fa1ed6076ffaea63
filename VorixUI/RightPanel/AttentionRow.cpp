#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionReplies.h"
#include "Core/RightPanel/AttentionRowModel.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/RightPanel/AttentionDetailSheet.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/RightPanel/AttentionInteractionArea.h"
#include "VorixUI/RightPanel/AttentionOptionChip.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QApplication>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

using VorixTheme::ColorRole;
using LayoutRole = AttentionInteractionLayout::Role;

namespace {

QLabel* plainLabel(const QString& text, const QFont& font, ColorRole role, QWidget* parent)
{
    auto* label = new VorixLabel(text, font, role, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The card's header: the whole area is one button that opens the item in full.
class HeaderButton : public QAbstractButton
{
public:
    explicit HeaderButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // As wide as the row gives it and as tall as its wrapped title needs there: a button's
        // own policy would keep it at least as wide as the title's natural line, widening the
        // panel, and at that line's height.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override
    {
        return layout() ? layout()->totalHeightForWidth(w) : -1;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!VorixFocusRing::showsFor(this))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        VorixFocusRing::paint(painter, QRectF(rect()), 6);
    }
};

class AttentionSendButton : public QAbstractButton
{
public:
    explicit AttentionSendButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(VorixL10n::text(VorixL10n::Key::attentionComposerSend));
        setToolTip(accessibleName());
    }
    QSize sizeHint() const override { return { 26, 26 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        const bool enabled = !VorixBusyControl::looksInert(this);
        painter.fillPath(
            shape, VorixTheme::color(enabled ? ColorRole::accent : ColorRole::surface));
        VorixSymbols::paint(&painter, QRectF(rect()), QStringLiteral("paperplane.fill"),
            VorixSymbols::boxSize(12),
            VorixTheme::color(enabled ? ColorRole::onAccent : ColorRole::textSubtle),
            VorixSymbols::Weight::semibold);
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), 6, enabled);
    }
};

} // namespace

AttentionRow::AttentionRow(
    const AttentionItemDisplay& item, AttentionActionCallback onAction, QWidget* parent)
    : AttentionRow(item, std::move(onAction), nullptr, parent)
{
}

AttentionRow::AttentionRow(const AttentionItemDisplay& item, AttentionActionCallback onAction,
    AttentionReplies* replies, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_onAction(std::move(onAction))
    , m_replies(replies)
{
    nameForItem();
    // Its height follows its width (chips wrap). Top-aligned containers hand an item no more
    // than its size hint unless it grows vertically, and the hint is the one-line height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* header = new HeaderButton(this);
    m_header = header;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    m_sourceIcon = new QLabel(header);
    m_sourceIcon->setFixedWidth(18);
    m_sourceIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    headerRow->addWidget(m_sourceIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    m_title
        = plainLabel(QString(), VorixFont::system(13, QFont::DemiBold), ColorRole::text, header);
    m_title->setWordWrap(true);
    titleLine->addWidget(m_title, 1);
    auto* chevron = new QLabel(header);
    chevron->setPixmap(VorixSymbols::pixmap(QStringLiteral("chevron.right"),
        VorixSymbols::boxSize(10), VorixTheme::color(ColorRole::textSubtle),
        VorixSymbols::Weight::semibold, devicePixelRatioF()));
    titleLine->addWidget(chevron, 0, Qt::AlignTop);
    texts->addLayout(titleLine);
    m_body = plainLabel(QString(), VorixFont::system(11), ColorRole::textMuted, header);
    m_body->setWordWrap(true);
    texts->addWidget(m_body);
    headerRow->addLayout(texts, 1);
    connect(header, &QAbstractButton::clicked, this, [this] { Q_EMIT detailRequested(m_item); });
    column->addWidget(header);

    m_area = new AttentionInteractionArea(this);
    rebuildChips();

    m_reply = new VorixLineField(m_area);
    m_reply->setPlaceholderText(VorixL10n::text(VorixL10n::Key::attentionComposerPlaceholder));
    m_reply->setAccessibleName(VorixL10n::text(VorixL10n::Key::attentionInteractionYourReply));
    m_reply->setFont(VorixFont::system(12));
    m_reply->setFixedHeight(26);
    m_reply->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 6px; padding: 0 6px; }"
                       "QLineEdit:focus { border-color: %4; }")
            .arg(VorixTheme::color(ColorRole::surface).name(),
                VorixTheme::color(ColorRole::text).name(),
                VorixTheme::color(ColorRole::borderSubtle).name(QColor::HexArgb),
                VorixTheme::color(ColorRole::accent).name()));
    m_area->addControl(m_reply, LayoutRole::input);
    connect(m_reply, &QLineEdit::textChanged, this, &AttentionRow::refreshSendState);
    // What is typed is the item's one draft; every other row of the item shows it.
    connect(m_reply, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_replies)
            m_replies->setDraft(m_item.feedId, text);
    });
    connect(m_reply, &QLineEdit::returnPressed, this, &AttentionRow::sendInlineReply);

    m_send = new AttentionSendButton(m_area);
    m_area->addControl(m_send, LayoutRole::send);
    connect(m_send, &QAbstractButton::clicked, this, &AttentionRow::sendInlineReply);

    m_menuButton = new VorixIconButton(QStringLiteral("ellipsis"),
        VorixL10n::text(VorixL10n::Key::attentionActionViewFull), m_area);
    m_area->addControl(m_menuButton, LayoutRole::menu);
    auto* menu = new QMenu(this);
    m_menu = menu;
    connect(m_menuButton, &QAbstractButton::clicked, this,
        [this, menu] { VorixMenuPopup::popupBelow(menu, m_menuButton); });

    column->addWidget(m_area);
    m_error = plainLabel(QString(), VorixFont::system(11), ColorRole::danger, this);
    m_error->setObjectName(QStringLiteral("attentionRowError"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    connect(this, &AttentionRow::detailRequested, this, &AttentionRow::openDetail);
    if (m_replies) {
        connect(m_replies, &AttentionReplies::draftChanged, this, [this](const QString& feedId) {
            if (feedId == m_item.feedId)
                showDraft();
        });
        connect(
            m_replies, &AttentionReplies::answeringChanged, this, [this](const QString& feedId) {
                if (feedId == m_item.feedId)
                    showAnswering();
            });
    }
    showItem();
    showDraft();
    showAnswering();
    refreshSendState();
}

void AttentionRow::showDraft()
{
    // Only a change made elsewhere (another row of the item, a reply that came back) differs
    // from what the line shows; the line being typed in is never set under the user.
    const QString draft = m_replies ? m_replies->draft(m_item.feedId) : QString();
    if (m_replies && m_reply->text() != draft)
        m_reply->setText(draft);
}

void AttentionRow::showAnswering()
{
    // Busy, not disabled: the line and the button keep the keyboard, and keys typed meanwhile
    // land on them and do nothing.
    const bool answering = m_replies && m_replies->isAnswering(m_item.feedId);
    m_reply->setReadOnly(answering);
    VorixBusyControl::setBusy(m_send, answering);
    VorixBusyControl::setBusy(m_menuButton, answering);
    for (QWidget* chip : std::as_const(m_chips))
        VorixBusyControl::setBusy(chip, answering);
    refreshSendState();
}

void AttentionRow::nameForItem()
{
    // Named for the item it shows, wherever it is shown (the dashboard, the inbox).
    setObjectName(QStringLiteral("attentionRow:") + m_item.feedId);
}

void AttentionRow::setItem(const AttentionItemDisplay& item)
{
    if (item == m_item)
        return;
    m_item = item;
    nameForItem();
    // Options the item no longer offers are no longer ticked.
    QSet<QString> offered;
    for (const AttentionRowModel::Chip& chip : AttentionRowModel::chips(m_item, {}))
        offered.insert(chip.optionId);
    m_selected.intersect(offered);
    showItem();
    rebuildChips();
    refreshSendState();
}

void AttentionRow::showItem()
{
    m_header->setAccessibleName(m_item.title);
    m_sourceIcon->setPixmap(VorixSymbols::pixmap(
        AttentionDisplayRules::sourceSymbol(m_item.sourceKind), VorixSymbols::boxSize(13),
        VorixTheme::color(ColorRole::warning), VorixSymbols::Weight::regular, devicePixelRatioF()));
    m_title->setText(m_item.title);
    const auto preview = AttentionRowModel::bodyPreview(m_item.body);
    m_body->setText(preview.value_or(QString()));
    m_body->setVisible(preview.has_value());
    // Each row has one: the description names the item it opens.
    VorixAccessibleText::describe(m_menuButton, m_item.title);
    rebuildMenu();
    // "Not sent" only where that is known: an answer that never came leaves it open.
    const std::optional<UserErrorMessage>& failure = m_item.failedActionError;
    const QString error = !failure     ? QString()
        : failure->leavesOutcomeOpen() ? failure->text()
                                       : VorixL10n::text(VorixL10n::Key::attentionComposerNotSent,
                                           { { u"error", failure->text() } });
    m_error->setText(error);
    m_error->setAccessibleName(error);
    m_error->setVisible(!error.isEmpty());
}

void AttentionRow::rebuildMenu()
{
    QMenu* menu = m_menu;
    menu->clear();
    using Entry = AttentionRowModel::MenuEntry;
    for (const Entry& entry : AttentionRowModel::menuEntries(m_item)) {
        using VorixL10n::Key;
        switch (entry.kind) {
        case Entry::Kind::snooze: {
            const Key key = entry.minutes == 15 ? Key::attentionSnoozeRowMinutes15
                : entry.minutes == 60           ? Key::attentionSnoozeRowHour1
                : entry.minutes == 240          ? Key::attentionSnoozeRowHours4
                                                : Key::attentionSnoozeRowDay1;
            const int minutes = entry.minutes;
            menu->addAction(
                VorixAccessibleText::mnemonicSafe(VorixL10n::text(key)), this, [this, minutes] {
                    send(AttentionAction::snooze, minutes, std::nullopt, std::nullopt);
                });
            break;
        }
        case Entry::Kind::divider:
            menu->addSeparator();
            break;
        case Entry::Kind::dismiss:
            menu->addAction(
                VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::attentionActionDismiss)),
                this, [this] {
                    send(AttentionAction::dismiss, std::nullopt, std::nullopt, std::nullopt);
                });
            break;
        case Entry::Kind::viewFull:
            menu->addAction(
                VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::attentionActionViewFull)),
                this, [this] { Q_EMIT detailRequested(m_item); });
            break;
        }
    }
}

void AttentionRow::rebuildChips()
{
    // A chip chosen from the keyboard keeps the focus through the rebuild.
    const qsizetype focusedChip = m_chips.indexOf(QApplication::focusWidget());
    qDeleteAll(m_chips);
    m_chips.clear();
    // Chips come first among the area's children; the area keeps them by position.
    for (const AttentionRowModel::Chip& chip : AttentionRowModel::chips(m_item, m_selected)) {
        auto* button = new AttentionOptionChip(chip.label, chip.style, m_area);
        m_chips.append(button);
        const QString optionId = chip.optionId;
        switch (chip.kind) {
        case AttentionRowModel::Chip::Kind::option:
            connect(button, &QAbstractButton::clicked, this, [this, optionId] {
                send(AttentionAction::act, std::nullopt, optionId,
                    AttentionRowModel::trimmedReply(inlineReply()));
            });
            break;
        case AttentionRowModel::Chip::Kind::checkbox:
            // Read as a check box, checked while chosen; clicks still go through the row.
            VorixAccessibleElement::installButton(button, QAccessible::CheckBox);
            button->setCheckable(true);
            button->setChecked(m_selected.contains(optionId));
            connect(button, &QAbstractButton::clicked, this, [this, optionId] {
                if (!m_selected.remove(optionId))
                    m_selected.insert(optionId);
                // Rebuilt after the click has been delivered.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        rebuildChips();
                        refreshSendState();
                    },
                    Qt::QueuedConnection);
            });
            break;
        case AttentionRowModel::Chip::Kind::openReview:
            connect(button, &QAbstractButton::clicked, this,
                [this] { Q_EMIT detailRequested(m_item); });
            break;
        }
    }
    m_area->setChips(m_chips);
    const bool answering = m_replies && m_replies->isAnswering(m_item.feedId);
    for (QWidget* chip : std::as_const(m_chips))
        VorixBusyControl::setBusy(chip, answering);
    if (focusedChip >= 0 && focusedChip < m_chips.size())
        VorixTabOrder::focusWhenShown(m_chips.at(focusedChip));
}

QString AttentionRow::inlineReply() const { return m_reply ? m_reply->text() : QString(); }

bool AttentionRow::holdsWhatTheUserDid() const
{
    return !m_selected.isEmpty() || (!m_replies && !inlineReply().isEmpty());
}

bool AttentionRow::canSendInlineReply() const
{
    const bool answering = m_replies && m_replies->isAnswering(m_item.feedId);
    return AttentionRowModel::canSendInlineReply(
        m_item, inlineReply(), m_selected, m_isReplying || answering);
}

void AttentionRow::refreshSendState()
{
    // While the item's answer is on its way the button is busy, not disabled: disabling it would
    // hand its keyboard on to the next control.
    if (m_send)
        m_send->setEnabled(
            canSendInlineReply() || (m_replies && m_replies->isAnswering(m_item.feedId)));
}

void AttentionRow::sendInlineReply()
{
    if (!canSendInlineReply())
        return;
    const std::optional<QString> reply = AttentionRowModel::trimmedReply(inlineReply());
    const std::optional<QString> ids
        = AttentionRowModel::joinedSelectedOptionIDs(m_item, m_selected);
    if (!ids && !reply)
        return;
    // The field keeps the keyboard throughout (disabling it would pass the focus on, and the next
    // key to another control); the send button, pressed, has nothing left to send once the reply
    // is out and hands the keyboard back to the field.
    const bool sendHadFocus = m_send && m_send->hasFocus();
    m_isReplying = true;
    send(AttentionAction::act, std::nullopt, ids, reply);
    m_reply->clear();
    if (m_replies)
        m_replies->setDraft(m_item.feedId, QString());
    const bool hadSelection = !m_selected.isEmpty();
    m_selected.clear();
    m_isReplying = false;
    if (sendHadFocus)
        m_reply->setFocus(Qt::OtherFocusReason);
    if (hadSelection)
        rebuildChips();
    refreshSendState();
}

AttentionDetailSheet* AttentionRow::detailSheet() const { return m_detail; }

void AttentionRow::openDetail()
{
    // The sheet lives beside the row: a newer state of the item brings a new row, which finds
    // the sheet still open there instead of opening a second one.
    QWidget* owner = parentWidget() ? parentWidget() : this;
    if (!m_detail)
        m_detail = AttentionDetailSheet::openFor(owner, m_item.feedId);
    VorixSheet::raiseOrOpen(m_detail, [this, owner] {
        // The sheet calls the row's callback as it is when the answer is given, or the last one
        // it had once the row is gone.
        return new AttentionDetailSheet(
            m_item,
            [self = QPointer(this), last = m_onAction](const AttentionItemDisplay& item,
                AttentionAction action, std::optional<qint64> minutes,
                std::optional<QString> optionId, std::optional<QString> reply) {
                const AttentionActionCallback& callback = self ? self->m_onAction : last;
                if (callback)
                    callback(item, action, minutes, optionId, reply);
            },
            m_replies, owner);
    });
}

void AttentionRow::send(AttentionAction action, std::optional<qint64> minutes,
    std::optional<QString> optionId, std::optional<QString> reply)
{
    if (m_onAction)
        m_onAction(m_item, action, minutes, optionId, reply);
}

void AttentionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, VorixTheme::color(ColorRole::warningMuted, 0.4));
    painter.setPen(QPen(VorixTheme::color(ColorRole::warning, 0.4), 1));
    painter.drawPath(shape);
}
