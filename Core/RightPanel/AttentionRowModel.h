#pragma once

#include "Core/RightPanel/AttentionDisplayRules.h"
#include "Core/RightPanel/AttentionItemDisplay.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The decisions of an attention row, apart from its widgets: which chips it shows, its body
// preview, when a reply may be sent and with what, and what its menu offers.
namespace AttentionRowModel {

struct Chip
{
    enum class Kind {
        option, // answers with `optionId`
        checkbox, // ticks `optionId` in a multi-select item; sends nothing
        openReview // opens the detail sheet
    };
    Kind kind = Kind::option;
    QString optionId;
    QString label;
    AttentionOptionStyle style;

    bool operator==(const Chip&) const = default;
};

struct MenuEntry
{
    enum class Kind { snooze, divider, dismiss, viewFull };
    Kind kind = Kind::snooze;
    // Minutes for a snooze entry.
    int minutes = 0;

    bool operator==(const MenuEntry&) const = default;
};

inline constexpr qsizetype previewLength = 200;

// The chips for the item's interaction type, in the order shown.
QList<Chip> chips(const AttentionItemDisplay& item, const QSet<QString>& selectedOptionIDs);

// The body flattened to plain text and cut to the preview length; none for an empty body.
std::optional<QString> bodyPreview(const std::optional<QString>& body);

// The reply trimmed at both ends; none when nothing is left.
std::optional<QString> trimmedReply(const QString& reply);

// The ticked options of a multi-select item, in the options' order, joined by ",".
std::optional<QString> joinedSelectedOptionIDs(
    const AttentionItemDisplay& item, const QSet<QString>& selectedOptionIDs);

bool canSendInlineReply(const AttentionItemDisplay& item, const QString& reply,
    const QSet<QString>& selectedOptionIDs, bool isReplying);

// Snooze entries when the item can be snoozed, dismiss when it can be dismissed, else "View full".
QList<MenuEntry> menuEntries(const AttentionItemDisplay& item);

} // namespace AttentionRowModel
