/*
 * Paints one symbol as a whole button, reading the pressed, enabled and focus state at each paint
 * and leaving click handling to QAbstractButton.
 */
#include "ComposerSymbolButton.h"

#include "VorixUI/Controls/VorixFocusRing.h"

#include <QPainter>

ComposerSymbolButton::ComposerSymbolButton(const QString& systemName, int symbolSize,
    VorixSymbols::Weight weight, VorixTheme::ColorRole role, QSize frame, const QString& label,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
    , m_symbolSize(symbolSize)
    , m_weight(weight)
    , m_role(role)
    , m_frame(frame)
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(frame);
}

void ComposerSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.6);
    else if (!isEnabled())
        painter.setOpacity(0.4);
    VorixSymbols::paint(&painter, rect(), m_systemName, VorixSymbols::boxSize(m_symbolSize),
        VorixTheme::color(m_role), m_weight);
    if (VorixFocusRing::showsFor(this)) {
        // Opacity stays set on the painter, so without this the ring would be dimmed along with
        // the symbol.
        painter.setOpacity(1);
        VorixFocusRing::paint(painter, QRectF(rect()), 6);
    }
}
