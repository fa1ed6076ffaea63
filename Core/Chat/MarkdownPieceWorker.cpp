#include "MarkdownPieceWorker.h"

#include "Core/Markdown/MarkdownParser.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using MarkdownPieces::Piece;

namespace {

constexpr qsizetype pieceLength = MarkdownPieces::defaultPieceLength;
// The longest text a stand-in reads line by line (`LineReading`), on the GUI thread: a few tens
// of milliseconds at most. Past it, only what reads alike from both ends is carried over.
constexpr qsizetype lineReadingBound = qsizetype(2) << 20;
// A text this long, though still shown as one piece, is cut ahead (see `pieces`).
constexpr qsizetype cutAhead = 3 * pieceLength / 2;
// The most pieces' lengths a reply is cut into: each piece is a row of the transcript, which the
// GUI thread builds and measures whenever the reply's rows are built again, so a reply of a
// hundred megabytes has longer pieces, each still quick to lay out. The length doubles as a
// reply grows (and only then), so that the pieces of a reply that streams on stay where they
// were: a reply has between half this many and this many.
constexpr qsizetype mostPieces = 8192;

qsizetype pieceLengthFor(qsizetype size)
{
    qsizetype length = pieceLength;
    while (size / length > mostPieces)
        length *= 2;
    return length;
}
// The pieces kept, by the characters of their texts: every long reply of the sessions read
// lately, so that rows built again find them made.
constexpr qsizetype keptCharacters = qsizetype(128) << 20;

std::atomic<qsizetype> charactersReadSoFar { 0 };

bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool extends(const QString& text, const QString& before)
{
    return text.size() >= before.size()
        && (text.constData() == before.constData()
            || QStringView(text).left(before.size()) == QStringView(before));
}

// `pieces` with their edges moved to `edges` (one more than the pieces, ascending): a piece whose
// edges met is left out.
QList<Piece> movedPieces(const QList<Piece>& pieces, const std::vector<qsizetype>& edges)
{
    QList<Piece> out;
    out.reserve(pieces.size());
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const qsizetype from = edges[size_t(p)];
        const qsizetype to = edges[size_t(p) + 1];
        if (to <= from)
            continue;
        Piece piece = pieces[p];
        piece.from = from;
        piece.to = to;
        out.append(std::move(piece));
    }
    return out;
}

// A reply's pieces carried over to another text of it that is not the text they were made for
// plus more (a stored copy with its last line break trimmed, with "\r\n" line ends, with a word
// changed), so that it goes on showing them until its own are made. The two texts are read alike
// from the start and from the end, a line end written "\r\n" in one and "\n" in the other
// counting as the same; what lies between the two stretches read alike is the change. A piece's
// edge in either stretch keeps its place in it, an edge inside the change goes to the change's
// end: the piece the change starts in shows it (as it showed it before) and a piece wholly
// inside it is left out. The pieces still join to the whole new text. `alike` tells how many
// characters of `now` were read alike. One pass over what the texts share.
QList<Piece> carried(
    const QString& was, const QList<Piece>& pieces, const QString& now, qsizetype* alike)
{
    *alike = 0;
    if (pieces.isEmpty() || now.isEmpty())
        return {};
    const char16_t* a = reinterpret_cast<const char16_t*>(was.constData());
    const char16_t* b = reinterpret_cast<const char16_t*>(now.constData());
    const qsizetype an = was.size();
    const qsizetype bn = now.size();
    std::vector<qsizetype> edges;
    edges.reserve(size_t(pieces.size()) + 1);
    for (const Piece& piece : pieces)
        edges.push_back(std::clamp<qsizetype>(piece.from, 0, an));
    edges.push_back(an);
    std::vector<qsizetype> moved(edges.size(), -1);

    // From the start.
    qsizetype i = 0;
    qsizetype j = 0;
    size_t next = 0;
    for (;;) {
        const qsizetype run = std::mismatch(a + i, a + an, b + j, b + bn).first - (a + i);
        for (; next < edges.size() && edges[next] <= i + run; ++next)
            moved[next] = j + (edges[next] - i);
        i += run;
        j += run;
        if (i == an || j == bn)
            break;
        if (a[i] == u'\r' && i + 1 < an && a[i + 1] == u'\n' && b[j] == u'\n')
            ++i;
        else if (b[j] == u'\r' && j + 1 < bn && b[j + 1] == u'\n' && a[i] == u'\n')
            ++j;
        else
            break;
    }
    const qsizetype wasHead = i;
    const qsizetype nowHead = j;

    // From the end, no further back than the stretch read from the start.
    qsizetype k = an;
    qsizetype l = bn;
    qsizetype last = qsizetype(edges.size()) - 1;
    for (;;) {
        const qsizetype room = std::min(k - wasHead, l - nowHead);
        const auto back = std::mismatch(std::make_reverse_iterator(a + k),
            std::make_reverse_iterator(a + k - room), std::make_reverse_iterator(b + l));
        const qsizetype run = back.first - std::make_reverse_iterator(a + k);
        for (; last >= 0 && edges[size_t(last)] >= k - run; --last)
            if (edges[size_t(last)] > wasHead || edges[size_t(last)] == an)
                moved[size_t(last)] = l - (k - edges[size_t(last)]);
        k -= run;
        l -= run;
        if (k == wasHead || l == nowHead)
            break;
        if (a[k - 1] == u'\r' && k < an && a[k] == u'\n' && b[l - 1] != u'\r')
            --k;
        else if (b[l - 1] == u'\r' && l < bn && b[l] == u'\n' && a[k - 1] != u'\r')
            --l;
        else
            break;
    }
    // Inside the change.
    for (size_t e = 0; e < edges.size(); ++e)
        if (edges[e] > wasHead && edges[e] < k)
            moved[e] = l;
    moved.front() = 0;
    moved.back() = bn;
    *alike = nowHead + (bn - l);

    return movedPieces(pieces, moved);
}

