#include "MarkdownPieces.h"

#include "Core/Markdown/MarkdownOutline.h"
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MarkdownSource.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace MarkdownPieces {

namespace {

// A link label as references and definitions match it: case-folded, white space collapsed.
QString normalizedLabel(QStringView label) { return label.toString().simplified().toCaseFolded(); }

QStringView lineContent(QStringView line) { return line.mid(VorixMarkdown::contentStart(line)); }

// The definition that starts at `start`, on one line, without the quote or list markers before
// it; a destination or title on the lines after it joins it.
QString definitionAt(QStringView all, qsizetype start)
{
    const auto lineAt = [&](qsizetype from) {
        const qsizetype newline = all.indexOf(u'\n', from);
        return all.mid(from, (newline < 0 ? all.size() : newline) - from);
    };
    QStringView line = lineAt(start);
    QString out = lineContent(line).toString().trimmed();
    for (int extra = 0; extra < 2; ++extra) {
        const qsizetype next = start + line.size() + 1;
        if (next >= all.size())
            break;
        const QStringView following = lineAt(next);
        const QStringView rest = lineContent(following).trimmed();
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
    for (qsizetype i = 0; i < text.size();) {
        // Brackets and the backslash are 0x5B-0x5D: groups of four without 0x58-0x5F are skipped.
        i = VorixMarkdown::skipToMaybe(text, 0xFFF8, 0x0058, i);
        for (const qsizetype group = std::min(i + 4, text.size()); i < group; ++i) {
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
    }
    return labels;
}

struct Definition
{
    qsizetype position = 0;
    QString text;
    bool operator==(const Definition&) const = default;
};

// The text from a position on as the transcript parses it: each comment taken out.
struct Stripped
{
    QStringView text;
    QString storage; // the text, where comments were taken out
    // Where each stretch kept starts, in `text` and in the whole text.
    QList<std::pair<qsizetype, qsizetype>> stretches;

    qsizetype original(qsizetype at) const
    {
        auto it = std::upper_bound(stretches.begin(), stretches.end(), at,
            [](qsizetype position, const auto& stretch) { return position < stretch.first; });
        --it;
        return it->second + (at - it->first);
    }
    // A line's start, with what comes before the line in the whole: past the line break before
    // it, so a comment at the start of a line stays with it.
    qsizetype lineStart(qsizetype at) const { return at == 0 ? original(0) : original(at - 1) + 1; }
};

// One text's cuts, kept so that the text grown is examined only from its last cut: its pieces
// before that cut are settled, with the definitions they hold and the labels they use.
class Cutter
{
public:
    explicit Cutter(qsizetype pieceLength)
        : m_pieceLength(pieceLength)
    {
    }

    qsizetype pieceLength() const { return m_pieceLength; }

    // Whether `text` is the text this cutter examined, or that text grown.
    bool extends(const QString& text) const
    {
        if (text.size() < m_text.size())
            return false;
        return text.constData() == m_text.constData()
            || QStringView(text).left(m_text.size()) == QStringView(m_text);
    }

    void update(const QString& text)
    {
        if (text.size() == m_text.size() && m_examined)
            return;
        m_text = text;
        m_examined = true;
        findComments();
        examineTail();
        buildPieces();
    }

    const QList<qsizetype>& cuts() const { return m_cuts; }
    const QList<Piece>& pieces() const { return m_pieces; }

private:
    struct Settled
    {
        QList<std::pair<QString, Definition>> definitions;
        QSet<QString> labels;
        QString context;
    };

    // Comments as the transcript takes them out: each "<!--" up to the first "-->" after it. One
    // that a new "-->" closes takes out text that cuts were made in: those after it go, and those
    // that its line (and the line after theirs, for a table under a table) decided, as the break
    // ending that line may be taken out with it.
    void findComments()
    {
        for (;;) {
            if (m_openComment < 0) {
                const qsizetype open = VorixMarkdown::indexOfAscii(
                    m_text, QLatin1StringView("<!--"), std::max(m_commentsEnd, m_commentScan - 3));
                if (open < 0) {
                    m_commentScan = m_text.size();
                    return;
                }
                m_openComment = open;
                m_commentScan = open + 4;
            }
            const qsizetype close = VorixMarkdown::indexOfAscii(
                m_text, QLatin1StringView("-->"), std::max(m_openComment + 4, m_commentScan - 2));
            if (close < 0) {
                m_commentScan = m_text.size();
                return;
            }
            m_comments.append({ m_openComment, close + 3 });
            // The cuts after the opener, and those at the start of its line or of the line
            // before: a cut with fewer than two line breaks between it and the opener.
            dropCutsAfter(m_openComment);
            while (!m_cuts.isEmpty() && !twoBreaksBetween(m_cuts.last(), m_openComment))
                dropCutsAfter(m_cuts.last());
            m_commentsEnd = m_commentScan = close + 3;
            m_openComment = -1;
        }
    }

    // Whether two line breaks ("\n", "\r" or "\r\n" each) lie between the cut `from` and the
    // comment opener `to`. How far the text after the last cut asked about was read is kept (the
    // text before a comment's end never changes), so that many comments after one cut, however
    // long its lines, read that text once, not once each.
    bool twoBreaksBetween(qsizetype from, qsizetype to)
    {
        if (m_breaks.cut != from)
            m_breaks = { from, from, 0, -1 };
        for (qsizetype& i = m_breaks.read; m_breaks.second < 0 && i < to; ++i) {
            const QChar c = m_text[i];
            if (c != u'\n' && c != u'\r')
                continue;
            if (++m_breaks.found == 2)
                m_breaks.second = i;
            else if (c == u'\r' && i + 1 < to && m_text[i + 1] == u'\n')
                ++i;
        }
        return m_breaks.second >= 0 && m_breaks.second < to;
    }

    void dropCutsAfter(qsizetype position)
    {
        qsizetype kept = 0;
        while (kept < m_cuts.size() && m_cuts[kept] < position)
            ++kept;
        if (kept == m_cuts.size())
            return;
        m_cuts.resize(kept);
        m_containers.resize(kept);
        m_cutLists.resize(kept);
        m_settled.resize(kept);
        // Every piece kept is marked again below; a piece marked before and dropped now (by an
        // earlier drop of the same comment) must not stay marked.
        m_stale.clear();
        m_definitions.clear();
        m_referencedBy.clear();
        for (qsizetype i = 0; i < m_settled.size(); ++i)
            addSettled(i, nullptr);
        m_lastTail.clear();
    }

    Stripped stripped(qsizetype from) const
    {
        Stripped out;
        qsizetype at = from;
        for (const auto& [start, end] : m_comments) {
            if (end <= at)
                continue;
            out.stretches.append({ out.storage.size(), at });
            out.storage += QStringView(m_text).mid(at, start - at);
            at = end;
        }
        out.stretches.append({ out.storage.size(), at });
        if (out.stretches.size() == 1) {
            // Most texts have no comment: they are read where they are.
            out.text = QStringView(m_text).mid(at);
            return out;
        }
        out.storage += QStringView(m_text).mid(at);
        out.text = out.storage;
        return out;
    }

    void examineTail()
    {
        m_tailDefinitions.clear();
        m_tailLabels.clear();
        if (m_text.size() < 2 * m_pieceLength)
            return;
        const qsizetype base = m_cuts.isEmpty() ? 0 : m_cuts.last();
        const Stripped tail = stripped(base);
        // The last piece is read as the transcript reads it: after the list items it starts
        // inside, reopened.
        const QString containers = m_containers.isEmpty() ? QString() : m_containers.last();
        const QString window = containers.isEmpty() ? QString() : containers + tail.text.toString();
        const QStringView text = containers.isEmpty() ? tail.text : QStringView(window);
        const int skip = int(containers.count(u'\n'));
        const VorixMarkdown::Outline outline = VorixMarkdown::outline(text, skip);
        const QList<qsizetype>& lines = outline.lines;
        const auto position
            = [&](int line) { return tail.lineStart(lines[line] - containers.size()); };
        // A list cut between its items as a tight one turned loose: it is cut again, whole.
        const qsizetype list = m_cutLists.isEmpty() ? -1 : m_cutLists.last().first;
        const bool looseList = !m_cutLists.isEmpty() && m_cutLists.last().second;
        if (list >= 0 && (outline.leadingInnerLoose || (outline.leadingTopLoose && !looseList))) {
            dropCutsAfter(list);
            examineTail();
            return;
        }
        qsizetype from = base;
        int fromLine = skip;
        qsizetype definition = 0;
        QSet<QString> changed;
        const auto definitionOn = [&](qsizetype index) {
            const int line = outline.definitionLines[index];
            const QString found = definitionAt(text, lines[line]);
            return std::pair { normalizedLabel(labelOf(found)),
                Definition { position(line), found } };
        };
        for (const VorixMarkdown::BlockStart& start : outline.starts) {
            // A line is cut before only once the line after it is complete too: a line still
            // being written may change its own block and the one before it (an empty list item
            // it goes on from, a table's header row).
            if (start.line + 2 >= lines.size())
                break;
            const qsizetype at = position(start.line);
            if (at - from < m_pieceLength)
                continue;
            Settled piece;
            for (; definition < outline.definitionLines.size()
                 && outline.definitionLines[definition] < start.line;
                 ++definition)
                piece.definitions.append(definitionOn(definition));
            piece.labels
                = referencedLabels(text.mid(lines[fromLine], lines[start.line] - lines[fromLine]));
            m_settled.append(std::move(piece));
            addSettled(m_settled.size() - 1, &changed);
            m_cuts.append(at);
            m_containers.append(start.containers);
            // The list holding an item cut: where it starts, before this part if it goes on from
            // the part before.
            m_cutLists.append({ start.listLine < 0        ? -1
                    : start.listLine <= skip && list >= 0 ? list
                                                          : position(start.listLine),
                start.looseList });
            from = at;
            fromLine = start.line;
        }
        for (; definition < outline.definitionLines.size(); ++definition) {
            const auto [label, found] = definitionOn(definition);
            if (!label.isEmpty() && !m_definitions.contains(label)
                && !m_tailDefinitions.contains(label) && isDefinition(found.text))
                m_tailDefinitions.insert(label, found);
        }
        m_tailLabels = referencedLabels(text.mid(lines[fromLine]));

        // Pieces whose definitions changed are read with new ones.
        for (auto it = m_tailDefinitions.cbegin(); it != m_tailDefinitions.cend(); ++it)
            if (m_lastTail.value(it.key()) != it.value())
                changed.insert(it.key());
        for (auto it = m_lastTail.cbegin(); it != m_lastTail.cend(); ++it)
            if (!m_tailDefinitions.contains(it.key()))
                changed.insert(it.key());
        m_lastTail = m_tailDefinitions;
        for (const QString& label : std::as_const(changed))
            for (const qsizetype piece : m_referencedBy.value(label))
                m_stale.insert(piece);
        for (const qsizetype piece : std::as_const(m_stale))
            m_settled[piece].context = contextOf(m_settled[piece].labels);
        m_stale.clear();
    }

    // Takes in the definitions and labels of a settled piece. The first definition of each label
    // wins, as in the whole text; a line that only looks like one (the parser reads it as text)
    // is left out, or it would show in other pieces.
    void addSettled(qsizetype index, QSet<QString>* changed)
    {
        Settled& piece = m_settled[index];
        for (const auto& [label, definition] : std::as_const(piece.definitions)) {
            if (label.isEmpty() || m_definitions.contains(label) || !isDefinition(definition.text))
                continue;
            m_definitions.insert(label, definition);
            if (changed)
                changed->insert(label);
        }
        for (const QString& label : std::as_const(piece.labels))
            m_referencedBy[label].append(index);
        m_stale.insert(index);
    }

    bool isDefinition(const QString& text)
    {
        auto known = m_valid.constFind(text);
        if (known == m_valid.cend()) {
            const auto parsed = VorixMarkdown::parse(text);
            known = m_valid.insert(text, parsed && parsed->root.children.empty());
        }
        return *known;
    }

    QString contextOf(const QSet<QString>& labels) const
    {
        QList<const Definition*> used;
        for (const QString& label : labels) {
            auto it = m_definitions.constFind(label);
            if (it != m_definitions.cend()) {
                used.append(&*it);
                continue;
            }
            auto tail = m_tailDefinitions.constFind(label);
            if (tail != m_tailDefinitions.cend())
                used.append(&*tail);
        }
        if (used.isEmpty())
            return {};
        std::sort(used.begin(), used.end(),
            [](const Definition* a, const Definition* b) { return a->position < b->position; });
        QString context;
        for (const Definition* definition : std::as_const(used))
            context += definition->text + QLatin1Char('\n');
        return context + QLatin1Char('\n');
    }

    void buildPieces()
    {
        m_pieces.clear();
        m_pieces.reserve(m_cuts.size() + 1);
        if (m_cuts.isEmpty()) {
            m_pieces.append(Piece { 0, m_text.size(), {} });
            return;
        }
        qsizetype from = 0;
        for (qsizetype i = 0; i <= m_cuts.size(); ++i) {
            const qsizetype to = i < m_cuts.size() ? m_cuts[i] : m_text.size();
            QString context = i < m_settled.size() ? m_settled[i].context : contextOf(m_tailLabels);
            if (i > 0)
                context += m_containers[i - 1];
            m_pieces.append(Piece { from, to, context });
            from = to;
        }
    }

    const qsizetype m_pieceLength;
    QString m_text;
    bool m_examined = false;
    QList<qsizetype> m_cuts;
    // For each cut: the list items the piece after it starts inside, opened again; and for a cut
    // between items, where the list at the top level that holds them starts (else -1) and
    // whether it was loose.
    QList<QString> m_containers;
    QList<std::pair<qsizetype, bool>> m_cutLists;
    QList<Settled> m_settled;
    // The first valid definition of each label in the settled pieces, and which settled pieces
    // refer to each label.
    QHash<QString, Definition> m_definitions;
    QHash<QString, QList<qsizetype>> m_referencedBy;
    // The last piece's own: definitions of labels the settled pieces do not define, and labels.
    QHash<QString, Definition> m_tailDefinitions;
    QHash<QString, Definition> m_lastTail;
    QSet<QString> m_tailLabels;
    QHash<QString, bool> m_valid;
    // How far the text after a cut was read for line breaks (see twoBreaksBetween).
    struct BreakScan
    {
        qsizetype cut = -1;
        qsizetype read = 0;
        int found = 0;
        qsizetype second = -1; // where the second break starts, once read
    } m_breaks;
    // Settled pieces whose context is to be made again once the last piece's are known.
    QSet<qsizetype> m_stale;
    // Comments: those closed, one still open, and how far the text was searched.
    QList<std::pair<qsizetype, qsizetype>> m_comments;
    qsizetype m_openComment = -1;
    qsizetype m_commentsEnd = 0;
    qsizetype m_commentScan = 0;
    QList<Piece> m_pieces;
};

// The cutters of the texts cut last: the transcript cuts every long text of a session again on
// each change, and a streamed reply again on each delta.
constexpr std::size_t cuttersKept = 8;

template <typename F> auto withCutter(const QString& text, qsizetype pieceLength, F&& use)
{
    static std::mutex mutex;
    static std::vector<std::unique_ptr<Cutter>> cutters;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find_if(cutters.begin(), cutters.end(), [&](const auto& cutter) {
        return cutter->pieceLength() == pieceLength && cutter->extends(text);
    });
    std::unique_ptr<Cutter> cutter;
    if (it != cutters.end()) {
        cutter = std::move(*it);
        cutters.erase(it);
    } else {
        cutter = std::make_unique<Cutter>(pieceLength);
        if (cutters.size() >= cuttersKept)
            cutters.pop_back();
    }
    cutter->update(text);
    auto result = use(*cutter);
    cutters.insert(cutters.begin(), std::move(cutter));
    return result;
}

} // namespace

QList<qsizetype> cutPoints(const QString& text, qsizetype pieceLength)
{
    if (pieceLength <= 0 || text.size() < 2 * pieceLength)
        return {};
    return withCutter(text, pieceLength, [](const Cutter& cutter) { return cutter.cuts(); });
}

QList<qsizetype> cutPointsOfWhole(const QString& text, qsizetype pieceLength)
{
    if (pieceLength <= 0 || text.size() < 2 * pieceLength)
        return {};
    Cutter cutter(pieceLength);
    cutter.update(text);
    return cutter.cuts();
}

QList<Piece> pieces(const QString& text, qsizetype pieceLength)
{
    if (pieceLength <= 0 || text.size() < 2 * pieceLength)
        return { Piece { 0, text.size(), {} } };
    return withCutter(text, pieceLength, [](const Cutter& cutter) { return cutter.pieces(); });
}

} // namespace MarkdownPieces
