/*
 * Turns the token texts of the dark palette into colours and serves them by role. A text is tried
 * by the hexadecimal reader, then by the rgba reader; both hand their components to rgbColor, and
 * a text that neither accepts becomes the fallback colour. The results sit in one static table,
 * filled at the first request for a colour, and the opacity variants and the application palette
 * are derived from it. Roles, token texts and role names share one index, so their orders must
 * agree.
 */
#include "VorixTheme.h"

#include "VorixUI/Theme/GeneratedDesignTokens.h"

#include "Support/SpaceTrimming.h"

#include <QPalette>
#include <QTextBoundaryFinder>

#include <array>
#include <charconv>
#include <cmath>

namespace VorixTheme {

namespace {

// Gives 0 to 15, or -1 for anything else. Only ASCII counts, so a full-width digit ends a run of
// digits.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Counts characters as a reader sees them, not UTF-16 units: a letter with a combining mark is
// one. The finder starts at position 0 and returns -1 past the last boundary, so an empty text
// gives 0.
qsizetype graphemeCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// The hexadecimal scanner: white space and line breaks skipped, an optional 0x or 0X, then the
// longest run of hexadecimal digits. Nothing when no digit was read.
std::optional<quint64> scanHex(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // The prefix is skipped only when a digit follows it. In "0xg" the scan starts at the 0, stops
    // at the x and gives 0.
    const bool prefixed = i + 2 < text.size() && text[i] == u'0'
        && (text[i + 1] == u'x' || text[i + 1] == u'X') && hexDigitValue(text[i + 2]) >= 0;
    if (prefixed)
        i += 2;
    quint64 value = 0;
    qsizetype digits = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0)
            break;
        // Beyond 16 digits the unsigned value would wrap. parseHexToken lets at most six digits
        // through, which is 24 bits.
        value = value * 16 + quint64(digit);
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// A whole piece as a number in the standard floating-point text form (also "inf", "nan" and
// hexadecimal floating point, as the standard parser reads them). Independent of the locale.
std::optional<double> parseNumber(QStringView piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    QByteArray latin;
    latin.reserve(piece.size());
    // Characters outside ASCII are refused here, since narrowing them to char could turn them into
    // other characters.
    for (QChar c : piece) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        latin.append(char(c.unicode()));
    }
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
        // from_chars takes no sign of its own; a second sign is not a number.
        if (begin == end || *begin == '+' || *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    std::from_chars_result result;
    // from_chars does not accept the "0x" itself, so it is stepped over: "0x1p4" gives 16. A bare
    // "0x" takes the general branch, which stops at the x and is refused below.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X'))
        result = std::from_chars(begin + 2, end, value, std::chars_format::hex);
    else
        result = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole piece must be used up: "12px" stops at the p and is refused, as is a number too
    // large for a double.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return negative ? -value : value;
}

QColor rgbColor(double red, double green, double blue, double opacity)
{
    QColor color;
    // std::clamp would pass a NaN through unchanged, so it is turned into full transparency first.
    const double alpha = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    // One component outside 0-1 is enough to make the whole colour extended: 300/255 is about 1.18
    // and is kept.
    const bool extended = red < 0 || red > 1 || green < 0 || green > 1 || blue < 0 || blue > 1;
    if (extended) {
        color = QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
    } else {
        color.setRgbF(float(red), float(green), float(blue), float(alpha));
    }
    return color;
}

std::optional<QColor> parseHexToken(QStringView token)
{
    // Seven characters are required, but not six digits: "#12345g" passes, and its value 0x12345
    // splits into red 0x01, green 0x23 and blue 0x45.
    if (!token.startsWith(u'#') || graphemeCount(token) != 7)
        return std::nullopt;
    const std::optional<quint64> value = scanHex(token.mid(1));
    if (!value)
        return std::nullopt;
    const double red = double((*value >> 16) & 0xff) / 255.0;
    const double green = double((*value >> 8) & 0xff) / 255.0;
    const double blue = double(*value & 0xff) / 255.0;
    return rgbColor(red, green, blue, 1.0);
}

std::optional<QColor> parseRgbaToken(QStringView token)
{
    if (!token.startsWith(u"rgba(") || !token.endsWith(u')'))
        return std::nullopt;
    // Drops the five characters of "rgba(" and the closing bracket. "rgba()" leaves an empty text,
    // which yields no pieces and fails the count below.
    const QStringView inner = token.mid(5, token.size() - 6);
    std::array<double, 4> values {};
    int count = 0;
    for (QStringView piece : inner.split(u',', Qt::SkipEmptyParts)) {
        // Tested before the write, so a fifth number never lands outside the array.
        if (count == 4)
            return std::nullopt;
        const std::optional<double> number = parseNumber(Vorix::trimmedSpaces(piece));
        if (!number)
            return std::nullopt;
        values[count++] = *number;
    }
    if (count != 4)
        return std::nullopt;
    return rgbColor(values[0] / 255.0, values[1] / 255.0, values[2] / 255.0, values[3]);
}

std::array<QColor, colorRoleCount> buildColorTable()
{
    std::array<QColor, colorRoleCount> table;
    for (int i = 0; i < colorRoleCount; ++i)
        table[i] = parseColor(QString(GeneratedDesignTokens::TokenColor::all[i]));
    return table;
}

} // namespace

// Adding a token without raising colorRoleCount stops the build here, instead of leaving a role
// beyond the end of the table.
static_assert(GeneratedDesignTokens::TokenColor::all.size() == colorRoleCount);

QColor color(ColorRole role)
{
    // Built at the first call; the language guarantees a one-time, thread-safe initialisation.
    static const std::array<QColor, colorRoleCount> table = buildColorTable();
    return table[std::size_t(role)];
}

QColor color(ColorRole role, qreal opacity)
{
    QColor result = color(role);
    // Works on a copy, so the table keeps its entry. A token with opacity 0.5 asked for at 0.4
    // comes out at 0.2.
    result.setAlphaF(result.alphaF() * float(opacity));
    return result;
}

QLatin1String token(ColorRole role)
{
    return GeneratedDesignTokens::TokenColor::all[std::size_t(role)];
}

QLatin1String roleName(ColorRole role)
{
    return GeneratedDesignTokens::tokenColorNames[std::size_t(role)];
}

std::optional<QColor> parseColorToken(QStringView token)
{
    // The order of the two readers does not matter: one needs a leading "#", the other a leading
    // "rgba(".
    if (std::optional<QColor> hex = parseHexToken(token))
        return hex;
    return parseRgbaToken(token);
}

QColor parseColor(QStringView token) { return parseColorToken(token).value_or(fallbackColor()); }

QColor fallbackColor() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.85f); }

