#include "IsolatedText.h"

#include <QList>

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

} // namespace

QString readable(const QString& name)
{
    const QList<uint> points = name.toUcs4();
    QString shown;
    shown.reserve(name.size());
    const auto append = [&shown](char32_t c) { shown.append(QStringView(QChar::fromUcs4(c))); };
    // Tag characters spell a subdivision flag after a black flag and nowhere else.
    bool spellingFlag = false;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (isTag(c)) {
            if (spellingFlag)
                append(c);
            continue;
        }
        spellingFlag = c == blackFlag;
        if (isLineBreak(c) || c == u'\t') {
            append(u' ');
            continue;
        }
        if (isControl(c) || steersDirection(c) || showsNothing(c))
            continue;
        if ((c == 0x200C || c == 0x200D)
            && !(i > 0 && i + 1 < points.size() && isJoinable(points[i - 1])
                && isJoinable(points[i + 1])))
            continue;
        append(c);
    }
    return shown;
}

QString forDisplay(const QString& name)
{
    QString shown = readable(name);
    shown.prepend(QChar(firstStrongIsolate));
    shown.append(QChar(popDirectionalIsolate));
    return shown;
}

} // namespace Vorix::IsolatedText
