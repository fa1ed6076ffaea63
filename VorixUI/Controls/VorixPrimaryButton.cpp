/*
 * Draws a button of fixed height whose centred label may be led by a spinner or an icon; loading,
 * the spinner takes the icon's place. The loading and disabled setters store their flag and let
 * updateInteraction turn both into the enabled state, the busy mark and the running animation.
 * Each animation step then repaints the spinner's area alone, so spinnerBox and paintEvent must
 * agree on the horizontal layout.
 */
#include "VorixPrimaryButton.h"

#include "ContinuousAnimation.h"
#include "VorixAccessibleElement.h"
#include "VorixBusyControl.h"
#include "VorixFocusRing.h"

#include "EmojiLineText.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <cmath>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

using VorixTheme::ColorRole;

namespace {
constexpr int primaryButtonHeight = 36;
constexpr int primaryButtonPadding = 16;
constexpr int primaryButtonSpacing = 6;
constexpr int primaryIconFontSize = 12;
constexpr int spinnerSize = 16;
constexpr qreal primaryButtonCornerRadius = 8;
} // namespace

VorixPrimaryButton::VorixPrimaryButton(const QString& label, bool isLoading, bool isDisabled,
    std::optional<QString> leadingIcon, QWidget* parent)
    : QAbstractButton(parent)
    , m_loading(isLoading)
    , m_disabledLook(isDisabled)
    , m_leadingIcon(std::move(leadingIcon))
{
    setText(label);
    VorixAccessibleElement::keepLiteralText(this);
    setFont(VorixFont::system(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spin = new ContinuousAnimation(900, this);
    // A phase of 0.25 gives 90 degrees. The repainted area is 2 pixels wider on each side than the
    // box, since the 2-pixel pen reaches 1 pixel outside it and antialiasing may touch a little
    // more.
    connect(m_spin, &ContinuousAnimation::stepped, this, [this](double phase) {
        m_spinAngle = phase * 360;
        // Only the spinner turns.
        update(spinnerBox().toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    // The button is not visible yet, so a button built loading starts its spinner only in
    // showEvent.
    updateInteraction();
}

void VorixPrimaryButton::setLoading(bool loading)
{
    m_loading = loading;
    updateInteraction();
    // Loading changes the width the button asks for, so the layout around it must ask again; the
    // disabled look changes colours only and needs no such call.
    updateGeometry();
    update();
}

void VorixPrimaryButton::setDisabledLook(bool disabled)
{
    m_disabledLook = disabled;
    updateInteraction();
    update();
}

void VorixPrimaryButton::setLeadingIcon(std::optional<QString> icon)
{
    m_leadingIcon = std::move(icon);
    updateGeometry();
    update();
}

void VorixPrimaryButton::updateInteraction()
{
    // setEnabled(true) never overrides a disabled owner: Qt keeps children of a disabled widget
    // disabled. Loading, it stays enabled, and keeps the focus, but is busy.
    setEnabled(!m_disabledLook);
    VorixBusyControl::setBusy(this, m_loading);
    // A hidden button runs no animation, even while loading.
    if (m_loading && isVisible())
        m_spin->start();
    else
        m_spin->stop();
}

void VorixPrimaryButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // The button counts as visible by now, so a loading state set while it was hidden starts the
    // spinner here.
    updateInteraction();
}

void VorixPrimaryButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // The loading flag stays set, so the next show starts the spinner again.
    m_spin->stop();
}

QSize VorixPrimaryButton::sizeHint() const
{
    // A label 60 wide asks for 60 + 2 * 16 = 92 pixels; loading adds 16 + 6, which makes 114.
    int width = labelWidth() + 2 * primaryButtonPadding;
    if (m_loading)
        width += spinnerSize + primaryButtonSpacing;
    else if (m_leadingIcon)
        width += VorixSymbols::boxSize(primaryIconFontSize) + primaryButtonSpacing;
    return { width, primaryButtonHeight };
}

QSize VorixPrimaryButton::minimumSizeHint() const { return sizeHint(); }

void VorixPrimaryButton::setDestructive(bool destructive)
{
    if (m_destructive == destructive)
        return;
    m_destructive = destructive;
    update();
}

int VorixPrimaryButton::labelWidth() const
{
    // The text and font are compared at each call, so a change of either is picked up without
    // being announced here; a negative width means not measured yet. Rounding up keeps a fraction
    // of a pixel from being cut off.
    if (m_measuredWidth < 0 || m_measuredText != text() || m_measuredFont != font()) {
        m_measuredText = text();
        m_measuredFont = font();
        m_measuredWidth = int(std::ceil(EmojiLineText::horizontalAdvance(font(), text())));
    }
    return m_measuredWidth;
}

QRectF VorixPrimaryButton::spinnerBox() const
{
    const int textWidth = labelWidth();
    // The same sum as in paintEvent while loading. At a width of 114 with a label 60 wide, x is
    // (114 - 82) / 2 = 16. The box is inset by 2 on each side to leave room for the pen, so it
    // starts at 18 and is 12 wide.
    const qreal x = (width() - (spinnerSize + primaryButtonSpacing + textWidth)) / 2.0;
    return QRectF(x + 2, height() / 2.0 - spinnerSize / 2.0 + 2, spinnerSize - 4, spinnerSize - 4);
}

void VorixPrimaryButton::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.85);
    // Disabled by its own input or by a disabled owner: either way it must not look clickable. A
    // loading button is busy (it keeps the focus, takes no press) and keeps its colours around
    // the spinner.
    const bool looksDisabled = m_disabledLook || !isEnabled();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), primaryButtonCornerRadius, primaryButtonCornerRadius);
    const ColorRole fill = m_destructive ? ColorRole::danger : ColorRole::accent;
    // The disabled colours win over the destructive one.
    painter.fillPath(shape, VorixTheme::color(looksDisabled ? ColorRole::surface : fill));

    const QColor foreground
        = VorixTheme::color(looksDisabled ? ColorRole::textDisabled : ColorRole::onAccent);
    const int textWidth = labelWidth();
    int leadWidth = 0;
    if (m_loading)
        leadWidth = spinnerSize + primaryButtonSpacing;
    else if (m_leadingIcon)
        leadWidth = VorixSymbols::boxSize(primaryIconFontSize) + primaryButtonSpacing;
    // Lead and label are centred as one group, so the label alone sits right of the middle when
    // something leads it.
    qreal x = (width() - (leadWidth + textWidth)) / 2.0;
    const qreal centreY = height() / 2.0;

    if (m_loading) {
        // The spinner stays onAccent, also on the disabled colours.
        const QRectF box = spinnerBox();
        QPen pen(VorixTheme::color(ColorRole::onAccent, 0.25), 2);
        painter.setPen(pen);
        painter.drawEllipse(box);
        pen.setColor(VorixTheme::color(ColorRole::onAccent));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus turns the
        // spinner clockwise: at 90 degrees the arc starts at -1440 and spans 100 degrees.
        painter.drawArc(box, int(-m_spinAngle * 16), 100 * 16);
    } else if (m_leadingIcon) {
        const int box = VorixSymbols::boxSize(primaryIconFontSize);
        VorixSymbols::paint(&painter, QRectF(x, centreY - box / 2.0, box, box), *m_leadingIcon, box,
            foreground, VorixSymbols::Weight::semibold);
    }
    x += leadWidth;
    // A step of the spinner repaints the spinner alone: the label, laid out and drawn at every
    // step, cost more than the spinner.
    const QRectF label(x, 0, textWidth + 1, height());
    // With a focus ring shown the early return is skipped, because the fill above has covered
    // whatever part of the ring lies in the repainted area.
    const bool showsRing = VorixFocusRing::showsFor(this);
    if (!label.intersects(event->rect()) && !showsRing)
        return;
    // The clip stays set for the ring too, so neither label nor ring paints outside the rounded
    // corners.
    painter.setClipPath(shape);
    painter.setPen(foreground);
    painter.setFont(font());
    EmojiLineText::draw(painter, label, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (showsRing)
        VorixFocusRing::paint(painter, QRectF(rect()), primaryButtonCornerRadius, !looksDisabled);
}
