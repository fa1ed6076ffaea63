#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One category of the session emoji picker, identified by `id`.
struct SidebarSessionEmojiCategory
{
    QString id;
    // Localised when the catalogue was built.
    QString title;
    // The symbol name of the category's tab.
    QString icon;
    // In file order, each at most once.
    QStringList emojis;

    bool operator==(const SidebarSessionEmojiCategory&) const = default;
};

// The emojis a session can be tagged with, in nine categories, read from the Unicode emoji-test
// file shipped as a resource: fully-qualified emojis only, without skin-tone variants, grouped
// by the file's groups. Built once per process on first use and then only read; a missing or
// unreadable file gives an empty catalogue for the life of the process.
namespace VorixEmojiCatalog {

// The resource the catalogue is read from.
inline const QString resourcePath = QStringLiteral(":/emoji/emoji-test.txt");

struct ParsedLine
{
    QString emoji;
    QString status;
    bool hasSkinTone = false;
    bool operator==(const ParsedLine&) const = default;
};

// The catalogue of the process (thread-safe first load).
const QList<SidebarSessionEmojiCategory>& categories();

// The categories of the file at `path`, or none when it cannot be read as UTF-8 text.
QList<SidebarSessionEmojiCategory> load(const QString& path = resourcePath);
QList<SidebarSessionEmojiCategory> parse(const QString& text);
// One trimmed line: the emoji, its status and whether a skin-tone modifier is among its code
// points; nothing for a line that is no entry.
std::optional<ParsedLine> parseLine(const QString& line);

// The text an emoji is searched by: the Unicode name of every code point, lowercased, each
// between spaces (" grinning face "). Empty when a name cannot be produced.
QString searchName(const QString& emoji);

// The words a screen reader can say for an emoji: the Unicode names of its code points,
// lowercased and separated by commas, without the joiners, variation selectors and tag
// characters that only shape it; a country flag is its country's name. Empty when a name cannot
// be produced.
QString spokenName(const QString& emoji);

// The query a search text stands for: trimmed, lowercased; empty means no search.
QString searchQuery(const QString& text);
// The categories reduced to the emojis whose search name contains the query, empty ones
// dropped; all of them unchanged for an empty query.
QList<SidebarSessionEmojiCategory> matches(
    const QList<SidebarSessionEmojiCategory>& categories, const QString& query);

} // namespace VorixEmojiCatalog
