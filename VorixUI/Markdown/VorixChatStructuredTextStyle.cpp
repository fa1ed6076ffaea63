/*
 * Supplies the fonts, heading measures and theme colours that message text is drawn with. Both
 * font methods go through one cache shared by the whole process, so repeated requests for a size
 * and weight reuse one QFont. init() reads the theme once, and the value it returns keeps those
 * colours until it is called again.
 */
#include "VorixChatStructuredTextStyle.h"

#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace {

// Qt lays text out at 96 dots per inch when it has no device: a point is 4/3 pixel.
void setPixelSizeF(QFont& font, qreal pixelSize)
{
    // setPixelSize takes whole numbers only, so a fractional size goes in as points: 18.75 pixels
    // become 14.0625 points.
    if (qFuzzyCompare(pixelSize, qRound(pixelSize)))
        font.setPixelSize(qRound(pixelSize));
    else
        font.setPointSizeF(pixelSize * 0.75);
}

// Fonts are asked for per run; made once per size and weight (on the GUI thread).
QFont cachedFont(bool monospaced, qreal pixelSize, QFont::Weight weight)
{
    static QHash<qint64, QFont> cache;
    // Sizes are told apart in steps of 1/64 pixel. Qt weights end at 1000, so weight and face bit
    // stay below bit 16: 15 pixels at weight 400 gives 960 << 16 | 800.
    const qint64 key
        = (qint64(qRound(pixelSize * 64)) << 16) | (qint64(weight) << 1) | (monospaced ? 1 : 0);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The 15 is only a starting size, which the next call replaces.
        QFont f = monospaced ? VorixFont::monospaced(15, weight) : VorixFont::system(15, weight);
        setPixelSizeF(f, pixelSize);
        it = cache.insert(key, f);
    }
    return *it;
}

} // namespace

QFont VorixChatStructuredTextStyle::font(qreal pixelSize, QFont::Weight weight) const
{
    return cachedFont(false, pixelSize, weight);
}

QFont VorixChatStructuredTextStyle::monospaced(qreal pixelSize, QFont::Weight weight) const
{
    return cachedFont(true, pixelSize, weight);
}

VorixChatStructuredTextStyle::HeadingMetrics VorixChatStructuredTextStyle::heading(int level)
{
    static constexpr std::array<HeadingMetrics, 6> table { {
        { 1.5, 0.1, 1.6, 0.7 },
        { 1.25, 0.15, 1.4, 0.6 },
        { 1.125, 0.18, 1.2, 0.5 },
        { 1.0, 0.2, 1.0, 0.4 },
        { 0.875, 0.22, 0.9, 0.3 },
        { 0.85, 0.25, 0.8, 0.3 },
    } };
    // Level 0 reads the first row and level 9 the last.
    return table[std::clamp(level, 1, 6) - 1];
}

VorixChatStructuredTextStyle VorixChatStructuredTextStyle::init()
{
    using VorixTheme::ColorRole;
    VorixChatStructuredTextStyle style;
    style.text = VorixTheme::color(ColorRole::text);
    style.textBody = VorixTheme::color(ColorRole::textBody);
    style.textMuted = VorixTheme::color(ColorRole::textMuted);
    style.accent = VorixTheme::color(ColorRole::accent);
    style.surfaceMuted = VorixTheme::color(ColorRole::surfaceMuted);
    style.borderSubtle = VorixTheme::color(ColorRole::borderSubtle);
    style.canvas = VorixTheme::color(ColorRole::centerBg);
    style.selection = VorixTheme::color(ColorRole::accent, 0.35);
    style.inlineCodeForeground = QColor::fromRgbF(0.337f, 0.714f, 0.761f, 1.0f);
    return style;
}
