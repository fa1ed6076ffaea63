/*
 * Shows one attention item in a dialog and sends the user's answer through the m_onAction
 * callback. rebuild() replaces the page with one made from m_item, and refreshState() then adjusts
 * the existing controls after typing, ticking or a change in the answering state. The reply text,
 * the ticks and the open note are members, so they outlive a rebuild. When m_replies is given, it
 * shares the draft and the answering state with other views of the item. The callback may destroy
 * the sheet, so methods that touch members after sending hold a QPointer and test it first.
 */
#include "AttentionDetailSheet.h"
#include "AttentionLeftNotice.h"
#include "Core/RightPanel/AttentionReplies.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "AttentionOptionColors.h"
#include "LoadingSpinner.h"
#include "RightPanelViewHelpers.h"
#include "RoundedFrame.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocaleFormat.h"
#include "Core/RightPanel/AttentionDetailModel.h"
#include "Core/RightPanel/AttentionDisplayRules.h"
#include "Core/RightPanel/AttentionRowModel.h"
#include "Support/IsolatedText.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;
namespace Model = AttentionDetailModel;

namespace {

// How long a retry waits for the item's next state before Retry can be pressed again.
constexpr int retryWaitMs = 20000;

// How one of the sheet's answer buttons looks: a rounded row with an optional leading symbol and
// a one-line label, in explicit colours.
struct ButtonLook
{
    // Without a symbol the label starts at the left padding; neither the box nor the spacing takes
    // up width.
    std::optional<QString> symbol;
    int symbolSize = 13;
    int fontSize = 14;
    QFont::Weight weight = QFont::DemiBold;
    // Left invalid, no background is painted, and paintEvent() fades the button when it looks
    // inert.
    QColor fill;
    QColor foreground;
    std::optional<QColor> border;
    QColor symbolColor; // invalid: the foreground
    int vertical = 12;
    int horizontal = 14;
    int spacing = 8;
    // True lets the row stretch across its column and shrink below its label; false holds it at
    // the width of its size hint.
    bool fullWidth = true;
};

// The sheet's painted buttons: option rows, checkbox rows, Submit, review, Send reply and the
// outcome's text buttons. Labels come from the backend, so they are drawn, never parsed: an `&`
// ("Open & review") is a character, in the name a reader hears too, and grabs no shortcut.
class SheetButton : public QAbstractButton
{
public:
    SheetButton(const QString& text, const ButtonLook& look, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        VorixAccessibleElement::keepLiteralText(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setLook(look);
    }

    // May be called again on a live button. The font and the paddings feed sizeHint(), so
    // updateGeometry() makes the layout ask again, while update() is needed for a change of colour
    // alone.
    void setLook(const ButtonLook& look)
    {
        m_look = look;
        setFont(VorixFont::system(look.fontSize, look.weight));
        setSizePolicy(
            look.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        updateGeometry();
        update();
    }
    const ButtonLook& look() const { return m_look; }

    // Measures the same display form of the text that paintEvent() draws, so that the two agree.
    // Without a symbol, a padding of 14 and an advance of 100.2 give 28 + 101 + 1 = 130.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // A pixel of slack: bold text can reach past its rounded advance.
        int width = 2 * m_look.horizontal
            + int(std::ceil(
                EmojiLineText::horizontalAdvance(font(), Vorix::IsolatedText::forDisplay(text()))))
            + 1;
        if (m_look.symbol)
            width += VorixSymbols::boxSize(m_look.symbolSize) + m_look.spacing;
        // The symbol's box counts towards the height even when there is no symbol, so option rows
        // with and without one come out equally tall.
        const int content = std::max(metrics.height(), VorixSymbols::boxSize(m_look.symbolSize));
        return { width, content + 2 * m_look.vertical };
    }
    QSize minimumSizeHint() const override
    {
        // A full-width row may become narrower than its label, which paintEvent() then elides; the
        // other buttons keep room for the whole label.
        return { m_look.fullWidth ? 2 * m_look.horizontal : sizeHint().width(),
            sizeHint().height() };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A filled button is not faded when inert. Submit and Send reply show that they can't be
        // used through the colours of their look instead.
        if (VorixBusyControl::looksInert(this) && !m_look.fill.isValid())
            painter.setOpacity(0.4);
        else if (isDown())
            painter.setOpacity(0.8);
        // Half a pixel inwards, the one-pixel border falls on whole pixels and none of it is cut
        // off at the widget's edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(bounds, 6, 6);
        if (m_look.fill.isValid())
            painter.fillPath(shape, m_look.fill);
        if (m_look.border) {
            painter.setPen(QPen(*m_look.border, 1));
            painter.drawPath(shape);
        }
        qreal x = m_look.horizontal;
        if (m_look.symbol) {
            const int box = VorixSymbols::boxSize(m_look.symbolSize);
            VorixSymbols::paint(&painter, QRectF(x, (height() - box) / 2.0, box, box),
                *m_look.symbol, box,
                m_look.symbolColor.isValid() ? m_look.symbolColor : m_look.foreground,
                VorixSymbols::Weight::semibold);
            x += box + m_look.spacing;
        }
        painter.setPen(m_look.foreground);
        painter.setFont(font());
        // In a button 200 wide with padding 14, a symbol box of 16 and spacing 8, x is 38 by now
        // and the label gets 200 - 38 - 14 = 148. A longer label is elided to that width.
        const QRectF textRect(x, 0, width() - x - m_look.horizontal, height());
        EmojiLineText::draw(painter, textRect,
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            EmojiLineText::elidedRight(
                font(), Vorix::IsolatedText::forDisplay(text()), int(textRect.width())));
        // The focus ring is drawn at full strength even on a faded or pressed button, so the
        // opacity has to be reset before it.
        painter.setOpacity(1);
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(
                painter, QRectF(rect()), 6, m_look.fill == colorOf(ColorRole::accent));
    }

private:
    static QColor colorOf(ColorRole role) { return VorixTheme::color(role); }
    ButtonLook m_look;
};

// The style is chosen from both the option's id and its label, and the colours follow from the
// style; sizes and padding stay at the defaults of ButtonLook.
ButtonLook optionLook(const AttentionItemDisplay::ResponseOption& option)
{
    const AttentionOptionStyle style = AttentionDisplayRules::optionStyle(option.id, option.label);
    const AttentionOptionColors colors = AttentionOptionColors::forStyle(style);
    ButtonLook look;
    look.symbol = style.symbolName;
    look.fill = colors.fill;
    look.foreground = colors.foreground;
    look.border = colors.border;
    return look;
}

ButtonLook checkboxLook(bool checked)
{
    ButtonLook look;
    look.symbol = checked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
    look.symbolSize = 16;
    look.spacing = 10;
    look.fill = checked ? VorixTheme::color(ColorRole::accent, 0.08)
                        : VorixTheme::color(ColorRole::surface);
    look.foreground = VorixTheme::color(ColorRole::text);
    // The box has a colour of its own because the label keeps the normal text colour whether
    // ticked or not.
    look.symbolColor = VorixTheme::color(checked ? ColorRole::accent : ColorRole::textMuted);
    look.border = checked ? VorixTheme::color(ColorRole::accent, 0.6)
                          : VorixTheme::color(ColorRole::borderSubtle);
    return look;
}

// The two states differ in colours alone, so switching between them while the user types does not
// move the layout.
ButtonLook submitLook(bool enabled)
{
    ButtonLook look;
    look.symbol = QStringLiteral("paperplane.fill");
    look.fill = VorixTheme::color(enabled ? ColorRole::accent : ColorRole::surface);
    look.foreground = VorixTheme::color(enabled ? ColorRole::onAccent : ColorRole::textSubtle);
    look.border = VorixTheme::color(enabled ? ColorRole::accent : ColorRole::borderSubtle);
    return look;
}

ButtonLook sendReplyLook(bool enabled)
{
    ButtonLook look;
    look.symbol = QStringLiteral("paperplane.fill");
    look.fontSize = 13;
    look.spacing = 6;
    look.vertical = 10;
    look.fill = VorixTheme::color(enabled ? ColorRole::accent : ColorRole::surface);
    look.foreground = VorixTheme::color(enabled ? ColorRole::onAccent : ColorRole::textSubtle);
    // The button keeps its own width, as it stands at the end of a row behind a stretch.
    look.fullWidth = false;
    return look;
}

// A plain text button of the outcome section: symbol and label in the accent colour.
ButtonLook linkLook(const QString& symbol, QFont::Weight weight)
{
    ButtonLook look;
    look.symbol = symbol;
    look.symbolSize = 12;
    look.fontSize = 12;
    look.weight = weight;
    // No fill is set, so just symbol and label are painted, and a busy button of this look is
    // faded.
    look.foreground = VorixTheme::color(ColorRole::accent);
    look.vertical = 2;
    // Without side padding the symbol lines up with the left edge of the text around it.
    look.horizontal = 0;
    look.spacing = 6;
    look.fullWidth = false;
    return look;
}

// The source symbol on a tinted circle.
class SourceIcon : public QWidget
{
public:
    SourceIcon(const QString& symbol, QWidget* parent)
        : QWidget(parent)
        , m_symbol(symbol)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorixTheme::color(ColorRole::warningMuted, 0.5));
        painter.drawEllipse(QRectF(rect()));
        const int box = VorixSymbols::boxSize(22);
        VorixSymbols::paint(&painter,
            QRectF((width() - box) / 2.0, (height() - box) / 2.0, box, box), m_symbol, box,
            VorixTheme::color(ColorRole::warning), VorixSymbols::Weight::regular);
    }

private:
    QString m_symbol;
};

