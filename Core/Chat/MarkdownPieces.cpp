#include "MarkdownPieces.h"

#include <QStringView>

namespace MarkdownPieces {

namespace {

bool isBlankLine(QStringView line)
{
    for (QChar c : line)
        if (c != u' ' && c != u'\t' && c != u'\r')
            return false;
    return true;
}

QStringView trimmedStart(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    return line.mid(i);
}

// The length of a list marker ("-", "*", "+", "1.", "1)") with the space after it; 0 for none.
qsizetype listMarkerLength(QStringView line)
{
    qsizetype i = 0;
    if (!line.isEmpty() && (line[0] == u'-' || line[0] == u'*' || line[0] == u'+')) {
        i = 1;
    } else {
        while (i < line.size() && i < 10 && line[i].isDigit())
            ++i;
        if (i == 0 || i >= line.size() || (line[i] != u'.' && line[i] != u')'))
            return 0;
        ++i;
    }
    if (i == line.size() || line[i] == u' ' || line[i] == u'\t' || line[i] == u'\r')
        return i;
    return 0;
}

// The line without its leading white space, quote markers and list markers.
QStringView content(QStringView line)
{
    for (;;) {
        line = trimmedStart(line);
        if (line.startsWith(u'>')) {
            line = line.mid(1);
            continue;
        }
        const qsizetype marker = listMarkerLength(line);
        if (marker == 0)
            return line;
        line = line.mid(marker);
    }
}

// "[label]: ..." or "[^note]: ..." at the start of a line's content.
bool isDefinition(QStringView line)
{
    line = content(line);
    if (!line.startsWith(u'['))
        return false;
    const qsizetype close = line.indexOf(u']');
    return close > 1 && close + 1 < line.size() && line[close + 1] == u':';
}

// A line of nothing but "-", "=", "*" or "_" (a rule or a heading underline).
bool isRuleLike(QStringView line)
{
    bool any = false;
    for (QChar c : line) {
        if (c == u'-' || c == u'=' || c == u'*' || c == u'_')
            any = true;
        else if (c != u' ' && c != u'\t' && c != u'\r')
            return false;
    }
    return any;
}

// Whether a block ending with this line may leave space below it in the rendered document.
bool mayLeaveSpaceBelow(QStringView line)
{
    if (line.contains(u'|') || line.contains(u'>') || line.contains(u'<')
        || line.contains(QLatin1StringView("$$")))
        return true;
    const QStringView rest = content(line);
    return rest.startsWith(u'#') || isRuleLike(rest);
}

// A fence opener or closer: its character and length, or 0.
struct Fence
{
    QChar mark;
    qsizetype length = 0;
};

Fence fenceOf(QStringView line)
{
    line = content(line);
    if (line.isEmpty() || (line[0] != u'`' && line[0] != u'~'))
        return {};
    qsizetype n = 0;
    while (n < line.size() && line[n] == line[0])
        ++n;
    if (n < 3)
        return {};
    // A backtick fence's info string holds no backtick.
    if (line[0] == u'`' && line.mid(n).contains(u'`'))
        return {};
    return { line[0], n };
}

bool closesFence(QStringView line, const Fence& open)
{
    const Fence fence = fenceOf(line);
    if (fence.mark != open.mark || fence.length < open.length)
        return false;
    return isBlankLine(content(line).mid(fence.length));
}

// Raw HTML blocks that run on across blank lines until their closing tag.
const QLatin1StringView rawOpeners[] = { QLatin1StringView("<pre"), QLatin1StringView("<script"),
    QLatin1StringView("<style"), QLatin1StringView("<textarea") };
const QLatin1StringView rawClosers[]
    = { QLatin1StringView("</pre>"), QLatin1StringView("</script>"), QLatin1StringView("</style>"),
          QLatin1StringView("</textarea>") };

// Whether a blank-line-separated line may start a piece.
bool startsPiece(QStringView line)
{
    if (line.isEmpty() || line[0] == u' ' || line[0] == u'\t')
        return false;
    if (listMarkerLength(line) > 0 || isRuleLike(line))
        return false;
    const QChar first = line[0];
    if (first == u'>' || first == u'<' || first == u'|' || line.contains(u'|'))
        return false;
    return !line.startsWith(QLatin1StringView("$$"));
}

} // namespace

QList<qsizetype> cutPoints(const QString& text, qsizetype pieceLength)
{
    QList<qsizetype> cuts;
    if (pieceLength <= 0 || text.size() < 2 * pieceLength)
        return cuts;
    Fence fence;
    bool inMath = false;
    bool inComment = false;
    int rawBlock = -1;
    bool afterBlank = false;
    // The group of lines since the last blank line, and the one before that blank line.
    bool groupMayLeaveSpace = false;
    bool previousGroupMayLeaveSpace = false;
    qsizetype pieceStart = 0;
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        const qsizetype newline = all.indexOf(u'\n', start);
        const bool complete = newline >= 0;
        const qsizetype end = complete ? newline : all.size();
        const QStringView line = all.mid(start, end - start);
        if (isDefinition(line))
            return {};
        const bool open = fence.length > 0 || inMath || inComment || rawBlock >= 0;
        if (!open && afterBlank && complete && !previousGroupMayLeaveSpace
            && start - pieceStart >= pieceLength && startsPiece(line)) {
            cuts.append(start);
            pieceStart = start;
        }

        if (fence.length > 0) {
            // Code leaves no space below it: its lines do not count for the group.
            if (closesFence(line, fence))
                fence = {};
            afterBlank = false;
            start = end + 1;
            continue;
        }
        if (rawBlock >= 0) {
            if (line.contains(rawClosers[rawBlock], Qt::CaseInsensitive))
                rawBlock = -1;
        } else {
            // Comments may open and close anywhere in a line; the last mark wins.
            const qsizetype opens = line.lastIndexOf(QLatin1StringView("<!--"));
            const qsizetype closes = line.lastIndexOf(QLatin1StringView("-->"));
            if (inComment)
                inComment = closes < 0 || opens > closes;
            else if (opens >= 0)
                inComment = closes < opens + 4;
            if (!inComment) {
                const bool blank = isBlankLine(line);
                if (blank) {
                    if (!afterBlank)
                        previousGroupMayLeaveSpace = groupMayLeaveSpace;
                    groupMayLeaveSpace = false;
                } else {
                    groupMayLeaveSpace = groupMayLeaveSpace || mayLeaveSpaceBelow(line);
                }
                afterBlank = blank;
                if (!blank && line.count(QLatin1StringView("$$")) % 2 == 1)
                    inMath = !inMath;
                else if (!blank && !inMath)
                    fence = fenceOf(line);
                const QStringView rest = content(line);
                for (int i = 0; !blank && !inMath && fence.length == 0 && i < 4; ++i) {
                    if (rest.startsWith(rawOpeners[i], Qt::CaseInsensitive)
                        && !line.contains(rawClosers[i], Qt::CaseInsensitive))
                        rawBlock = i;
                }
                start = end + 1;
                continue;
            }
        }
        // A line inside a formula, comment or raw HTML: none of these may end a piece.
        afterBlank = false;
        groupMayLeaveSpace = true;
        start = end + 1;
    }
    return cuts;
}

} // namespace MarkdownPieces