// The lines of a text as alike lines are known by: where each starts, and a hash of it without
// the spaces, tabs and carriage return it ends with (0 for a line of nothing else, which says
// nothing of where it stands).
struct TextLines
{
    std::vector<qsizetype> starts;
    std::vector<size_t> hashes;
};

TextLines linesOf(QStringView text)
{
    TextLines lines;
    lines.starts.reserve(size_t(text.size() / 40) + 1);
    lines.hashes.reserve(size_t(text.size() / 40) + 1);
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        qsizetype last = end;
        while (last > start
            && (text[last - 1] == u' ' || text[last - 1] == u'\t' || text[last - 1] == u'\r'))
            --last;
        lines.starts.push_back(start);
        lines.hashes.push_back(last > start ? qHash(text.mid(start, last - start)) | 1 : 0);
        start = end + 1;
    }
    return lines;
}

// `carried`, for texts that differ in many places (trailing spaces added to every line, line ends
// changed, words changed, lines added or removed throughout): the texts are read line by line,
// each line of `was` matched to the first line of `now` after the last match that reads alike
// (ignoring the spaces and carriage return it ends with), not further on than a few thousand
// lines. An edge at a matched line goes to its match; an edge at a line that matched none goes
// to the next match, so that the piece before it shows the lines that changed. `alike` tells how
// many characters of `now` are in matched lines. `now` is read once for every text it is
// compared with; a text most of whose lines it does not hold is left after a few of them.
class LineReading
{
public:
    explicit LineReading(const QString& now)
        : m_now(now)
        , m_lines(linesOf(now))
    {
        m_at.reserve(qsizetype(m_lines.hashes.size()));
        for (size_t k = 0; k < m_lines.hashes.size(); ++k)
            if (m_lines.hashes[k] != 0)
                m_at[m_lines.hashes[k]].push_back(int(k));
    }

