#include "MarkdownPieces.h"

#include "Core/Markdown/MarkdownParser.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <optional>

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

// The columns of white space before a line's first other character (tabs to the next four).
int indentation(QStringView line)
{
    int column = 0;
    for (QChar c : line) {
        if (c == u' ')
            ++column;
        else if (c == u'\t')
            column += 4 - column % 4;
        else
            break;
    }
    return column;
}

// An item of a list that is not indented, with real content after its marker: its bullet or
// delimiter and its number (0 for a bullet). A bare marker under a line of text would make it a
// heading underline instead.
struct TopItem
{
    QChar mark;
    qint64 number = 0;
};

std::optional<TopItem> topItemOf(QStringView line)
{
    const qsizetype marker = listMarkerLength(line);
    if (marker == 0 || isBlankLine(line.mid(marker)) || isRuleLike(line))
        return std::nullopt;
    const QChar last = line[marker - 1];
    if (last == u'.' || last == u')')
        return TopItem { last, line.left(marker - 1).toLongLong() };
    return TopItem { last, 0 };
}

// Whether a line may start a piece where no cut between blocks comes for a long stretch: the
// piece before it ends with its line before, which keeps every construct that spans lines whole
// but a paragraph, list item or quote may be shown as two.
bool mayCutBefore(QStringView line, QStringView previous)
{
    if (isBlankLine(line) || indentation(line) >= 4 || isRuleLike(content(line)))
        return false;
    // Table rows, and the line under a table's header.
    return !line.contains(u'|') && !previous.contains(u'|');
}

// Walks a text line by line and finds its cuts and its link reference definitions.
struct Scanner
{
    qsizetype pieceLength = defaultPieceLength;
    qsizetype longStretch = 2 * defaultPieceLength;
    QList<qsizetype> cuts;
    // Where each line that defines a link reference starts, in order.
    QList<qsizetype> definitions;

    void scan(QStringView all)
    {
        const bool cutting = pieceLength > 0 && all.size() >= 2 * pieceLength;
        Fence fence;
        bool inMath = false;
        bool inComment = false;
        int rawBlock = -1;
        bool afterBlank = false;
        // A definition may start a paragraph: after a blank line, another definition or the
        // start of the text.
        bool mayDefine = true;
        // The group of lines since the last blank line, and the one before that blank line.
        bool groupMayLeaveSpace = false;
        bool previousGroupMayLeaveSpace = false;
        // The list that is not indented, while one runs: its mark, the number its next item gets,
        // and whether what its last item holds so far may leave space below it.
        TopItem list;
        bool inList = false;
        bool itemMayLeaveSpace = false;
        qsizetype pieceStart = 0;
        QStringView previous;
        qsizetype start = 0;
        while (start < all.size()) {
            const qsizetype newline = all.indexOf(u'\n', start);
            const bool complete = newline >= 0;
            const qsizetype end = complete ? newline : all.size();
            const QStringView line = all.mid(start, end - start);
            const bool open = fence.length > 0 || inMath || inComment || rawBlock >= 0;
            const std::optional<TopItem> item = open ? std::nullopt : topItemOf(line);
            const bool sameList = item && inList && item->mark == list.mark;
            // Cut only where the item is numbered as the whole list numbers it.
            const bool nextItem = sameList && item->number == list.number;
            if (cutting && !open && complete) {
                const qsizetype length = start - pieceStart;
                const bool betweenBlocks
                    = afterBlank && !previousGroupMayLeaveSpace && startsPiece(line);
                const bool betweenItems = nextItem && !itemMayLeaveSpace;
                if ((length >= pieceLength && (betweenBlocks || betweenItems))
                    || (length >= longStretch && mayCutBefore(line, previous))) {
                    cuts.append(start);
                    pieceStart = start;
                }
            }
            previous = line;

            if (fence.length > 0) {
                // Code leaves no space below it: its lines do not count for the group.
                if (closesFence(line, fence))
                    fence = {};
                afterBlank = false;
                mayDefine = false;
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
                    const bool defines = !blank && !inMath && mayDefine && isDefinition(line);
                    if (defines)
                        definitions.append(start);
                    mayDefine = blank || defines;
                    if (blank) {
                        if (!afterBlank)
                            previousGroupMayLeaveSpace = groupMayLeaveSpace;
                        groupMayLeaveSpace = false;
                    } else {
                        groupMayLeaveSpace = groupMayLeaveSpace || mayLeaveSpaceBelow(line);
                    }
                    // A list runs until a line that is not indented and is no item of it ends
                    // it: any after a blank line, and one that starts a block of another kind.
                    if (item) {
                        if (!sameList)
                            list = *item;
                        inList = true;
                        if (list.mark == u'.' || list.mark == u')')
                            ++list.number;
                        itemMayLeaveSpace = false;
                    } else if (!blank && indentation(line) == 0
                        && (afterBlank || startsOtherBlock(line))) {
                        inList = false;
                    }
                    if (!blank)
                        itemMayLeaveSpace = itemMayLeaveSpace || mayLeaveSpaceBelow(line);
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
            mayDefine = false;
            groupMayLeaveSpace = true;
            itemMayLeaveSpace = true;
            start = end + 1;
        }
    }

    // A line that is not indented and interrupts a list item's text.
    static bool startsOtherBlock(QStringView line)
    {
        const QChar first = line[0];
        return first == u'#' || first == u'>' || first == u'<' || first == u'`' || first == u'~'
            || first == u'|' || isRuleLike(line) || line.startsWith(QLatin1StringView("$$"));
    }
};

// A link label as references and definitions match it: case-folded, white space collapsed.
QString normalizedLabel(QStringView label) { return label.toString().simplified().toCaseFolded(); }

// The definition that starts at `start`, on one line, without the quote or list markers before
// it; a destination or title on the lines after it joins it.
QString definitionAt(QStringView all, qsizetype start)
{
    const auto lineAt = [&](qsizetype from) {
        const qsizetype newline = all.indexOf(u'\n', from);
        return all.mid(from, (newline < 0 ? all.size() : newline) - from);
    };
    QStringView line = lineAt(start);
    QString out = content(line).toString().trimmed();
    for (int extra = 0; extra < 2; ++extra) {
        const qsizetype next = start + line.size() + 1;
        if (next >= all.size())
            break;
        const QStringView following = lineAt(next);
        const QStringView rest = content(following).trimmed();
        const bool wantsDestination = out.endsWith(u':');
        const bool title
            = !rest.isEmpty() && (rest[0] == u'"' || rest[0] == u'\'' || rest[0] == u'(');
        if (rest.isEmpty() || (!wantsDestination && !title))
            break;
        out += QLatin1Char(' ') + rest.toString();
        start = next;
        line = following;
        if (title)
            break;
    }
    return out;
}

// The label of a definition written as `definitionAt` gives it.
QStringView labelOf(QStringView definition)
{
    return definition.mid(1, definition.indexOf(u']') - 1);
}

// The labels a text may refer to: what stands between each "[" and the next "]" with no other
// bracket between them, as a label may hold no unescaped bracket.
QSet<QString> referencedLabels(QStringView text)
{
    QSet<QString> labels;
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            ++i;
        } else if (c == u'[') {
            open = i;
        } else if (c == u']' && open >= 0) {
            if (i - open <= 1000)
                labels.insert(normalizedLabel(text.mid(open + 1, i - open - 1)));
            open = -1;
        }
    }
    return labels;
}

} // namespace

