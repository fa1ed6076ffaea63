#pragma once

#include <QString>
#include <QTextBoundaryFinder>

#include <unicode/ubrk.h>

#include <vector>

// Where a text may be cut without cutting a character as the reader sees it, read over the whole
// text at once: where both Qt and ICU put a boundary between graphemes (each errs somewhere the
// other does not: Qt 6.4 after Indic letters, ICU before some halant clusters). Header only: the
// tests and the markdown fuzzer share it.
namespace VorixTest {

inline std::vector<bool> graphemeBoundaries(const QString& text)
{
    std::vector<bool> qt(std::size_t(text.size()) + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qt[0] = true;
    while (finder.toNextBoundary() != -1)
        qt[std::size_t(finder.position())] = true;
    std::vector<bool> both(qt.size(), false);
    UErrorCode error = U_ZERO_ERROR;
    UBreakIterator* icu = ubrk_open(UBRK_CHARACTER, "",
        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &error);
    if (U_FAILURE(error))
        return qt;
    for (int32_t at = ubrk_first(icu); at != UBRK_DONE; at = ubrk_next(icu))
        both[std::size_t(at)] = qt[std::size_t(at)];
    ubrk_close(icu);
    return both;
}

} // namespace VorixTest
