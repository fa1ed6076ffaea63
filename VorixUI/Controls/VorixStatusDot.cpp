/*
 * Paints a dot and an optional label in one tone colour, and sizes itself to fit exactly those.
 * sizeHint() and paintEvent() share the same dot size, spacing and font, so they must change
 * together or the label no longer fits its space. The label also serves as the accessible name,
 * which is empty without one.
 */
#include "VorixStatusDot.h"

#include "EmojiLineText.h"
#include "VorixUI/Theme/VorixFont.h"

#include <cmath>
#include <QPainter>

namespace {
constexpr int statusDotSize = 8;
constexpr int statusDotSpacing = 6;
} // namespace

VorixStatusDot::VorixStatusDot(Tone tone, std::optional<QString> label, QWidget* parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_label(std::move(label))
{
    setFont(VorixFont::system(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_label.value_or(QString()));
}

VorixTheme::ColorRole VorixStatusDot::role(Tone tone)
{
    switch (tone) {
    case Tone::success:
        return VorixTheme::ColorRole::success;
    case Tone::warning:
        return VorixTheme::ColorRole::warning;
    case Tone::danger:
        return VorixTheme::ColorRole::danger;
    case Tone::neutral:
        return VorixTheme::ColorRole::textMuted;
    }
    return VorixTheme::ColorRole::textMuted;
}

void VorixStatusDot::setTone(Tone tone)
{
    m_tone = tone;
    // A repaint is enough, because the size does not depend on the tone.
    update();
}

void VorixStatusDot::setLabel(std::optional<QString> label)
{
    m_label = std::move(label);
    setAccessibleName(m_label.value_or(QString()));
    // The width follows the label, so the layout has to ask for the size again before the new text
    // fits.
    updateGeometry();
    update();
}

QSize VorixStatusDot::sizeHint() const
{
    if (!m_label)
        return { statusDotSize, statusDotSize };
    const QFontMetrics metrics(font());
    // Rounded up so that a fractional text width is not cut: an advance of 40.2 gives 8 + 6 + 41 =
    // 55 pixels.
    return { statusDotSize + statusDotSpacing
            + int(std::ceil(EmojiLineText::horizontalAdvance(font(), *m_label))),
        metrics.height() };
}

QSize VorixStatusDot::minimumSizeHint() const { return sizeHint(); }

void VorixStatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = VorixTheme::color(role(m_tone));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Centred vertically; dividing by 2.0 keeps the half pixel, so a height of 15 puts the top at
    // 3.5.
    painter.drawEllipse(QRectF(0, (height() - statusDotSize) / 2.0, statusDotSize, statusDotSize));
    if (m_label) {
        painter.setPen(color);
        painter.setFont(font());
        EmojiLineText::draw(painter,
            QRectF(statusDotSize + statusDotSpacing, 0, width() - statusDotSize - statusDotSpacing,
                height()),
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, *m_label);
    }
}