QPalette palette()
{
    using R = ColorRole;
    QPalette p;
    // Writes the active, inactive and disabled groups at once, so the disabled colours below have
    // to be set after these calls or they would be overwritten.
    auto set = [&p](QPalette::ColorRole paletteRole, ColorRole role) {
        p.setColor(QPalette::All, paletteRole, color(role));
    };
    set(QPalette::Window, R::bg);
    set(QPalette::WindowText, R::text);
    set(QPalette::Base, R::surface);
    set(QPalette::AlternateBase, R::surfaceMuted);
    set(QPalette::ToolTipBase, R::surfaceRaised);
    set(QPalette::ToolTipText, R::text);
    set(QPalette::PlaceholderText, R::textSubtle);
    set(QPalette::Text, R::text);
    set(QPalette::Button, R::surface);
    set(QPalette::ButtonText, R::text);
    set(QPalette::BrightText, R::textPrimary);
    set(QPalette::Highlight, R::accent);
    set(QPalette::HighlightedText, R::onAccent);
    set(QPalette::Link, R::accent);
    set(QPalette::LinkVisited, R::purple);
    // Fusion draws bevels and frames from these.
    set(QPalette::Light, R::borderStrong);
    set(QPalette::Midlight, R::borderSubtle);
    set(QPalette::Mid, R::border);
    set(QPalette::Dark, R::sidebar);
    set(QPalette::Shadow, R::sidebar);
    for (QPalette::ColorRole disabled :
        { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText }) {
        p.setColor(QPalette::Disabled, disabled, color(R::textDisabled));
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, color(R::surfaceRaised));
    return p;
}

} // namespace VorixTheme
