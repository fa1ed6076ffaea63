#include "GraphemeCut.h"

#include <QTextBoundaryFinder>

#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace GraphemeCut {

namespace {

// How much text around a cut is read. A grapheme longer than this (hundreds of stacked marks)
// may be cut inside; no script writes one.
constexpr qsizetype lookBehind = 256;
constexpr qsizetype lookAhead = 256;

// A regional indicator (half a flag) starting at `i`: U+1F1E6 to U+1F1FF.
bool regionalIndicatorAt(QStringView text, qsizetype i)
{
    return i >= 0 && i + 1 < text.size() && text[i].unicode() == 0xD83C
        && text[i + 1].unicode() >= 0xDDE6 && text[i + 1].unicode() <= 0xDDFF;
}

struct BreakIteratorClose
{
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// ICU's grapheme iterator for this thread, on `window`; none if ICU cannot make one.
UBreakIterator* icuGraphemes(QStringView window)
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorClose> iterator;
    UErrorCode error = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &error));
        if (U_FAILURE(error)) {
            iterator.reset();
            return nullptr;
        }
    }
    error = U_ZERO_ERROR;
    ubrk_setText(iterator.get(), reinterpret_cast<const UChar*>(window.utf16()),
        int32_t(window.size()), &error);
    return U_FAILURE(error) ? nullptr : iterator.get();
}

} // namespace

// A boundary counts when both Qt and ICU see one there. Each is wrong somewhere: Qt 6.4, in a run
// of an Indic script, puts a boundary between every two code units of what follows in the run (a
// flag or an emoji after Hindi words falls apart, even a surrogate pair); ICU's rules of some
// versions part an Indic consonant from the halant before it. Neither errs where the other does.
//
// The window read starts a few hundred characters back, at `floor` at most. Unless it starts at
// `floor`, it may start inside a grapheme: the first boundary in it is not trusted, and a window
// starting inside a row of regional indicators starts an even number of them after the row's
// start (they pair from there).
qsizetype before(QStringView text, qsizetype at, qsizetype floor)
{
    floor = std::max<qsizetype>(0, floor);
    if (at <= floor || at >= text.size())
        return at;
    qsizetype start = std::max(floor, at - lookBehind);
    if (start > floor && text[start].isLowSurrogate())
        --start;
    if (start > floor && regionalIndicatorAt(text, start)) {
        qsizetype row = start;
        while (row - 2 >= floor && regionalIndicatorAt(text, row - 2))
            row -= 2;
        if ((start - row) / 2 % 2 != 0)
            start -= 2;
    }
    qsizetype end = std::min(text.size(), at + lookAhead);
    if (end < text.size() && text[end].isLowSurrogate())
        ++end;
    const QStringView window = text.mid(start, end - start);

    // Qt's boundaries inside the window, the trusted ones: past the first when the window may
    // start inside a grapheme, and short of the window's end unless it is the text's.
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder qt(QTextBoundaryFinder::Grapheme, window);
    bool first = start > floor;
    while (qt.toNextBoundary() != -1) {
        const qsizetype position = start + qt.position();
        if (position >= end && end < text.size())
            break;
        if (first) {
            first = false;
            continue;
        }
        boundaries.push_back(position);
    }
    UBreakIterator* icu = icuGraphemes(window);
    const auto agreed = [&](qsizetype position) {
        if (text[position].isLowSurrogate() || position <= floor)
            return false;
        return !icu || ubrk_isBoundary(icu, int32_t(position - start)) != 0;
    };
    // The nearest at or before `at`, else the nearest after it.
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), at);
    for (auto it = after; it != boundaries.begin();) {
        --it;
        if (agreed(*it))
            return *it;
    }
    for (auto it = after; it != boundaries.end(); ++it) {
        if (*it >= text.size() || agreed(*it))
            return *it;
    }
    // One grapheme longer than the window: cut it between code points.
    return text[at].isLowSurrogate() ? at + 1 : at;
}

} // namespace GraphemeCut
