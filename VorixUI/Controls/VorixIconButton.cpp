/*
 * Paints a symbol button wholly in its paint event, from the stored symbol name and the pressed,
 * inert and focus state at that moment.
 */
#include "VorixIconButton.h"

#include "VorixBusyControl.h"
#include "VorixFocusRing.h"

#include "VorixUI/Theme/GeneratedDesignTokens.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QPainter>

namespace {
constexpr int side = 28;
constexpr int symbolFontSize = 14;
} // namespace

VorixIconButton::VorixIconButton(const QString& systemName, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
}

// The size is fixed, so a new symbol needs a repaint but no new layout.
void VorixIconButton::setSystemName(const QString& systemName)
{
    m_systemName = systemName;
    update();
}

QSize VorixIconButton::sizeHint() const { return { side, side }; }

// Pressed is tested first, so a button both down and inert draws at 0.6, not 0.4. The focus ring
// comes last, over the symbol.
void VorixIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the platform's pressed and disabled effects on top of the symbol.
    if (isDown())
        painter.setOpacity(0.6);
    else if (VorixBusyControl::looksInert(this))
        painter.setOpacity(0.4);
    VorixSymbols::paint(&painter, rect(), m_systemName, VorixSymbols::boxSize(symbolFontSize),
        VorixTheme::color(VorixTheme::ColorRole::textMuted));
    if (VorixFocusRing::showsFor(this))
        VorixFocusRing::paint(painter, QRectF(rect()), GeneratedDesignTokens::Radius::small);
}