    QList<Piece> carried(const QString& was, const QList<Piece>& pieces, qsizetype* alike) const
    {
        *alike = 0;
        if (pieces.isEmpty() || m_now.isEmpty() || !mostLinesHeld(was))
            return {};
        const TextLines before = linesOf(was);
        // For each line of `was`, the line of `now` it matched, or -1.
        std::vector<int> match(before.hashes.size(), -1);
        // First the lines that stand once in each text, in the longest run that keeps their
        // order (a reply repeats lines, but rarely a heading or a sentence): they hold the
        // rest in place.
        QHash<size_t, int> seen;
        seen.reserve(qsizetype(before.hashes.size()));
        for (const size_t hash : before.hashes)
            if (hash != 0)
                ++seen[hash];
        std::vector<std::pair<int, int>> unique; // (line of `was`, line of `now`)
        for (size_t i = 0; i < before.hashes.size(); ++i) {
            if (before.hashes[i] == 0 || seen.value(before.hashes[i]) != 1)
                continue;
            const auto found = m_at.constFind(before.hashes[i]);
            if (found != m_at.cend() && found->size() == 1)
                unique.emplace_back(int(i), found->front());
        }
        std::vector<int> tails; // the index in `unique` ending the longest run of each length
        std::vector<int> previous(unique.size(), -1);
        for (int u = 0; u < int(unique.size()); ++u) {
            const auto place = std::lower_bound(tails.begin(), tails.end(), unique[u].second,
                [&](int t, int k) { return unique[size_t(t)].second < k; });
            if (place != tails.begin())
                previous[size_t(u)] = *(place - 1);
            if (place == tails.end())
                tails.push_back(u);
            else
                *place = u;
        }
        std::vector<std::pair<int, int>> anchors;
        for (int u = tails.empty() ? -1 : tails.back(); u >= 0; u = previous[size_t(u)])
            anchors.push_back(unique[size_t(u)]);
        std::reverse(anchors.begin(), anchors.end());
        anchors.emplace_back(int(before.hashes.size()), int(m_lines.hashes.size()));
        // Then the lines between two anchors, each to the first line of `now` between them
        // that reads alike; a line found far on where one of the next few is found near was
        // changed or taken out (a repeated line is found again further on).
        constexpr int near = 16;
        int next = 0;
        size_t i = 0;
        for (const auto& [anchorLine, anchorMatch] : anchors) {
            const auto nearest = [&](size_t line) {
                if (before.hashes[line] == 0)
                    return -1;
                const auto found = m_at.constFind(before.hashes[line]);
                if (found == m_at.cend())
                    return -1;
                const auto k = std::lower_bound(found->begin(), found->end(), next);
                return k == found->end() || *k >= anchorMatch ? -1 : *k;
            };
            for (; i < size_t(anchorLine); ++i) {
                const int k = nearest(i);
                if (k < 0)
                    continue;
                bool resumes = false;
                for (size_t d = 1;
                     k - next > near && d <= 4 && i + d < size_t(anchorLine) && !resumes; ++d) {
                    const int later = nearest(i + d);
                    resumes = later >= 0 && later - next <= near;
                }
                if (resumes)
                    continue;
                match[i] = k;
                next = k + 1;
            }
            if (i < before.hashes.size()) {
                match[i] = anchorMatch;
                next = anchorMatch + 1;
                ++i;
            }
        }
        for (const int k : match)
            if (k >= 0)
                *alike += lineEnd(size_t(k)) - m_lines.starts[size_t(k)];
        // Each edge of `was` to a line start of `now`, going forward only.
        size_t line = 0;
        qsizetype reached = 0;
        const auto mapped = [&](qsizetype edge) {
            while (line + 1 < before.starts.size() && before.starts[line + 1] <= edge)
                ++line;
            size_t l = line;
            while (l < match.size() && match[l] < 0)
                ++l;
            reached = std::max(
                reached, l < match.size() ? m_lines.starts[size_t(match[l])] : m_now.size());
            return reached;
        };
        std::vector<qsizetype> edges(size_t(pieces.size()) + 1, 0);
        for (qsizetype p = 1; p < pieces.size(); ++p)
            edges[size_t(p)] = mapped(std::clamp<qsizetype>(pieces[p].from, 0, was.size()));
        edges.back() = m_now.size();
        return movedPieces(pieces, edges);
    }

private:
    qsizetype lineEnd(size_t k) const
    {
        return k + 1 < m_lines.starts.size() ? m_lines.starts[k + 1] : m_now.size();
    }

