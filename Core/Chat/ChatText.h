#pragma once

#include <QString>

// Text measures of the chat model. Limits are checked in UTF-16 code units (QString::size) and
// cuts are made at user-perceived characters, so an emoji or a combined accent is never split.
namespace ChatText {

// The first `count` grapheme clusters of `text` (all of it when it has fewer).
QString leadingCharacters(const QString& text, qsizetype count);

} // namespace ChatText
