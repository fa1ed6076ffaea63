/*
 * Measures and paints a one-line text button from a single style record. setStyle derives the font
 * and size policy from the record, sizeHint turns both into a size, and paintEvent repeats the
 * same text and symbol measures to place the content. A change to spacing or symbol size therefore
 * has to reach both, or the text no longer fits its button.
 */
#include "PanelButton.h"

#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int symbolSpacing = 6;
}

PanelButton::PanelButton(const QString& text, const Style& style, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    VorixAccessibleElement::keepLiteralText(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setStyle(style);
}

void PanelButton::setStyle(const Style& style)
{
    // The new font or padding can change the size hint, so the layout is told. The repaint is
    // asked for separately, since a change of colour alone leaves the size as it was.
    m_style = style;
    setFont(VorixFont::system(style.fontSize, style.weight));
    setSizePolicy(
        style.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QSize PanelButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Rounded up so a fractional advance isn't cut: 41.2 with padding 8 gives 42 + 16 = 58, and a
    // symbol adds 6 plus its box.
    int width = int(std::ceil(EmojiLineText::horizontalAdvance(font(), text())))
        + 2 * m_style.horizontalPadding;
    if (m_style.trailingSymbol)
        width += symbolSpacing + VorixSymbols::boxSize(m_style.symbolSize);
    const int height = m_style.fixedHeight.value_or(metrics.height() + 2 * m_style.verticalPadding);
    return { width, height };
}

QSize PanelButton::minimumSizeHint() const { return sizeHint(); }

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(m_style.disabledOpacity);
    else if (isDown())
        painter.setOpacity(0.85);
    const QRectF bounds(rect());
    if (m_style.fill) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, m_style.radius, m_style.radius);
        painter.fillPath(shape, VorixTheme::color(*m_style.fill, m_style.fillOpacity));
    }
    const QColor foreground = VorixTheme::color(m_style.foreground);
    const QFontMetrics metrics(font());
    const int textWidth = int(std::ceil(EmojiLineText::horizontalAdvance(font(), text())));
    const int box = VorixSymbols::boxSize(m_style.symbolSize);
    const int contentWidth = textWidth + (m_style.trailingSymbol ? symbolSpacing + box : 0);
    // Centred unless full width: content of 60 in a button of 100 starts at 20.
    qreal x = m_style.fullWidth ? m_style.horizontalPadding : (width() - contentWidth) / 2.0;
    painter.setPen(foreground);
    EmojiLineText::draw(
        painter, QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_style.trailingSymbol) {
        x += textWidth + symbolSpacing;
        VorixSymbols::paint(&painter, QRectF(x, height() / 2.0 - box / 2.0, box, box),
            *m_style.trailingSymbol, box, foreground, VorixSymbols::Weight::semibold);
    }
    if (VorixFocusRing::showsFor(this)) {
        // Undoes the pressed opacity, so the ring is drawn at full strength.
        painter.setOpacity(1.0);
        // The last argument is true only for an opaque accent fill; a button without a fill
        // compares unequal.
        VorixFocusRing::paint(painter, bounds, m_style.radius,
            m_style.fill == VorixTheme::ColorRole::accent && m_style.fillOpacity >= 1.0);
    }
}
