/*
 * Paints a one-line label on a rounded, bordered fill and sizes the widget to its text. The
 * constructor and setLabel store the text, sizeHint measures it and paintEvent draws it; both pass
 * it through the same IsolatedText and EmojiLineText helpers with the widget's font, so the
 * measured width fits what is drawn. The tone is turned into colours by colors() at every paint,
 * so the widget itself keeps none.
 */
#include "VorixBadge.h"

#include "VorixAccessibleText.h"

#include "EmojiLineText.h"
#include "Support/IsolatedText.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

using VorixTheme::ColorRole;

namespace {
constexpr int controlHeight = 22;
constexpr int horizontalPadding = 8;
constexpr qreal cornerRadius = 6;
constexpr qreal borderOpacity = 0.4;

QFont badgeFont() { return VorixFont::system(11, QFont::DemiBold); }
} // namespace

VorixBadge::VorixBadge(const QString& label, Tone tone, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_tone(tone)
{
    setFont(badgeFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void VorixBadge::setLabel(const QString& label)
{
    // The accessible name is compared too, so passing the same label again still restores a name
    // that was changed from outside.
    if (label == m_label && accessibleName() == label)
        return;
    m_label = label;
    VorixAccessibleText::setName(this, label);
    // Another text means another width, so layouts must ask for the size again; a new tone needs
    // only the repaint.
    updateGeometry();
    update();
}

void VorixBadge::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

VorixBadge::Colors VorixBadge::colors(Tone tone)
{
    // For the coloured tones the border is the text colour at 0.4 opacity; neutral has a border
    // role of its own.
    auto translucent = [](ColorRole fill, ColorRole text) {
        return Colors { VorixTheme::color(fill), VorixTheme::color(text),
            VorixTheme::color(text, borderOpacity) };
    };
    switch (tone) {
    case Tone::neutral:
        return Colors { VorixTheme::color(ColorRole::surface),
            VorixTheme::color(ColorRole::textMuted), VorixTheme::color(ColorRole::borderSubtle) };
    case Tone::info:
        return translucent(ColorRole::accentMuted, ColorRole::accent);
    case Tone::success:
        return translucent(ColorRole::successMuted, ColorRole::success);
    case Tone::warning:
        return translucent(ColorRole::warningMuted, ColorRole::warning);
    case Tone::danger:
        return translucent(ColorRole::dangerMuted, ColorRole::danger);
    case Tone::purple:
        return translucent(ColorRole::purpleMuted, ColorRole::purple);
    }
    // Reached only by a value outside the enumerators; the colours are then invalid ones.
    return {};
}

QSize VorixBadge::sizeHint() const
{
    // Rounded up so that a fraction of a pixel never cuts the text: an advance of 40.2 gives 41 +
    // 2 * 8 = 57.
    return { int(std::ceil(EmojiLineText::horizontalAdvance(
                 font(), Vorix::IsolatedText::forDisplay(m_label))))
            + 2 * horizontalPadding,
        controlHeight };
}

QSize VorixBadge::minimumSizeHint() const { return sizeHint(); }

void VorixBadge::paintEvent(QPaintEvent*)
{
    const Colors c = colors(m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, c.fill);
    painter.setPen(c.text);
    painter.setFont(font());
    EmojiLineText::draw(painter, rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0),
        Qt::AlignCenter | Qt::TextSingleLine, Vorix::IsolatedText::forDisplay(m_label));
    // The border comes after the clip, so its whole width shows: keep it inside the widget.
    QPainterPath outline;
    // The one-pixel line is centred on its path, so half a pixel in it covers the outermost
    // pixels; the radius shrinks by as much, 6 to 5.5, to stay parallel to the fill's edge.
    outline.addRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}
