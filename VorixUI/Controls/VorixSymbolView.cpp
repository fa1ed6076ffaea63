/*
 * Keeps a symbol's name, colour and weight and hands them to VorixSymbols at each paint, so those
 * setters only store a value and ask for a repaint.
 */
#include "VorixSymbolView.h"

#include <QPainter>

VorixSymbolView::VorixSymbolView(
    const QString& name, int fontPixelSize, VorixTheme::ColorRole role, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_fontPixelSize(fontPixelSize)
    , m_color(VorixTheme::color(role))
{
    const int box = VorixSymbols::boxSize(fontPixelSize);
    setFixedSize(box, box);
}

void VorixSymbolView::setName(const QString& name)
{
    m_name = name;
    update();
}

// The role is turned into a colour here and not kept, so a later setColor() simply replaces it.
void VorixSymbolView::setRole(VorixTheme::ColorRole role) { setColor(VorixTheme::color(role)); }

void VorixSymbolView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void VorixSymbolView::setWeight(VorixSymbols::Weight weight)
{
    m_weight = weight;
    update();
}

// Changes the frame alone; the symbol is still drawn in the box derived from m_fontPixelSize.
void VorixSymbolView::setFrameSize(QSize size) { setFixedSize(size); }

QSize VorixSymbolView::sizeHint() const { return size(); }

void VorixSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    VorixSymbols::paint(
        &painter, rect(), m_name, VorixSymbols::boxSize(m_fontPixelSize), m_color, m_weight);
}
