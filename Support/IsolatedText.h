#pragma once

#include <QString>

namespace Vorix::IsolatedText {

// A name from the backend (a session title, a credential's service) as it is shown: read as the
// user would read it, whatever it holds. Characters that only steer the writing direction (the
// overrides, embeddings and isolates that make a stored "Invoice \u202Efdp.exe" look like
// "Invoice exe.pdf") go, as do characters that show nothing at all (zero-width spaces, soft
// hyphens, byte order marks, tag characters, controls); a line break or tab becomes a space.
// Joiners stay where they join something (an emoji sequence, a Persian or Indic word), and so do
// tag characters that spell a flag.
QString readable(const QString& name);

// The readable name wrapped in a first-strong isolate, to be drawn: it takes its direction from
// its own first letter and never reorders the text drawn beside it. (An accessible name reads
// `readable`: a screen reader follows the stored order, not the drawn one.)
QString forDisplay(const QString& name);

} // namespace Vorix::IsolatedText
