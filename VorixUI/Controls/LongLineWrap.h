#pragma once

class QPlainTextEdit;
class QTextEdit;

// Keeps what one line costs to lay out in an editable text field bounded, whatever is pasted.
// Wrapped at word boundaries, a paragraph with a long run that offers no place to break (a
// megabyte pasted without a space or line break) costs the field time that grows with the square
// of the run's length, at the paste and again at every key after it. While a paragraph of the
// field is longer than `longParagraph` characters the field wraps anywhere, which costs time in
// proportion to the text; once none is, it wraps at word boundaries again. The text itself is
// never changed.
namespace LongLineWrap {

inline constexpr int longParagraph = 10'000;

void install(QPlainTextEdit* field);
void install(QTextEdit* field);

} // namespace LongLineWrap
