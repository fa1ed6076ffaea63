#pragma once

#include "Core/Markdown/MarkdownNode.h"

#include <QByteArray>

#include <memory>

// A parsed text packed into bytes, for keeping many of them: blocks and runs as a few bytes each,
// text as UTF-8, so a packed text is little bigger than the text itself (a parsed one is many
// times bigger: a block or a run is an object of its own). The pieces of a long reply are kept
// packed, and each unpacked where it is shown.
namespace VorixMarkdown {

QByteArray pack(const ParsedMarkdown& parsed);
// The parsed text again (its blocks' lines left out); none for bytes `pack` did not make.
std::shared_ptr<const ParsedMarkdown> unpack(const QByteArray& packed);

} // namespace VorixMarkdown
