/*
 * Paints a white omega, over a black rounded square if asked, in the centred square that markRect
 * finds in the widget. The corner radius and the glyph both derive from that square, so the mark
 * scales as one piece; m_size only decides the preferred size.
 */
#include "VorixBrandMark.h"

#include "OmegaGlyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

VorixBrandMark::VorixBrandMark(Size size, bool includeBackground, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_includeBackground(includeBackground)
{
    setAccessibleName(QStringLiteral("Vorix"));
}

QRectF VorixBrandMark::markRect(const QRectF& area)
{
    // An area of 100 by 60 gives a side of 60, moved 20 to the right.
    const double side = std::min(area.width(), area.height());
    return { area.left() + (area.width() - side) / 2, area.top() + (area.height() - side) / 2, side,
        side };
}

double VorixBrandMark::cornerRadius(double side) { return side * 2.0 / 13.0; }

QSize VorixBrandMark::sizeHint() const
{
    return m_size == Size::sidebar ? QSize(28, 28) : QSize(96, 96);
}

void VorixBrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = markRect(QRectF(rect()));
    if (m_includeBackground) {
        QPainterPath background;
        const double radius = cornerRadius(square.width());
        background.addRoundedRect(square, radius, radius);
        painter.fillPath(background, Qt::black);
    }
    painter.fillPath(OmegaGlyph::path(square), Qt::white);
}
