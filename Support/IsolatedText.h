#pragma once

#include <QString>

namespace Vorix::IsolatedText {

// How many characters of a name one line shows at most: more than the widest line of the window
// holds in the smallest font, few enough to shape at every paint.
inline constexpr qsizetype lineLength = 400;

// A name from the backend (a session title, a credential's service) as it is shown: read as the
// user would read it, whatever it holds. Characters that only steer the writing direction (the
// overrides, embeddings and isolates that make a stored "Invoice \u202Efdp.exe" look like
// "Invoice exe.pdf") go, as do characters that show nothing at all (zero-width spaces, soft
// hyphens, byte order marks, tag characters, controls); a line break or tab becomes a space.
// Joiners stay where they join something (an emoji sequence, a Persian or Indic word), and so do
// tag characters that spell a flag. A name with none of these is returned as it is, not copied.
QString readable(const QString& name);

// The readable name as far as one line shows it: at most its first `lineLength` characters, cut
// between two whole characters (never inside an emoji sequence or a letter with its marks), with
// an ellipsis after a cut. Only that much of the name is read: a title of a megabyte costs no
// more to show than a short one, and the whole of it stays stored and copyable.
QString readableLine(const QString& name);

// The readable line wrapped in a first-strong isolate, to be drawn: it takes its direction from
// its own first letter and never reorders the text drawn beside it. (An accessible name reads
// `readable`: a screen reader follows the stored order, not the drawn one.)
QString forDisplay(const QString& name);

} // namespace Vorix::IsolatedText