QList<qsizetype> cutPoints(const QString& text, qsizetype pieceLength, qsizetype longStretch)
{
    Scanner scanner;
    scanner.pieceLength = pieceLength;
    scanner.longStretch = longStretch < 0 ? 2 * pieceLength : longStretch;
    if (pieceLength <= 0 || text.size() < 2 * pieceLength)
        return {};
    scanner.scan(text);
    return scanner.cuts;
}

QList<Piece> pieces(const QString& text, qsizetype pieceLength)
{
    if (pieceLength <= 0 || text.size() < 2 * pieceLength)
        return { Piece { 0, text.size(), {} } };
    Scanner scanner;
    scanner.pieceLength = pieceLength;
    scanner.longStretch = 2 * pieceLength;
    const QStringView all(text);
    scanner.scan(all);
    QList<Piece> out;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= scanner.cuts.size(); ++i) {
        const qsizetype to = i < scanner.cuts.size() ? scanner.cuts[i] : text.size();
        out.append(Piece { from, to, {} });
        from = to;
    }
    if (scanner.definitions.isEmpty() || out.size() < 2)
        return out;

    // The first definition of each label wins, as in the whole text; a line that only looks
    // like one (the parser reads it as text) is left out, or it would show in other pieces.
    QHash<QString, QString> byLabel;
    QHash<QString, qsizetype> order;
    for (qsizetype start : std::as_const(scanner.definitions)) {
        const QString definition = definitionAt(all, start);
        const QString label = normalizedLabel(labelOf(definition));
        if (label.isEmpty() || byLabel.contains(label))
            continue;
        byLabel.insert(label, definition);
        order.insert(label, order.size());
    }
    QHash<QString, bool> valid;
    for (Piece& piece : out) {
        QList<std::pair<qsizetype, QString>> used;
        const QSet<QString> labels = referencedLabels(all.mid(piece.from, piece.to - piece.from));
        for (const QString& label : labels) {
            const auto it = byLabel.constFind(label);
            if (it == byLabel.cend())
                continue;
            auto known = valid.find(label);
            if (known == valid.end()) {
                const auto parsed = VorixMarkdown::parse(*it);
                known = valid.insert(label, parsed && parsed->root.children.empty());
            }
            if (*known)
                used.append({ order.value(label), *it });
        }
        if (used.isEmpty())
            continue;
        std::sort(used.begin(), used.end());
        for (const auto& [index, definition] : used)
            piece.context += definition + QLatin1Char('\n');
        piece.context += QLatin1Char('\n');
    }
    return out;
}

} // namespace MarkdownPieces
