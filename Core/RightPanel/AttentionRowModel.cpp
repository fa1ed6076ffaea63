/*
 * Decides what an attention row offers, without drawing it: the answer chips, the body preview,
 * whether a reply can be sent and the menu. The interaction type steers most of it, and chip
 * styles come from AttentionDisplayRules. The functions keep no state; the ticked options and the
 * typed reply are passed in by the caller.
 */
#include "Core/RightPanel/AttentionRowModel.h"

#include "Core/L10n/VorixL10n.h"

#include <QTextBoundaryFinder>

namespace AttentionRowModel {
namespace {

using Type = AttentionItemDisplay::InteractionType;
using Option = AttentionItemDisplay::ResponseOption;

Chip optionChip(const Option& option)
{
    return { Chip::Kind::option, option.id, option.label,
        AttentionDisplayRules::optionStyle(option.id, option.label) };
}

// Needs two options, which chips checks. The second option comes first in the result and the first
// one last. If just one of them has a symbol, both keep the styles found by keyword.
QList<Chip> binaryPair(const QList<Option>& options)
{
    const Chip first = optionChip(options.at(0));
    const Chip second = optionChip(options.at(1));
    if (!first.style.symbolName && !second.style.symbolName) {
        // No keyword tells which answer is the yes: the first option is the emphasised one.
        Chip plain = second;
        // For "Red" and "Blue" the result is a plain Blue followed by a prominent Red.
        plain.style = { std::nullopt, AttentionOptionTone::accent, false };
        Chip emphasised = first;
        emphasised.style = { std::nullopt, AttentionOptionTone::accent, true };
        return { plain, emphasised };
    }
    return { second, first };
}

QList<Chip> approveRejectPair(const QList<Option>& options)
{
    // Looks for the exact identifier and otherwise takes the option at the given position: with
    // "approve" and "cancel", the search for "reject" finds nothing and takes index 1, "cancel".
    const auto findId = [&](const char* id, qsizetype fallback) {
        for (const Option& option : options) {
            if (option.id == QLatin1String(id))
                return option;
        }
        return options.at(fallback);
    };
    return { optionChip(findId("reject", 1)), optionChip(findId("approve", 0)) };
}

} // namespace

// A binary or approve/reject item without exactly two options leaves the switch and is treated
// like a choice, with one chip per option in the given order. Text replies and multi-selects
// return early, so they do not get the review chip even when they have no options.
QList<Chip> chips(const AttentionItemDisplay& item, const QSet<QString>& selectedOptionIDs)
{
    const QList<Option>& options = item.responseOptions;
    switch (item.interactionType) {
    case Type::textReply:
        return {};
    case Type::multiSelect: {
        QList<Chip> result;
        for (const Option& option : options) {
            const bool ticked = selectedOptionIDs.contains(option.id);
            result.append({ Chip::Kind::checkbox, option.id, option.label,
                ticked ? AttentionOptionStyle { QStringLiteral("checkmark.square.fill"),
                    AttentionOptionTone::accent, false }
                       : AttentionOptionStyle {
                           QStringLiteral("square"), AttentionOptionTone::neutral, false } });
        }
        return result;
    }
    case Type::binary:
        if (options.size() == 2)
            return binaryPair(options);
        break;
    case Type::approveReject:
        if (options.size() == 2)
            return approveRejectPair(options);
        break;
    case Type::acknowledge:
    case Type::choice:
    case Type::review:
        break;
    }
    // With nothing to choose from, a single chip leads to the review instead; its id is empty
    // because it stands for no option.
    if (options.isEmpty()) {
        return { { Chip::Kind::openReview, QString(),
            VorixL10n::text(VorixL10n::Key::attentionActionOpenReview),
            { QStringLiteral("arrow.up.right.square"), AttentionOptionTone::accent, true } } };
    }
    QList<Chip> result;
    for (const Option& option : options)
        result.append(optionChip(option));
    return result;
}

std::optional<QString> bodyPreview(const std::optional<QString>& body)
{
    if (!body)
        return std::nullopt;
    const QString trimmed = body->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString plain = AttentionDisplayRules::plainText(trimmed);
    // Counted in user-perceived characters, so an emoji or accented letter is never split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, plain);
    qsizetype count = 0;
    qsizetype cutAt = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        // Remembers the cut three characters before the limit, leaving room for the dots. It is a
        // position in the string rather than a character count, as left() needs.
        if (count == previewLength - 3)
            cutAt = finder.position();
        // Only a character beyond the limit triggers the cut, so a text of exactly previewLength
        // stays whole. The scan also ends here instead of walking through the rest of a long body.
        if (count > previewLength)
            return plain.left(cutAt) + QStringLiteral("...");
    }
    return plain;
}

std::optional<QString> trimmedReply(const QString& reply)
{
    const QString trimmed = reply.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> joinedSelectedOptionIDs(
    const AttentionItemDisplay& item, const QSet<QString>& selectedOptionIDs)
{
    if (item.interactionType != AttentionItemDisplay::InteractionType::multiSelect
        || selectedOptionIDs.isEmpty())
        return std::nullopt;
    // Follows the item's option order, since a QSet has no defined one, and leaves out ids the
    // item does not offer. Options a, b, c with c and a ticked give "a,c".
    QStringList ids;
    for (const Option& option : item.responseOptions) {
        if (selectedOptionIDs.contains(option.id))
            ids.append(option.id);
    }
    if (ids.isEmpty())
        return std::nullopt;
    return ids.join(QLatin1Char(','));
}

bool canSendInlineReply(const AttentionItemDisplay& item, const QString& reply,
    const QSet<QString>& selectedOptionIDs, bool isReplying)
{
    // Blocks a second send while the first is still on its way, whatever has been typed or ticked.
    if (isReplying)
        return false;
    if (trimmedReply(reply))
        return true;
    return item.interactionType == AttentionItemDisplay::InteractionType::multiSelect
        && !selectedOptionIDs.isEmpty();
}

// The result is never empty: an item that can be neither snoozed nor dismissed gets the entry for
// the full view. With both capabilities there are six entries, the divider standing between the
// four snooze times and dismiss.
QList<MenuEntry> menuEntries(const AttentionItemDisplay& item)
{
    const bool snooze = item.capabilities.contains(QStringLiteral("snooze"));
    const bool dismiss = item.capabilities.contains(QStringLiteral("dismiss"));
    QList<MenuEntry> entries;
    if (snooze) {
        // In minutes: a quarter of an hour, one hour, four hours and one day.
        for (int minutes : { 15, 60, 240, 1440 })
            entries.append({ MenuEntry::Kind::snooze, minutes });
    }
    if (dismiss) {
        if (snooze)
            entries.append({ MenuEntry::Kind::divider, 0 });
        entries.append({ MenuEntry::Kind::dismiss, 0 });
    }
    if (!snooze && !dismiss)
        entries.append({ MenuEntry::Kind::viewFull, 0 });
    return entries;
}

} // namespace AttentionRowModel