    // Whether most of a few lines spread through `was` are lines of `now`.
    bool mostLinesHeld(const QString& was) const
    {
        constexpr int samples = 16;
        int held = 0;
        int asked = 0;
        for (int n = 0; n < samples; ++n) {
            const qsizetype at = was.size() * n / samples;
            const qsizetype start = at == 0 ? 0 : was.lastIndexOf(u'\n', at - 1) + 1;
            qsizetype end = was.indexOf(u'\n', start);
            if (end < 0)
                end = was.size();
            while (end > start
                && (was[end - 1] == u' ' || was[end - 1] == u'\t' || was[end - 1] == u'\r'))
                --end;
            if (end == start)
                continue;
            ++asked;
            held += m_at.contains(qHash(QStringView(was).mid(start, end - start)) | 1) ? 1 : 0;
        }
        return asked == 0 || 2 * held >= asked;
    }

    const QString& m_now;
    TextLines m_lines;
    // Where each hash stands in `now`, in order.
    QHash<size_t, std::vector<int>> m_at;
};

} // namespace

struct MarkdownPieceWorker::Private
{
    struct Made
    {
        QString text;
        QList<Piece> pieces;
        quint64 used = 0;
        // Whether the text was cut into pieces: long, or short and dear to lay out (its
        // emoji, its many lines).
        bool cut() const { return pieces.size() > 1 || text.size() >= 2 * pieceLength; }
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    QHash<QString, Made> made;
    qsizetype madeCharacters = 0;
    // What a reply whose text is neither one made nor one made plus more shows until its pieces
    // are made (see `standIn`), kept for its text so that the rows built again meanwhile find it.
    QHash<QString, Made> standIns;
    // Texts to cut, the one asked for last at the end; one for each key.
    std::vector<std::pair<QString, QString>> queue;
    bool running = false;
    QString runningKey;
    QString runningText;
    quint64 clock = 0;
    bool stop = false;
    // The cut under way, stopped with the worker.
    VorixMarkdown::ParseControl control;
    std::thread thread;

