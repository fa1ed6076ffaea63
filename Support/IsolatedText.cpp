#include "IsolatedText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace Vorix::IsolatedText {

namespace {

constexpr char32_t firstStrongIsolate = 0x2068;
constexpr char32_t popDirectionalIsolate = 0x2069;
constexpr char32_t blackFlag = 0x1F3F4;

// The marks, embeddings, overrides and isolates of the bidirectional algorithm.
bool steersDirection(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

// Characters that show nothing where they stand, and fillers that show as blank space while
// not being spaces.
bool showsNothing(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x180E || c == 0x200B
        || (c >= 0x2060 && c <= 0x2064) || (c >= 0x206A && c <= 0x206F) || c == 0x3164
        || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF9 && c <= 0xFFFB)
        || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A);
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isLineBreak(char32_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

bool isTag(char32_t c) { return c >= 0xE0000 && c <= 0xE007F; }

bool isJoiner(char32_t c) { return c == 0x200C || c == 0x200D; }

// Something a joiner can join: a letter, a mark, a digit or a symbol (an emoji), not a space, a
// control or another invisible character.
bool isJoinable(char32_t c)
{
    if (steersDirection(c) || showsNothing(c) || isControl(c))
        return false;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

// The code point at `at` and how many UTF-16 units it takes (a lone surrogate stands for itself).
char32_t codePointAt(QStringView text, qsizetype at, qsizetype* units)
{
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(first, text[at + 1]);
    }
    *units = 1;
    return first.unicode();
}

struct ReadablePrefix
{
    QString text;
    // Where the reading stopped in the name; short of its end when the prefix was cut.
    qsizetype readUpTo = 0;
};

// The readable form of the name's beginning, up to `limit` characters of it. Nothing is copied
// until the first character that changes; a name that changes nowhere is shared. Reading also
// stops after a bounded stretch of characters that show nothing, so a name of a megabyte of them
// costs no more than a short one.
ReadablePrefix readablePrefix(const QString& name, qsizetype limit)
{
    const QStringView view(name);
    const qsizetype inputLimit
        = limit > std::numeric_limits<qsizetype>::max() / 16 ? limit : limit * 16;
    QString shown;
    bool copying = false;
    qsizetype length = 0;
    const auto startCopy = [&](qsizetype upTo) {
        if (!copying) {
            shown.reserve(std::min(view.size(), limit));
            shown.append(view.left(upTo));
            copying = true;
        }
    };
    // Tag characters spell a subdivision flag after a black flag and nowhere else.
    bool spellingFlag = false;
    char32_t previous = 0;
    qsizetype i = 0;
    while (i < view.size() && length < limit && i < inputLimit) {
        qsizetype units = 1;
        const char32_t c = codePointAt(view, i, &units);
        enum class Fate { keep, space, drop } fate = Fate::keep;
        if (isTag(c)) {
            fate = spellingFlag ? Fate::keep : Fate::drop;
        } else {
            spellingFlag = c == blackFlag;
            if (isLineBreak(c) || c == u'\t') {
                fate = Fate::space;
            } else if (isControl(c) || steersDirection(c) || showsNothing(c)) {
                fate = Fate::drop;
            } else if (isJoiner(c)) {
                qsizetype nextUnits = 1;
                const bool joins = i > 0 && i + units < view.size() && isJoinable(previous)
                    && isJoinable(codePointAt(view, i + units, &nextUnits));
                fate = joins ? Fate::keep : Fate::drop;
            }
        }
        if (fate != Fate::keep)
            startCopy(i);
        if (fate == Fate::space) {
            shown.append(u' ');
            ++length;
        } else if (fate == Fate::keep) {
            if (copying)
                shown.append(view.mid(i, units));
            length += units;
        }
        previous = c;
        i += units;
    }
    if (!copying)
        shown = i == view.size() ? name : name.left(i);
    return { shown, i };
}

} // namespace

QString readable(const QString& name)
{
    return readablePrefix(name, std::numeric_limits<qsizetype>::max()).text;
}

QString readableLine(const QString& name)
{
    ReadablePrefix prefix = readablePrefix(name, lineLength);
    if (prefix.readUpTo >= name.size())
        return prefix.text;
    // Cut where a character ends that the next one does not continue: the prefix is judged with
    // what follows it in the name, so an emoji sequence or a letter's marks are not split.
    const qsizetype end = prefix.text.size();
    QString around = prefix.text;
    around.append(QStringView(name).mid(prefix.readUpTo, 32));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, around);
    graphemes.setPosition(end);
    if (!graphemes.isAtBoundary()) {
        const qsizetype boundary = graphemes.toPreviousBoundary();
        prefix.text.truncate(boundary > 0 ? boundary : end);
    }
    return prefix.text + QStringLiteral("…");
}

QString forDisplay(const QString& name)
{
    QString shown = readableLine(name);
    shown.prepend(QChar(firstStrongIsolate));
    shown.append(QChar(popDirectionalIsolate));
    return shown;
}

} // namespace Vorix::IsolatedText