QWidget* hLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(ColorRole::borderSubtle));
    line->setPalette(palette);
    return line;
}

// The layout comes back without a parent. The caller has to add it to another layout, which then
// owns it.
QVBoxLayout* column(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The widget form of column(), for a part that has to be named or hidden as a whole, such as the
// note box. The layout is written to layoutOut without a test, so it must not be null.
QWidget* columnWidget(QWidget* parent, int spacing, QVBoxLayout** layoutOut)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    *layoutOut = layout;
    return widget;
}

// Covers the durations rebuildMenu() offers. Whatever is not 15, 60 or 240 is labelled as one day,
// so a new duration needs its own case here.
VorixL10n::Key snoozeKey(int minutes)
{
    switch (minutes) {
    case 15:
        return Key::attentionSnoozeMinutes15;
    case 60:
        return Key::attentionSnoozeHour1;
    case 240:
        return Key::attentionSnoozeHours4;
    default:
        return Key::attentionSnoozeDay1;
    }
}

} // namespace

// Without a reply store the text lives in this sheet alone, and isAnswering() stays false.
AttentionDetailSheet::AttentionDetailSheet(const AttentionItemDisplay& item,
    AttentionActionCallback onAction, QWidget* parent, RelativeTimeFormatter time)
    : AttentionDetailSheet(item, std::move(onAction), nullptr, parent, std::move(time))
{
}

