#pragma once

#include "Core/Markdown/MarkdownNode.h"

#include <QStringView>

#include <memory>

namespace VorixMarkdown {

// Parses a message's markdown: CommonMark with tables, strikethrough, task lists, bare links and
// formulas between single or double dollar signs; raw HTML stays literal text and nothing is ever
// fetched. An inline formula never spans a line break (such a span stays literal text). Quotes
// and lists nested past a fixed depth keep their text but not their nesting; constructs past the
// bounds of MarkdownSource.h show as written.
// Returns nothing when the parser gives up (it aborts only on allocation failure), which callers
// treat as a failed parse: nothing is cached for it.
std::shared_ptr<const ParsedMarkdown> parse(const QString& source);

// Decodes one character reference as the parser reports it ("&amp;", "&#233;", "&#x1F600;").
// A reference it does not know stays as written.
QString decodeEntity(QStringView entity);

} // namespace VorixMarkdown
