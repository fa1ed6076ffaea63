#pragma once

#include <QStringView>

// Where a long text may be cut in two (between transcript rows, between the parts of a long
// paragraph) without cutting a character as the reader sees it: a letter with its marks, an Indic
// syllable with its halant, a flag, a tag sequence, an emoji with its joiners. Drawn apart, the
// halves of one would show a dotted circle, a bare halant or two letters for a flag.
//
// A cut reads only the text around it, a few hundred characters, so that cutting a reply of
// megabytes costs what its cuts cost.
namespace GraphemeCut {

// The boundary between graphemes nearest to `at` at or before it and after `floor` (a boundary
// known to the caller: the text's start or an earlier cut); when one grapheme reaches from
// `floor` past `at`, the first boundary after `at`. `floor` < `at` < text.size().
qsizetype before(QStringView text, qsizetype at, qsizetype floor = 0);

} // namespace GraphemeCut