AttentionDetailSheet::AttentionDetailSheet(const AttentionItemDisplay& item,
    AttentionActionCallback onAction, AttentionReplies* replies, QWidget* parent,
    RelativeTimeFormatter time)
    : VorixSheet(VorixL10n::text(Key::attentionInboxTitle), parent)
    , m_item(item)
    , m_onAction(std::move(onAction))
    , m_replies(replies)
    , m_time(std::move(time))
{
    if (m_replies) {
        // Read before the first rebuild(), which fills the editor from m_replyText.
        m_replyText = m_replies->draft(m_item.feedId);
        // What is typed for the item elsewhere (its row, a reply that came back) shows here; the
        // text being typed here is never set under the user, as it is the draft already.
        connect(m_replies, &AttentionReplies::draftChanged, this, [this](const QString& feedId) {
            if (feedId != m_item.feedId || m_replies->draft(feedId) == m_replyText)
                return;
            m_replyText = m_replies->draft(feedId);
            // There is no editor until the first rebuild() has run. Setting the text passes
            // through textChanged and so through keepReply(), which stores the same text again.
            if (m_editor)
                m_editor->setText(m_replyText);
            refreshState();
        });
        connect(
            m_replies, &AttentionReplies::answeringChanged, this, [this](const QString& feedId) {
                if (feedId == m_item.feedId)
                    refreshState();
            });
    }
    setObjectName(QStringLiteral("attentionDetailSheet"));
    setMinimumSize(460, 480);
    resize(540, 600);

    // Has to exist before rebuild(), which clears this layout and uses its parent widget as the
    // page for the new controls.
    m_content = RightPanelViewHelpers::sheetScrollPage(
        bodyLayout(), QStringLiteral("attentionDetailScroll"));

    // Made once and refilled by rebuildMenu(). It belongs to the sheet and not to the page, so a
    // rebuild of the page does not replace it.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("attentionDetailMenu"));

    auto* close = addSecondaryButton(VorixL10n::text(Key::commonClose));
    close->setObjectName(QStringLiteral("attentionDetailClose"));
    // Closing sends nothing and leaves the draft as it is, unlike the answering methods, which end
    // in accept().
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    rebuild();
    // A new language builds the content again; the reply and the ticks are the sheet's own state
    // and stay.
    keepTexts([this, close, built = false]() mutable {
        setTitle(VorixL10n::text(Key::attentionInboxTitle));
        close->setText(VorixL10n::text(Key::commonClose));
        // The first run finds the flag false and skips the rebuild, because the content was made
        // just above; later runs do it. The lambda is mutable so that it can keep this flag.
        if (built)
            rebuild();
        built = true;
    });
}

void AttentionDetailSheet::setItem(const AttentionItemDisplay& item)
{
    // A rebuild replaces the controls and with them the keyboard focus and the caret in the
    // editor, so an update that changes nothing must stop here.
    if (item == m_item)
        return;
    // A retry is answered by the item's next state: working on it again, or failed again.
    if (m_retrying) {
        // A difference anywhere in the item ends the wait, not just one in its status. Going from
        // failed to acting sets m_retryAnswered and shows the note that the retry was sent;
        // failing again leaves it false, and Retry can be pressed once more.
        m_retrying = false;
        m_retryAnswered = Model::outcome(item.status) != Model::Outcome::failed;
    } else if (item.status != m_item.status) {
        // The note about an earlier retry no longer fits once the item moves on to another status.
        m_retryAnswered = false;
    }
    // Replaced after the checks above, which need the old status for comparison.
    m_item = item;
    rebuild();
}

// Searches the owner's direct children, so a sheet is found only through the very widget it was
// given as parent. followItems() differs: it searches the owner's whole tree.
AttentionDetailSheet* AttentionDetailSheet::openFor(QWidget* owner, const QString& feedId)
{
    if (!owner)
        return nullptr;
    for (auto* sheet :
        owner->findChildren<AttentionDetailSheet*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A closed sheet lingers until its deletion; only a shown one counts.
        if (sheet->isVisible() && sheet->m_item.feedId == feedId)
            return sheet;
    }
    return nullptr;
}

void AttentionDetailSheet::followItems(QWidget* owner, const QList<AttentionItemDisplay>& items)
{
    if (!owner)
        return;
    for (const QPointer<AttentionDetailSheet> sheet :
        owner->findChildren<AttentionDetailSheet*>()) {
        if (!sheet || !sheet->isVisible())
            continue;
        // An item still in the list updates its sheet. If it is gone, the sheet closes, except
        // while its answer is on the way; then it stays until a later call finds the answer
        // finished and the item still missing.
        const auto match = std::find_if(items.cbegin(), items.cend(),
            [&](const AttentionItemDisplay& item) { return item.feedId == sheet->m_item.feedId; });
        if (match != items.cend())
            sheet->setItem(*match);
        else if (!sheet->isAnswering())
            sheet->closeAsItemLeft();
    }
}

void AttentionDetailSheet::closeAsItemLeft()
{
    // The list the sheet was opened from says what left, as it does for a row that leaves with
    // the keyboard; its place takes the keyboard, not whatever follows the row that opened it.
    // The sheet belongs to the widget its row stood in, the list itself or a column of rows in it.
    AttentionLeftNotice* notice = nullptr;
    // Looks for a notice among the direct children of the parent, then of that widget's parent,
    // and so on. The window itself is still searched, but the walk ends there, so a notice in
    // another window is not picked up.
    for (QWidget* list = parentWidget(); list && !notice;
         list = list->isWindow() ? nullptr : list->parentWidget())
        notice = list->findChild<AttentionLeftNotice*>(QString(), Qt::FindDirectChildrenOnly);
    // Set before reject(), because closing is what hands the keyboard back.
    if (notice)
        setReturnFocusTo(VorixKeyboardPlace::placeFor(notice));
    // Copied before closing, so that the notice gets the item and the text as they were when the
    // item left.
    const AttentionItemDisplay item = m_item;
    const QString typed = m_replyText;
    reject();
    if (!notice)
        return;
    // With a store the notice is given the store, where the draft already is. Without one the
    // typed text exists only in this sheet, so it is passed along.
    if (m_replies)
        notice->tellLeft(this, item, m_replies);
    else
        notice->tell(this, item, typed);
}

bool AttentionDetailSheet::isAnswering() const
{
    return m_replies && m_replies->isAnswering(m_item.feedId);
}

// Takes in the editor's text as it is typed, and an empty string once a reply has been sent.
void AttentionDetailSheet::keepReply(const QString& text)
{
    // The member comes first. When setDraft() announces the change, the draftChanged handler then
    // finds both texts equal and leaves the editor and its caret alone.
    m_replyText = text;
    if (m_replies)
        m_replies->setDraft(m_item.feedId, text);
}

