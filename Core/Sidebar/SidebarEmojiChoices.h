#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SessionEmojiFrequencyStore;

// The emoji submenu of a session row: which emojis it offers and what a choice does.
namespace SidebarEmojiChoices {

// One choice; an absent choice is "No emoji".
struct PickedEmojiOption
{
    enum class Kind { emoji, browse };
    Kind kind = Kind::emoji;
    QString emoji;

    static PickedEmojiOption pick(const QString& emoji) { return { Kind::emoji, emoji }; }
    static PickedEmojiOption browse() { return { Kind::browse, QString() }; }
    bool operator==(const PickedEmojiOption&) const = default;
};
size_t qHash(const PickedEmojiOption& option, size_t seed = 0) noexcept;

// Spaces and tabs trimmed at both ends (not line breaks).
QString trimSpacesAndTabs(const QString& text);

// The current emoji (trimmed of spaces and tabs) first, then the most used ones not yet offered,
// stopping once `limit` emojis are offered.
QStringList menuEmojis(
    const std::optional<QString>& current, const QStringList& frequent, qint64 limit);

// The choice shown as selected: the trimmed current emoji, or "No emoji".
std::optional<PickedEmojiOption> selection(const std::optional<QString>& current);

// Carries out a choice: browse opens the picker; "No emoji" removes the emoji without counting
// it; an emoji is counted in the store before it is handed on.
void handlePick(const std::optional<PickedEmojiOption>& option, SessionEmojiFrequencyStore& store,
    const std::function<void(std::optional<QString>)>& onSelect,
    const std::function<void()>& onBrowseTap);

} // namespace SidebarEmojiChoices