    // Keeps the pieces made for the text of `key` (under the lock). What it lets go of (the
    // stand-in, the replies read longest ago) goes into `dropped`, to be freed outside the lock.
    void keep(const QString& key, const QString& text, QList<Piece>& pieces,
        std::vector<Made>& dropped)
    {
        Made& kept = made[key];
        madeCharacters += text.size() - kept.text.size();
        kept.text = text;
        std::swap(kept.pieces, pieces);
        kept.used = ++clock;
        if (const auto shown = standIns.find(key);
            shown != standIns.end() && sameText(shown->text, text)) {
            dropped.push_back(std::move(*shown));
            standIns.erase(shown);
        }
        // The replies read longest ago go first.
        while (madeCharacters > keptCharacters && made.size() > 1) {
            auto oldest = made.end();
            for (auto it = made.begin(); it != made.end(); ++it)
                if (it.key() != key && (oldest == made.end() || it->used < oldest->used))
                    oldest = it;
            madeCharacters -= oldest->text.size();
            dropped.push_back(std::move(*oldest));
            made.erase(oldest);
        }
    }
};

MarkdownPieceWorker& MarkdownPieceWorker::shared()
{
    // Goes with the application, whose end stops the cut under way.
    static QPointer<MarkdownPieceWorker> worker;
    if (!worker) {
        worker = new MarkdownPieceWorker;
        worker->setParent(QCoreApplication::instance());
    }
    return *worker;
}

MarkdownPieceWorker::MarkdownPieceWorker()
    : d(std::make_unique<Private>())
{
    d->control.read = &charactersReadSoFar;
    d->thread = std::thread([this] { run(); });
}

MarkdownPieceWorker::~MarkdownPieceWorker()
{
    {
        const std::lock_guard lock(d->mutex);
        d->stop = true;
        d->control.stop = true;
    }
    d->wake.notify_all();
    d->thread.join();
}

qsizetype MarkdownPieceWorker::charactersRead() { return charactersReadSoFar.load(); }

QString MarkdownPieceWorker::key(const QString& messageID, qint64 segmentIndex)
{
    return messageID + QChar(0x1F) + QString::number(segmentIndex);
}

QString MarkdownPieceWorker::messageOf(const QString& key)
{
    return key.left(key.lastIndexOf(QChar(0x1F)));
}

void MarkdownPieceWorker::ask(const QString& key, const QString& text)
{
    const bool running = d->running && d->runningKey == key && sameText(d->runningText, text);
    const auto queued = std::find_if(
        d->queue.begin(), d->queue.end(), [&key](const auto& entry) { return entry.first == key; });
    // Asked for again, a text is cut sooner; another text of the same reply takes the place of
    // the one waiting.
    if (queued != d->queue.end())
        d->queue.erase(queued);
    if (!running) {
        d->queue.push_back({ key, text });
        d->wake.notify_one();
    }
}

QList<Piece> MarkdownPieceWorker::pieces(const QString& key, const QString& text, bool* made)
{
    if (made)
        *made = false;
    std::unique_lock lock(d->mutex);
    auto known = d->made.find(key);
    const bool inPieces = MarkdownPieces::cutIntoPieces(text, pieceLength);
    if (inPieces && (known == d->made.end() || !sameText(known->text, text))) {
        // The same text made under another key (the stored copy of a reply that was streamed,
        // which gets another message identifier): its pieces are this text's, so the reply goes
        // on showing them instead of falling back to plain text until it is cut again. A copy
        // that holds more than was streamed shows them too, as a reply streaming on does.
        auto found = d->made.end();
        for (auto other = d->made.begin(); other != d->made.end(); ++other) {
            if (other.key() == key || !other->cut() || !extends(text, other->text))
                continue;
            if (found == d->made.end() || other->text.size() > found->text.size())
                found = other;
            if (found->text.size() == text.size())
                break;
        }
        if (found != d->made.end()
            && (known == d->made.end() || found->text.size() > known->text.size()
                || !extends(text, known->text))) {
            Private::Made copy { found->text, found->pieces, ++d->clock };
            d->madeCharacters
                += copy.text.size() - (known != d->made.end() ? known->text.size() : qsizetype(0));
            known = d->made.insert(key, std::move(copy));
        }
    }
    const bool cut = known != d->made.end() && sameText(known->text, text);
    if (cut)
        known->used = ++d->clock;
    if (!inPieces) {
        // A reply about to be long is cut ahead: once it is, it shows the pieces of its text
        // before, not plain text.
        if (MarkdownPieces::costEstimate(text, pieceLength) >= cutAhead && !cut)
            ask(key, text);
        if (made)
            *made = true;
        return { Piece { 0, text.size(), {}, false } };
    }
    if (cut) {
        if (made)
            *made = true;
        return known->pieces;
    }
    // A short text dear to lay out (its emoji, its many lines) is cut here and now: parsing a
    // text shorter than two pieces takes a millisecond or two, and shown whole, or as written
    // until the worker came to it, it would cost the window what its pieces spare.
    if (text.size() < 2 * pieceLength) {
        lock.unlock();
        QList<Piece> pieces = MarkdownPieces::pieces(text, pieceLength);
        const QList<Piece> shown = pieces;
        std::vector<Private::Made> dropped;
        lock.lock();
        d->keep(key, text, pieces, dropped);
        lock.unlock();
        if (made)
            *made = true;
        return shown;
    }
    ask(key, text);
    // A reply that streams on shows the pieces of its text before, the last one reaching to
    // the end (showing what it showed), until its own come.
    if (known != d->made.end() && extends(text, known->text)) {
        known->used = ++d->clock;
        QList<Piece> grown = known->pieces;
        grown.last().to = text.size();
        return grown;
    }
    if (const auto kept = d->standIns.constFind(key);
        kept != d->standIns.cend() && sameText(kept->text, text))
        return kept->pieces;
    QList<Piece> shown = standIn(key, text);
    d->standIns.insert(key, Private::Made { text, shown, 0 });
    return shown;
}

QList<Piece> MarkdownPieceWorker::standIn(const QString& key, const QString& text)
{
    // A reply shown parsed never falls back to its text as written while it is cut again: its
    // pieces, or those of the text it was stored from (another key), are carried over to the
    // text as it is now when most of it reads as that text.
    QList<Piece> best;
    qsizetype bestAlike = 0;
    const auto consider = [&](const QString& otherKey, QList<Piece> moved, qsizetype alike) {
        if (alike > bestAlike && !moved.isEmpty()
            && (otherKey == key || 2 * alike >= text.size())) {
            bestAlike = alike;
            best = std::move(moved);
        }
    };
    for (auto other = d->made.cbegin(); other != d->made.cend(); ++other) {
        if (!other->cut() || other->pieces.isEmpty())
            continue;
        qsizetype alike = 0;
        QList<Piece> moved = carried(other->text, other->pieces, text, &alike);
        consider(other.key(), std::move(moved), alike);
    }
    // Read from both ends, the text and what was made differ in too many places: read line by
    // line, the reply's own pieces (or those of a text of the same length give or take a
    // quarter, most of whose lines read alike) are carried over all the same.
    if (2 * bestAlike < text.size() && text.size() <= lineReadingBound) {
        std::optional<LineReading> reading;
        for (auto other = d->made.cbegin(); other != d->made.cend(); ++other) {
            if (!other->cut() || other->pieces.isEmpty()
                || (other.key() != key
                    && (4 * other->text.size() < 3 * text.size()
                        || 4 * text.size() < 3 * other->text.size())))
                continue;
            if (!reading)
                reading.emplace(text);
            qsizetype alike = 0;
            QList<Piece> moved = reading->carried(other->text, other->pieces, &alike);
            consider(other.key(), std::move(moved), alike);
        }
    }
    if (!best.isEmpty())
        return best;
    // Small: the plain text a viewport shows costs a few of them to lay out, and a text of many
    // short lines costs a block each. Longer in a text of a hundred megabytes, whose rows are
    // no more than its pieces'.
    return MarkdownPieces::lines(text, std::max(pieceLength / 3, text.size() / (2 * mostPieces)));
}

bool MarkdownPieceWorker::waitUntilIdle(int milliseconds)
{
    std::unique_lock lock(d->mutex);
    return d->idle.wait_for(lock, std::chrono::milliseconds(milliseconds),
        [this] { return d->queue.empty() && !d->running; });
}

void MarkdownPieceWorker::forget()
{
    QHash<QString, Private::Made> made;
    {
        const std::lock_guard lock(d->mutex);
        std::swap(made, d->made);
        d->standIns.clear();
        d->madeCharacters = 0;
    }
}

void MarkdownPieceWorker::run()
{
    std::unique_lock lock(d->mutex);
    for (;;) {
        d->wake.wait(lock, [this] { return d->stop || !d->queue.empty(); });
        if (d->stop)
            return;
        auto [key, text] = std::move(d->queue.back());
        d->queue.pop_back();
        d->running = true;
        d->runningKey = key;
        d->runningText = text;
        QList<Piece> before;
        if (const auto shown = d->standIns.constFind(key);
            shown != d->standIns.cend() && sameText(shown->text, text))
            before = shown->pieces;
        else if (const auto known = d->made.find(key); known != d->made.end())
            before = known->pieces;
        lock.unlock();

        QList<Piece> pieces
            = MarkdownPieces::pieces(text, pieceLengthFor(text.size()), &d->control);
        // A piece that came out as it was keeps the bytes it had, which the row built from it
        // compares at once as its own.
        for (qsizetype i = 0; i < std::min(pieces.size(), before.size()); ++i) {
            Piece& piece = pieces[i];
            const Piece& old = before[i];
            if (piece.from == old.from && piece.to == old.to && piece.packed == old.packed)
                piece.packed = old.packed;
        }
        before.clear();

        std::vector<Private::Made> dropped;
        lock.lock();
        // Stopped: what the cut made is not the text's pieces.
        if (d->stop)
            return;
        d->keep(key, text, pieces, dropped);
        d->running = false;
        d->runningKey.clear();
        d->runningText.clear();
        d->idle.notify_all();
        // A text cut ahead is still shown as one piece: its rows do not change.
        if (MarkdownPieces::cutIntoPieces(text, pieceLength))
            QMetaObject::invokeMethod(
                this, [this, key = key] { Q_EMIT cut(key); }, Qt::QueuedConnection);
        lock.unlock();
        dropped.clear();
        pieces.clear();
        text.clear();
        lock.lock();
    }
}