// Sends the failed item's action again as the option "retry", together with the typed reply.
// Unlike answer() it keeps the sheet open and the draft in place, so the user can watch what
// happens next.
void AttentionDetailSheet::retry()
{
    if (m_retrying || isAnswering())
        return;
    // Set before sending, so that an item update arriving from inside the callback already counts
    // as the answer to this retry.
    m_retrying = true;
    m_retryAnswered = false;
    const QPointer<AttentionDetailSheet> self(this);
    send(AttentionAction::act, std::nullopt, QStringLiteral("retry"),
        AttentionRowModel::trimmedReply(m_replyText));
    if (!self)
        return;
    // A retry that never changes the item (the request failed, and the panel says so) must not
    // leave the sheet waiting: after a while Retry can be pressed again.
    QTimer::singleShot(retryWaitMs, this, [this] {
        // When the item has changed in the meantime, setItem() has cleared the flag and nothing is
        // left to do. The sheet is the timer's context object, so its destruction cancels the
        // call.
        if (!m_retrying)
            return;
        m_retrying = false;
        rebuild();
    });
    // Shows the waiting state: Retry busy, with a spinner and a line of text below it.
    rebuild();
}

bool AttentionDetailSheet::canSubmitSelections() const
{
    return Model::canSubmitSelections(m_selected, m_replyText);
}

// The same test sendReply() makes, so the look of the button and what a press does agree.
bool AttentionDetailSheet::canSendReply() const
{
    return AttentionRowModel::trimmedReply(m_replyText).has_value();
}

// The one place where the sheet calls m_onAction; retry, answers, submit, reply and opening the
// session come through here. It closes nothing and clears nothing, which is left to the callers.
// With an empty callback nothing goes out.
void AttentionDetailSheet::send(AttentionAction action, std::optional<qint64> minutes,
    std::optional<QString> optionId, std::optional<QString> reply)
{
    // While the item's answer is on its way nothing more goes out for it, and what is typed
    // stays: the controls say so by being busy.
    if (isAnswering())
        return;
    if (m_onAction)
        m_onAction(m_item, action, minutes, optionId, reply);
}

// Sends an answer that takes a single press (an option, the review button, a snooze or a
// dismissal) and closes the sheet.
void AttentionDetailSheet::answer(AttentionAction action, std::optional<qint64> minutes,
    std::optional<QString> optionId, std::optional<QString> reply)
{
    // send() makes the same test, but without this one the draft would be cleared and the sheet
    // closed although nothing had gone out.
    if (isAnswering())
        return;
    // The callback may lead to this sheet's row going away; close only what is still there.
    const QPointer<AttentionDetailSheet> self(this);
    // Noted before the reply is moved away. Snooze and dismiss pass no reply, so a text typed
    // before them stays as a draft.
    const bool withReply = reply.has_value();
    send(action, minutes, std::move(optionId), std::move(reply));
    if (!self)
        return;
    // What was sent is no longer a draft; a reply the backend does not take comes back into it.
    if (withReply)
        keepReply(QString());
    accept();
}

// Sends the ticked options in one go. Their ids travel as one joined string in the place where a
// single option's id would stand, with the typed note beside them.
void AttentionDetailSheet::submitSelections()
{
    if (!canSubmitSelections() || m_isSending || isAnswering())
        return;
    const QPointer<AttentionDetailSheet> self(this);
    // Blocks a second submit for as long as the callback runs, for instance if it spins an event
    // loop and the user presses again.
    m_isSending = true;
    const std::optional<QString> reply = AttentionRowModel::trimmedReply(m_replyText);
    send(AttentionAction::act, std::nullopt, Model::joinedSelectedOptionIDs(m_item, m_selected),
        reply);
    // Must come before the flag is reset: if the callback destroyed the sheet, m_isSending is gone
    // too.
    if (!self)
        return;
    m_isSending = false;
    if (reply)
        keepReply(QString());
    accept();
}

// Sends the composer's text as the whole answer, without an option id. A reply that trims to
// nothing is not sent, and the sheet stays open.
void AttentionDetailSheet::sendReply()
{
    const std::optional<QString> reply = AttentionRowModel::trimmedReply(m_replyText);
    if (!reply || m_isSending || isAnswering())
        return;
    const QPointer<AttentionDetailSheet> self(this);
    m_isSending = true;
    send(AttentionAction::act, std::nullopt, std::nullopt, reply);
    if (!self)
        return;
    m_isSending = false;
    // Needs no test for a reply, unlike submitSelections(), because an empty one has already
    // returned above.
    keepReply(QString());
    accept();
}

