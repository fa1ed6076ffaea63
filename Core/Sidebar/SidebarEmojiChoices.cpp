/*
 * Works out the emoji choices of a session row and carries out the picked one. menuEmojis and
 * selection trim the current emoji in the same way, so the selected option equals the first one
 * offered. handlePick then sends the choice to the usage store and the callbacks.
 */
#include "SidebarEmojiChoices.h"

#include "Core/Chat/SessionEmojiFrequencyStore.h"

#include "Support/SpaceTrimming.h"

#include <QHashFunctions>
#include <QSet>

namespace SidebarEmojiChoices {

size_t qHash(const PickedEmojiOption& option, size_t seed) noexcept
{
    seed = qHashMulti(seed, option.kind == PickedEmojiOption::Kind::emoji ? 0 : 1);
    // The text is mixed in for emojis only. Equal options still hash equally, as equality compares
    // both kind and text.
    if (option.kind == PickedEmojiOption::Kind::emoji)
        seed = qHashMulti(seed, option.emoji);
    return seed;
}

QString trimSpacesAndTabs(const QString& text) { return Vorix::trimmedSpaces(text).toString(); }

QStringList menuEmojis(
    const std::optional<QString>& current, const QStringList& frequent, qint64 limit)
{
    QStringList offered;
    QSet<QString> taken;
    if (current) {
        const QString trimmed = trimSpacesAndTabs(*current);
        if (!trimmed.isEmpty()) {
            offered.append(trimmed);
            taken.insert(trimmed);
        }
    }
    for (const QString& emoji : frequent) {
        // Skips the current emoji when it is also a frequent one, as well as repeats within the
        // frequent list.
        if (!taken.contains(emoji)) {
            offered.append(emoji);
            taken.insert(emoji);
        }
        if (offered.size() >= limit)
            break;
    }
    return offered;
}

std::optional<PickedEmojiOption> selection(const std::optional<QString>& current)
{
    if (!current)
        return std::nullopt;
    const QString trimmed = trimSpacesAndTabs(*current);
    if (trimmed.isEmpty())
        return std::nullopt;
    return PickedEmojiOption::pick(trimmed);
}

void handlePick(const std::optional<PickedEmojiOption>& option, SessionEmojiFrequencyStore& store,
    const std::function<void(std::optional<QString>)>& onSelect,
    const std::function<void()>& onBrowseTap)
{
    if (!option) {
        // Either callback may be empty; calling an empty std::function would throw.
        if (onSelect)
            onSelect(std::nullopt);
        return;
    }
    if (option->kind == PickedEmojiOption::Kind::browse) {
        if (onBrowseTap)
            onBrowseTap();
        return;
    }
    store.record(option->emoji);
    if (onSelect)
        onSelect(option->emoji);
}

} // namespace SidebarEmojiChoices
