/*
 * Measures and paints a chip from its text, optional symbol and current look. setLook and
 * setSymbol both announce a new size and a repaint, since either can change the width. sizeHint
 * and paintEvent must measure the same display form of the text and the same symbol space, or the
 * label would be elided or off centre. Selection is kept apart from the look, as accessibility
 * state only.
 */
#include "VorixUI/RightPanel/ModuleChipButton.h"

#include "Support/IsolatedText.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <cmath>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int symbolGap = 5;
}

ModuleChipButton::ModuleChipButton(const QString& text, const Look& look, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    VorixAccessibleElement::keepLiteralText(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setLook(look);
}

void ModuleChipButton::setLook(const Look& look)
{
    m_look = look;
    setFont(look.font);
    setSizePolicy(look.expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void ModuleChipButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize ModuleChipButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = int(std::ceil(EmojiLineText::horizontalAdvance(
                    font(), Vorix::IsolatedText::forDisplay(text()))))
        + 2 * m_look.horizontalPadding;
    // The symbol takes a square as high as the text line: a 40 px text with 12 px padding and 16
    // px metrics needs 40 + 24 + 16 + 5 = 85.
    if (!m_symbol.isEmpty())
        width += metrics.height() + symbolGap;
    return { width, m_look.height };
}

// Equal to the hint, so a layout that honours minimum sizes doesn't squeeze the label.
QSize ModuleChipButton::minimumSizeHint() const { return sizeHint(); }

void ModuleChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px border on pixels and keeps it inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Capped at half the height: a radius of 14 on a 20 px chip becomes 9.5.
    const qreal radius = std::min(m_look.radius, bounds.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    if (m_look.fill)
        painter.fillPath(shape, VorixTheme::color(*m_look.fill, m_look.fillOpacity));
    if (m_look.border && m_look.borderOpacity > 0) {
        painter.setPen(QPen(VorixTheme::color(*m_look.border, m_look.borderOpacity), 1));
        painter.drawPath(shape);
    }
    QColor foreground = VorixTheme::color(m_look.foreground);
    // Scales the role's own opacity, fading symbol and text alike; fill and border stay as they
    // are.
    if (!isEnabled())
        foreground.setAlphaF(foreground.alphaF() * 0.45);

    const QFontMetrics metrics(font());
    const QString label = Vorix::IsolatedText::forDisplay(text());
    const int symbolSize = m_symbol.isEmpty() ? 0 : metrics.height();
    const int contentWidth = int(std::ceil(EmojiLineText::horizontalAdvance(font(), label)))
        + (m_symbol.isEmpty() ? 0 : symbolSize + symbolGap);
    qreal x = m_look.expands ? (width() - contentWidth) / 2.0 : m_look.horizontalPadding;
    if (!m_symbol.isEmpty()) {
        VorixSymbols::paint(&painter,
            QRectF(x, (height() - symbolSize) / 2.0, symbolSize, symbolSize), m_symbol,
            symbolSize - 2, foreground, VorixSymbols::Weight::semibold);
        x += symbolSize + symbolGap;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    EmojiLineText::draw(painter, QRectF(x, 0, width() - x, height()),
        Qt::AlignVCenter | Qt::AlignLeft,
        EmojiLineText::elidedRight(font(), label, int(width() - x)));

    if (VorixFocusRing::showsFor(this))
        VorixFocusRing::paint(
            painter, rect(), radius, m_look.fill == VorixTheme::ColorRole::accent);
}

void ModuleChipButton::makePageTab()
{
    VorixAccessibleElement::installButton(this, QAccessible::PageTab);
    VorixAccessibleElement::setSelected(this, false);
}

void ModuleChipButton::setSelected(bool selected)
{
    // paintEvent reads only m_look, so a visible change of selection needs a setLook call from the
    // owner as well.
    VorixAccessibleElement::setSelected(this, selected);
}

bool ModuleChipButton::isSelected() const { return VorixAccessibleElement::isSelected(this); }