// Makes the whole page anew from m_item and the sheet's own state. It runs for a changed item, a
// new language and the start or timeout of a retry; typing and ticking go through refreshState()
// instead, which leaves the controls in place.
void AttentionDetailSheet::rebuild()
{
    H::clearLayout(m_content);
    // These pointers lead to controls of the old page. They are reset because some kinds of item
    // do not create them all, and refreshState() uses null to tell which exist. m_more is not
    // among them, as buildHeader() sets it again before rebuildMenu() and refreshState() read it.
    m_editor = nullptr;
    m_submit = nullptr;
    m_sendReply = nullptr;
    m_noteToggle = nullptr;
    m_noteBox = nullptr;
    m_answeringNote = nullptr;
    m_answerButtons.clear();
    QWidget* page = m_content->parentWidget();
    m_content->addWidget(buildHeader());
    // buildOutcome() reads the same value without testing it, so it must not be called when the
    // status has no outcome.
    if (Model::outcome(m_item.status))
        m_content->addWidget(buildOutcome());
    if (m_item.body && !m_item.body->isEmpty()) {
        // Shown as the backend wrote it: no markdown, never HTML.
        auto* body = H::label(*m_item.body, 14, QFont::Normal, ColorRole::text, page);
        body->setObjectName(QStringLiteral("attentionDetailBody"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_content->addWidget(body);
    }
    // Null when the item has no row to show; then nothing is added, not even an empty gap.
    if (QWidget* meta = buildMeta())
        m_content->addWidget(meta);
    m_content->addWidget(hLine(page));
    m_content->addWidget(buildAnswer());
    // Takes up spare height, so that a short page stays at the top.
    m_content->addStretch(1);
    // The order matters: the menu decides whether the button made by buildHeader() is shown, and
    // refreshState() comes last because it gives the new controls their real text, colours and
    // enabled state.
    rebuildMenu();
    refreshState();
}

QWidget* AttentionDetailSheet::buildHeader()
{
    QWidget* page = m_content->parentWidget();
    auto* header = new QWidget(page);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SourceIcon(AttentionDisplayRules::sourceSymbol(m_item.sourceKind), header),
        0, Qt::AlignTop);
    auto* texts = column(6);
    auto* title = H::label(m_item.title, 18, QFont::DemiBold, ColorRole::text, header);
    title->setObjectName(QStringLiteral("attentionDetailTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(6);
    auto* source = new VorixBadge(
        AttentionDisplayRules::sourceLabel(m_item.sourceKind), VorixBadge::Tone::warning, header);
    source->setObjectName(QStringLiteral("attentionDetailSource"));
    badges->addWidget(source);
    // No badge appears when the model returns no priority. High gets the danger tone, the other
    // returned value the warning tone.
    if (const auto priority = Model::priority(m_item.priority)) {
        const bool high = *priority == Model::Priority::high;
        auto* badge = new VorixBadge(
            VorixL10n::text(high ? Key::attentionPriorityHigh : Key::attentionPriorityPriority),
            high ? VorixBadge::Tone::danger : VorixBadge::Tone::warning, header);
        badge->setObjectName(QStringLiteral("attentionDetailPriority"));
        badges->addWidget(badge);
    }
    badges->addStretch(1);
    texts->addLayout(badges);
    row->addLayout(texts, 1);

    // The sheet's more menu sits at the top trailing corner, where a toolbar's primary action
    // would be. It is named for what it holds whatever the item can do (snoozing, dismissing).
    auto* more = new VorixIconButton(QStringLiteral("ellipsis.circle"),
        VorixL10n::text(Key::attentionDetailMoreActions), header);
    more->setObjectName(QStringLiteral("attentionDetailMore"));
    // Kept so that rebuildMenu() can hide the button and refreshState() can mark it busy.
    m_more = more;
    more->setFocusPolicy(Qt::StrongFocus);
    connect(more, &QAbstractButton::clicked, this,
        [this, more] { VorixMenuPopup::popupBelow(m_menu, more); });
    row->addWidget(more, 0, Qt::AlignTop);
    return header;
}

QWidget* AttentionDetailSheet::buildOutcome()
{
    // Precondition: the status has an outcome. rebuild() checks this before it calls.
    const Model::Outcome state = *Model::outcome(m_item.status);
    QWidget* page = m_content->parentWidget();
    auto* frame = new RoundedFrame(VorixTheme::color(ColorRole::surfaceMuted, 0.6),
        VorixTheme::color(ColorRole::borderSubtle), 8, page);
    frame->setObjectName(QStringLiteral("attentionDetailOutcome"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    VorixBadge* badge = nullptr;
    // There is no default, and the badge is used without a null test below. An outcome added to
    // the enum needs a case here that creates one.
    switch (state) {
    case Model::Outcome::acting:
        status->addWidget(new LoadingSpinner(frame));
        badge = new VorixBadge(
            VorixL10n::text(Key::attentionOutcomeActing), VorixBadge::Tone::warning, frame);
        break;
    case Model::Outcome::handled:
        status->addWidget(new VorixSymbolView(
            QStringLiteral("checkmark.circle.fill"), 14, ColorRole::success, frame));
        badge = new VorixBadge(
            VorixL10n::text(Key::attentionOutcomeHandled), VorixBadge::Tone::success, frame);
        break;
    case Model::Outcome::failed:
        status->addWidget(new VorixSymbolView(
            QStringLiteral("xmark.octagon.fill"), 14, ColorRole::danger, frame));
        badge = new VorixBadge(
            VorixL10n::text(Key::attentionOutcomeFailed), VorixBadge::Tone::danger, frame);
        break;
    }
    badge->setObjectName(QStringLiteral("attentionDetailOutcomeBadge"));
    status->addWidget(badge);
    // The time is left out for an item without one, such as an item that carries no handledAt
    // while it is still being worked on.
    if (m_item.handledAt) {
        auto* when = H::label(
            m_time.pastLabel(*m_item.handledAt), 11, QFont::Normal, ColorRole::textMuted, frame);
        when->setObjectName(QStringLiteral("attentionDetailHandledAt"));
        status->addWidget(when);
    }
    status->addStretch(1);
    layout->addLayout(status);

    if (m_item.outcomeSummary && !m_item.outcomeSummary->isEmpty()) {
        auto* summary = H::label(*m_item.outcomeSummary, 13, QFont::Normal, ColorRole::text, frame);
        summary->setObjectName(QStringLiteral("attentionDetailOutcomeSummary"));
        summary->setWordWrap(true);
        layout->addWidget(summary);
    }
    if (Model::showsOutcomeError(m_item)) {
        // The handler's own error is technical ("HTTP 402 payment_required"): the sheet says
        // what happened and what to do, and keeps the handler's words in the tooltip.
        auto* error = new VorixLabel(VorixL10n::text(Key::attentionOutcomeFailedExplanation),
            VorixFont::system(12), ColorRole::danger, frame);
        error->setObjectName(QStringLiteral("attentionDetailOutcomeError"));
        error->setWordWrap(true);
        // Reads the error without a test, so showsOutcomeError() may be true just for items that
        // have one.
        VorixAccessibleText::setPlainToolTip(error, *m_item.outcomeError);
        layout->addWidget(error);
    }
    if (Model::showsOpenInSession(m_item)) {
        auto* open = new SheetButton(VorixL10n::text(Key::attentionOutcomeOpenSession),
            linkLook(QStringLiteral("arrow.up.right.square"), QFont::Medium), frame);
        open->setObjectName(QStringLiteral("attentionDetailOpenSession"));
        // Goes through send() and not answer(), so opening the session leaves the sheet open and
        // the draft untouched.
        connect(open, &QAbstractButton::clicked, this, [this] {
            send(AttentionAction::act, std::nullopt, QStringLiteral("open_session"), std::nullopt);
        });
        layout->addWidget(open, 0, Qt::AlignLeft);
    }
    if (state == Model::Outcome::failed) {
        auto* retry = new SheetButton(VorixL10n::text(Key::attentionOutcomeRetry),
            linkLook(QStringLiteral("arrow.clockwise"), QFont::DemiBold), frame);
        retry->setObjectName(QStringLiteral("attentionDetailRetry"));
        // Set here and not in refreshState(), because the start and the end of a retry both
        // rebuild the page. A busy button still takes a press, which retry() ignores.
        VorixBusyControl::setBusy(retry, m_retrying);
        connect(retry, &QAbstractButton::clicked, this, &AttentionDetailSheet::retry);
        layout->addWidget(retry, 0, Qt::AlignLeft);
    }
    // What became of a retry: running until the item's next state arrives, then what it is.
    if (m_retrying || m_retryAnswered) {
        auto* progress = new QHBoxLayout;
        progress->setSpacing(6);
        if (m_retrying)
            progress->addWidget(new LoadingSpinner(frame));
        auto* note = H::label(
            VorixL10n::text(m_retrying ? Key::attentionRetryRunning : Key::attentionRetrySent), 12,
            QFont::Normal, ColorRole::textMuted, frame);
        note->setObjectName(QStringLiteral("attentionDetailRetryStatus"));
        note->setWordWrap(true);
        progress->addWidget(note, 1);
        layout->addLayout(progress);
    }
    return frame;
}

// Collects the rows first and creates widgets afterwards, so that an item with nothing to tell
// gets no empty grid.
QWidget* AttentionDetailSheet::buildMeta()
{
    QList<std::pair<Key, QString>> rows;
    if (m_item.createdAt) {
        rows.append({ Key::attentionMetaSurfaced,
            VorixLocaleFormat::locale().toString(
                m_item.createdAt->toLocalTime(), QLocale::ShortFormat) });
    }
    const std::optional<QString> session = Model::fromSessionRow(m_item);
    if (session)
        rows.append({ Key::attentionMetaFromSession, *session });
    if (const auto status = Model::statusRow(m_item.status))
        rows.append({ Key::attentionMetaStatus, *status });
    if (rows.isEmpty())
        return nullptr;
    QWidget* page = m_content->parentWidget();
    auto* meta = new QWidget(page);
    meta->setObjectName(QStringLiteral("attentionDetailMeta"));
    auto* grid = new QGridLayout(meta);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Short and long captions share this minimum, which keeps the values at a steady left edge.
    grid->setColumnMinimumWidth(0, 84);
    grid->setColumnStretch(1, 1);
    int line = 0;
    for (const auto& [key, value] : rows) {
        auto* label
            = H::label(VorixL10n::text(key), 11, QFont::DemiBold, ColorRole::textMuted, meta);
        grid->addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignBaseline);
        // The session value alone is set in a monospaced font.
        const bool mono = key == Key::attentionMetaFromSession;
        auto* text = new VorixLabel(
            value, mono ? VorixFont::monospaced(12) : VorixFont::system(12), ColorRole::text, meta);
        text->setObjectName(QStringLiteral("attentionDetailMetaValue"));
        // Cutting in the middle leaves both the start and the end of a long value readable.
        text->setElideMode(Qt::ElideMiddle);
        grid->addWidget(text, line, 1, Qt::AlignBaseline);
        ++line;
    }
    return meta;
}

// Builds the field for the reply text, used by the composer and by the optional note. It is
// created without a parent and gets one when the caller adds it to a layout.
PlainTextField* AttentionDetailSheet::buildEditor(
    const QString& placeholder, int fontSize, int minimumHeight)
{
    auto* editor = new PlainTextField;
    editor->setObjectName(QStringLiteral("attentionDetailEditor"));
    editor->setFont(VorixFont::system(fontSize));
    editor->setPlaceholderText(placeholder);
    VorixAccessibleText::nameField(
        editor, VorixL10n::text(VorixL10n::Key::attentionInteractionYourReply));
    editor->setMinimumHeight(minimumHeight);
    // Tab moves to the next control instead of typing a tab, so the keyboard can leave the field.
    editor->setTabChangesFocus(true);
    // The border colour is written as #aarrggbb to keep its transparency; the other three are
    // written as #rrggbb and come out opaque.
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; "
                                         "border: 1px solid %3; border-radius: 6px; }"
                                         "QPlainTextEdit:focus { border-color: %4; }")
                              .arg(VorixTheme::color(ColorRole::surface).name(),
                                  VorixTheme::color(ColorRole::text).name(),
                                  VorixTheme::color(ColorRole::borderSubtle).name(QColor::HexArgb),
                                  VorixTheme::color(ColorRole::accent).name()));
    // The style sheet has no rule for the placeholder, so its colour is set through the palette.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::PlaceholderText, VorixTheme::color(ColorRole::textSubtle));
    editor->setPalette(palette);
    // Filled before the signal is connected. Otherwise a rebuild would store the text as if it had
    // been typed and call refreshState() while the page is half built.
    editor->setText(m_replyText);
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
        keepReply(PlainTextField::textOf(editor));
        refreshState();
    });
    return editor;
}

