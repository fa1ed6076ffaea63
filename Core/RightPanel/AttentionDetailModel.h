#pragma once

#include "Core/L10n/VorixL10nKey.h"
#include "Core/RightPanel/AttentionItemDisplay.h"

#include <QSet>
#include <QString>

#include <optional>

// The decisions of the attention detail sheet, apart from its widgets: which answer controls it
// shows, its outcome state, badges and meta rows, and what Submit sends.
namespace AttentionDetailModel {

// What the backend's handler has done with the item, from its status (compared exactly).
enum class Outcome { acting, handled, failed };
std::optional<Outcome> outcome(const QString& status);

// The priority badge: high from 0.85, raised from 0.7, none below.
enum class Priority { high, raised };
std::optional<Priority> priority(double value);

// The answer section's title for the item's interaction type.
VorixL10n::Key sectionTitle(AttentionItemDisplay::InteractionType type);

enum class Answer {
    composer, // a text reply with its own send button
    checkboxes, // ticks options, then Submit
    options, // one button per option
    review // no options: one "Open & review" button
};
Answer answer(const AttentionItemDisplay& item);

// The ticked options of a multi-select item in the options' order, joined by ","; none for any
// other type or with nothing ticked, and the empty text when no ticked option is still offered.
std::optional<QString> joinedSelectedOptionIDs(
    const AttentionItemDisplay& item, const QSet<QString>& selectedOptionIDs);
bool canSubmitSelections(const QSet<QString>& selectedOptionIDs, const QString& reply);
// "Submit", with " · <n>" once something is ticked.
QString submitTitle(qsizetype selectedCount);
// The note's length in user-perceived characters, once the trimmed note is not empty.
std::optional<qsizetype> noteLength(const QString& reply);

// The value of the "Status" meta row; none for an empty or "pending" status.
std::optional<QString> statusRow(const QString& status);
// The "From session" value; none when absent or empty.
std::optional<QString> fromSessionRow(const AttentionItemDisplay& item);
// What the outcome section shows beyond its status line.
bool showsOutcomeError(const AttentionItemDisplay& item);
bool showsOpenInSession(const AttentionItemDisplay& item);

} // namespace AttentionDetailModel
