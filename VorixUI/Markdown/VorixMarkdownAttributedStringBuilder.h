#pragma once

#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "Core/Markdown/VorixMarkdownBlockPartition.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <memory>
#include <optional>
#include <vector>

class QTextCursor;
class QTextDocument;
class VorixRichBlockAttachment;

// The native text path: a parsed message as one flowing rich text (a QTextDocument for a plain
// read-only text view), block by block. Headings, paragraphs and lists become styled text; code
// blocks, quotes, tables and lone display formulas become embedded rich blocks drawn by the chat
// renderer; a thematic break becomes a one-pixel rule. Nothing of the message is dropped: a
// display formula inside text shows its source, and neighbouring blocks never run together.
namespace VorixMarkdownAttributedStringBuilder {

struct BuildEnvironment
{
    VorixColorScheme colorScheme = VorixColorScheme::dark;
    bool operator==(const BuildEnvironment&) const = default;
};

// A new document holding the message; empty for a message without blocks.
std::unique_ptr<QTextDocument> build(
    const std::shared_ptr<const VorixMarkdown::ParsedMarkdown>& parsed,
    const BuildEnvironment& environment);

// The body text format (15-pixel system font, body colour), whatever the scheme.
QTextCharFormat baseAttributes(VorixColorScheme scheme);
QFont defaultFont();
QColor inlineCodeForeground();
QColor inlineCodeBackground();

// The font with italic for emphasis and bold for strong emphasis added.
QFont emphasizedFont(const QFont& font, std::uint8_t inlineFlags);

// "$x$" gives "x"; anything else (also "$$x$$") gives nothing.
std::optional<QString> inlineMathSource(const QString& description);
// "$$x$$" gives "x"; anything else gives nothing.
std::optional<QString> displayMathSource(const QString& description);
// The formula of a block that holds one display formula and nothing but white space.
std::optional<QString> loneDisplayMathSource(
    const std::vector<VorixMarkdown::Run>& runs, int lower, int upper);

// Appends runs [lower, upper) with the block's base format: styling, links, formulas as source.
void appendInlineRuns(const std::vector<VorixMarkdown::Run>& runs, int lower, int upper,
    const QTextCharFormat& base, QTextCursor& cursor);

} // namespace VorixMarkdownAttributedStringBuilder