// Builds the part the user answers with. A composer gets a large editor with Send reply and
// returns early. Checkboxes, options and the review button are followed by the optional note, and
// checkboxes also by Submit. Whichever way is taken, m_editor is set and edits the same
// m_replyText.
QWidget* AttentionDetailSheet::buildAnswer()
{
    QWidget* page = m_content->parentWidget();
    QVBoxLayout* layout = nullptr;
    QWidget* section = columnWidget(page, 12, &layout);
    section->setObjectName(QStringLiteral("attentionDetailAnswer"));
    auto* title = H::label(VorixL10n::text(Model::sectionTitle(m_item.interactionType)), 13,
        QFont::DemiBold, ColorRole::text, section);
    title->setObjectName(QStringLiteral("attentionDetailSectionTitle"));
    layout->addWidget(title);
    // Shown while the item's answer is on its way (from a row of the item, or from here).
    m_answeringNote = new QWidget(section);
    m_answeringNote->setObjectName(QStringLiteral("attentionDetailAnswering"));
    auto* answeringRow = new QHBoxLayout(m_answeringNote);
    answeringRow->setContentsMargins(0, 0, 0, 0);
    answeringRow->setSpacing(6);
    answeringRow->addWidget(new LoadingSpinner(m_answeringNote));
    auto* answeringText = H::label(VorixL10n::text(Key::attentionDetailAnswering), 12,
        QFont::Normal, ColorRole::textMuted, m_answeringNote);
    answeringText->setWordWrap(true);
    answeringRow->addWidget(answeringText, 1);
    layout->addWidget(m_answeringNote);

    const Model::Answer kind = Model::answer(m_item);
    if (kind == Model::Answer::composer) {
        m_editor = buildEditor(VorixL10n::text(Key::attentionComposerPlaceholder), 14, 120);
        layout->addWidget(m_editor);
        auto* sendRow = new QHBoxLayout;
        sendRow->setSpacing(8);
        sendRow->addStretch(1);
        // Starts in the look for an empty reply; refreshState() corrects it at the end of
        // rebuild() if a draft is there.
        m_sendReply = new SheetButton(
            VorixL10n::text(Key::attentionComposerSend), sendReplyLook(false), section);
        m_sendReply->setObjectName(QStringLiteral("attentionDetailSendReply"));
        // The buttons in this list send an answer, and refreshState() marks them busy together
        // while one is on its way.
        m_answerButtons.append(m_sendReply);
        connect(m_sendReply, &QAbstractButton::clicked, this, &AttentionDetailSheet::sendReply);
        sendRow->addWidget(m_sendReply);
        layout->addLayout(sendRow);
        return section;
    }

    if (kind == Model::Answer::checkboxes) {
        auto* list = column(8);
        for (const auto& option : m_item.responseOptions) {
            // The ticks come from m_selected, so they are still there after a rebuild. The boxes
            // are not put into m_answerButtons, as a tick by itself sends nothing.
            auto* box = new SheetButton(
                option.label, checkboxLook(m_selected.contains(option.id)), section);
            box->setObjectName(QStringLiteral("attentionDetailCheckbox:") + option.id);
            // Screen readers are told that this painted button is a checkbox.
            VorixAccessibleElement::installButton(box, QAccessible::CheckBox);
            box->setCheckable(true);
            // Restored before the signal is connected, so that it does not count as the user
            // ticking the box.
            box->setChecked(m_selected.contains(option.id));
            // A copy of the id, because option refers into m_item, which setItem() replaces.
            const QString id = option.id;
            connect(box, &QAbstractButton::toggled, this, [this, box, id](bool checked) {
                if (checked)
                    m_selected.insert(id);
                else
                    m_selected.remove(id);
                // The box takes its new look first; refreshState() then counts the ticks again, so
                // after a second tick Submit gets the title for 2.
                box->setLook(checkboxLook(checked));
                refreshState();
            });
            list->addWidget(box);
        }
        layout->addLayout(list);
    } else if (kind == Model::Answer::options) {
        auto* list = column(8);
        for (const auto& option : m_item.responseOptions) {
            auto* button = new SheetButton(option.label, optionLook(option), section);
            button->setObjectName(QStringLiteral("attentionDetailOption:") + option.id);
            m_answerButtons.append(button);
            const QString id = option.id;
            // One press answers and closes the sheet, and takes along whatever stands in the
            // optional note.
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                answer(AttentionAction::act, std::nullopt, id,
                    AttentionRowModel::trimmedReply(m_replyText));
            });
            list->addWidget(button);
        }
        layout->addLayout(list);
    } else {
        // The remaining kind has neither options nor a composer, so a single button stands for the
        // answer.
        ButtonLook look;
        look.symbol = QStringLiteral("arrow.up.right.square");
        look.vertical = 10;
        look.fill = VorixTheme::color(ColorRole::accent);
        look.foreground = VorixTheme::color(ColorRole::onAccent);
        auto* review
            = new SheetButton(VorixL10n::text(Key::attentionActionOpenReview), look, section);
        review->setObjectName(QStringLiteral("attentionDetailReview"));
        m_answerButtons.append(review);
        connect(review, &QAbstractButton::clicked, this, [this] {
            // Sends no option id; a typed note goes along if there is one.
            answer(AttentionAction::act, std::nullopt, std::nullopt,
                AttentionRowModel::trimmedReply(m_replyText));
        });
        layout->addWidget(review);
        // The button answers the item, not only opens it: say so before it is pressed.
        auto* note = H::label(VorixL10n::text(Key::attentionOpenReviewNote), 11, QFont::Normal,
            ColorRole::textMuted, section);
        note->setObjectName(QStringLiteral("attentionDetailReviewNote"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    // The optional note: a disclosure that opens an editor box for the same reply text.
    ButtonLook toggleLook;
    toggleLook.symbol = QStringLiteral("text.bubble");
    toggleLook.symbolSize = 11;
    toggleLook.fontSize = 12;
    toggleLook.weight = QFont::Medium;
    toggleLook.foreground = VorixTheme::color(ColorRole::textMuted);
    toggleLook.vertical = 2;
    toggleLook.horizontal = 0;
    toggleLook.spacing = 4;
    toggleLook.fullWidth = false;
    layout->addSpacing(4);
    // Created without text, which refreshState() supplies along with the length of the note.
    m_noteToggle = new SheetButton(QString(), toggleLook, section);
    m_noteToggle->setObjectName(QStringLiteral("attentionDetailNoteToggle"));
    m_noteToggle->setCheckable(true);
    // Restored before the signal is connected, so that a rebuild with the note open does not pull
    // the keyboard into its editor.
    m_noteToggle->setChecked(m_showOptionalNote);
    layout->addWidget(m_noteToggle, 0, Qt::AlignLeft);
    QVBoxLayout* noteLayout = nullptr;
    m_noteBox = columnWidget(section, 0, &noteLayout);
    noteLayout->setContentsMargins(0, 6, 0, 0);
    m_editor = buildEditor(VorixL10n::text(Key::attentionDetailAddNotePlaceholder), 13, 70);
    noteLayout->addWidget(m_editor);
    m_noteBox->setVisible(m_showOptionalNote);
    layout->addWidget(m_noteBox);
    // Closing the note hides the editor but keeps its text, which still goes out with the answer.
    // The length in the toggle's label shows that something is there. Opening it puts the keyboard
    // straight into the editor.
    connect(m_noteToggle, &QAbstractButton::toggled, this, [this](bool open) {
        m_showOptionalNote = open;
        m_noteBox->setVisible(open);
        refreshState();
        if (open)
            m_editor->setFocus();
    });

    // Submit comes after the note because it sends the ticks and the note together. It starts with
    // the title for no ticks and gets the real count from refreshState().
    if (kind == Model::Answer::checkboxes) {
        m_submit = new SheetButton(Model::submitTitle(0), submitLook(false), section);
        m_submit->setObjectName(QStringLiteral("attentionDetailSubmit"));
        m_answerButtons.append(m_submit);
        connect(m_submit, &QAbstractButton::clicked, this, &AttentionDetailSheet::submitSelections);
        layout->addWidget(m_submit);
    }
    return section;
}

// Fills the menu from the item's capabilities, so an item that changes while the sheet is open
// gains or loses entries with the next rebuild.
void AttentionDetailSheet::rebuildMenu()
{
    m_menu->clear();
    if (m_item.capabilities.contains(QStringLiteral("snooze"))) {
        m_menu->addSection(VorixL10n::text(Key::attentionMenuSnoozeSection));
        // The durations are minutes: a quarter of an hour, one hour, four hours and a day. The
        // number chosen is what answer() passes on.
        for (const int minutes : { 15, 60, 240, 1440 }) {
            // QMenu reads an ampersand as the mark of a shortcut key, so the translated text is
            // made safe before it becomes an entry.
            m_menu->addAction(
                VorixAccessibleText::mnemonicSafe(VorixL10n::text(snoozeKey(minutes))), this,
                [this, minutes] {
                    answer(AttentionAction::snooze, minutes, std::nullopt, std::nullopt);
                });
        }
    }
    if (m_item.capabilities.contains(QStringLiteral("dismiss"))) {
        QAction* dismiss = m_menu->addAction(
            VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::attentionActionDismiss)), this,
            [this] { answer(AttentionAction::dismiss, std::nullopt, std::nullopt, std::nullopt); });
        dismiss->setObjectName(QStringLiteral("attentionDetailDismiss"));
    }
    // A button that would open an empty menu would do nothing: an item that can be neither
    // snoozed nor dismissed has none.
    if (m_more)
        m_more->setVisible(!m_menu->isEmpty());
}

// Brings the existing controls in line with the reply, the ticks and the answering state without
// replacing them, so focus and caret stay put. A control this kind of item does not have is null
// and is skipped.
void AttentionDetailSheet::refreshState()
{
    // Busy, not disabled, while the item's answer is on its way: a control that holds the
    // keyboard keeps it, and a press sends nothing and closes nothing.
    const bool answering = isAnswering();
    if (m_submit) {
        const bool can = canSubmitSelections();
        // The cast holds because buildAnswer() assigns nothing but a SheetButton to this pointer;
        // the same goes for m_sendReply below.
        auto* submit = static_cast<SheetButton*>(m_submit);
        submit->setText(Model::submitTitle(m_selected.size()));
        submit->setLook(submitLook(can));
        // With nothing to submit the button is disabled, but with an answer on the way it is
        // enabled even then. Once the answer is done, the first half of the condition decides
        // again.
        submit->setEnabled((can && !m_isSending) || answering);
    }
    if (m_sendReply) {
        const bool can = canSendReply();
        static_cast<SheetButton*>(m_sendReply)->setLook(sendReplyLook(can));
        m_sendReply->setEnabled((can && !m_isSending) || answering);
    }
    for (QAbstractButton* button : std::as_const(m_answerButtons))
        VorixBusyControl::setBusy(button, answering);
    if (m_more)
        VorixBusyControl::setBusy(m_more, answering);
    // Read-only text can still be selected and copied, but the draft can't change while the answer
    // is out.
    if (m_editor)
        m_editor->setReadOnly(answering);
    if (m_answeringNote)
        m_answeringNote->setVisible(answering);
    if (m_noteToggle) {
        // A note length of 12 gives the label followed by " (12)"; without a length the label
        // stands alone.
        QString label = VorixL10n::text(Key::attentionDetailAddNoteLabel);
        if (const auto length = Model::noteLength(m_replyText))
            label += QStringLiteral(" (%1)").arg(*length);
        m_noteToggle->setText(label);
        // The toggle is held at the width of its size hint, so a label that grows, as from 9 to
        // 10, needs the layout to ask again.
        m_noteToggle->updateGeometry();
    }
}
