/*
 * Decides what the attention detail sheet shows and sends, as free functions that keep no state
 * and work only from the item, the ticked ids and the typed reply. Backend status words pass
 * through outcome(), which the status row and the error check share, so both read a status alike.
 * Whether a note counts as empty is left to AttentionRowModel::trimmedReply().
 */
#include "Core/RightPanel/AttentionDetailModel.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionRowModel.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace AttentionDetailModel {

using Type = AttentionItemDisplay::InteractionType;

std::optional<Outcome> outcome(const QString& status)
{
    if (status == QLatin1String("acting"))
        return Outcome::acting;
    if (status == QLatin1String("handled"))
        return Outcome::handled;
    if (status == QLatin1String("handler_failed"))
        return Outcome::failed;
    return std::nullopt;
}

// The higher bound is tested first and both bounds are inclusive: 0.85 is high, 0.84 raised and
// 0.69 none. NaN fails both tests and gets no badge.
std::optional<Priority> priority(double value)
{
    if (value >= 0.85)
        return Priority::high;
    if (value >= 0.7)
        return Priority::raised;
    return std::nullopt;
}

VorixL10n::Key sectionTitle(Type type)
{
    using VorixL10n::Key;
    switch (type) {
    case Type::acknowledge:
        return Key::attentionInteractionAcknowledge;
    case Type::binary:
        return Key::attentionInteractionAnswer;
    case Type::choice:
        return Key::attentionInteractionPickOne;
    case Type::multiSelect:
        return Key::attentionInteractionPickMany;
    case Type::textReply:
        return Key::attentionInteractionYourReply;
    case Type::approveReject:
        return Key::attentionInteractionDecision;
    case Type::review:
        return Key::attentionInteractionReview;
    }
    // Reached only by a value outside the enumerators; it then reads like a binary question.
    return Key::attentionInteractionAnswer;
}

Answer answer(const AttentionItemDisplay& item)
{
    // These two types are settled before the options are looked at: a text reply keeps its
    // composer even with options, and a multi-select keeps its checkboxes without any. For the
    // rest only the options count, so a binary item without options gets the review button.
    if (item.interactionType == Type::textReply)
        return Answer::composer;
    if (item.interactionType == Type::multiSelect)
        return Answer::checkboxes;
    return item.responseOptions.isEmpty() ? Answer::review : Answer::options;
}

std::optional<QString> joinedSelectedOptionIDs(
    const AttentionItemDisplay& item, const QSet<QString>& selectedOptionIDs)
{
    if (item.interactionType != Type::multiSelect || selectedOptionIDs.isEmpty())
        return std::nullopt;
    QStringList ids;
    // Walks the item's options rather than the set, because a QSet has no fixed order. With
    // options a, b, c and the ticks c and a the result is "a,c"; a ticked id that is no longer
    // offered drops out.
    for (const AttentionItemDisplay::ResponseOption& option : item.responseOptions) {
        if (selectedOptionIDs.contains(option.id))
            ids.append(option.id);
    }
    return ids.join(QLatin1Char(','));
}

bool canSubmitSelections(const QSet<QString>& selectedOptionIDs, const QString& reply)
{
    // A note alone is enough, in which case joinedSelectedOptionIDs() returns none.
    return !selectedOptionIDs.isEmpty() || AttentionRowModel::trimmedReply(reply).has_value();
}

QString submitTitle(qsizetype selectedCount)
{
    const QString submit = VorixL10n::text(VorixL10n::Key::attentionActionSubmitSelections);
    if (selectedCount <= 0)
        return submit;
    return submit + QStringLiteral(" \u00B7 ") + QString::number(selectedCount);
}

std::optional<qsizetype> noteLength(const QString& reply)
{
    const std::optional<QString> trimmed = AttentionRowModel::trimmedReply(reply);
    if (!trimmed)
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *trimmed);
    qsizetype count = 0;
    // The finder starts at 0 and each step ends one grapheme, with -1 after the last. An "e" with
    // a combining accent followed by "x" is three QChars but counts as 2.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<QString> statusRow(const QString& status)
{
    // Any other unknown word is returned unchanged at the end, and as outcome() compares exactly,
    // "Handled" is shown as it came rather than translated.
    if (status.isEmpty() || status == QLatin1String("pending"))
        return std::nullopt;
    // The three states the sheet knows read as the outcome badge does; any other stays the
    // backend's own word.
    if (const auto known = outcome(status)) {
        using VorixL10n::Key;
        switch (*known) {
        case Outcome::acting:
            return VorixL10n::text(Key::attentionOutcomeActing);
        case Outcome::handled:
            return VorixL10n::text(Key::attentionOutcomeHandled);
        case Outcome::failed:
            return VorixL10n::text(Key::attentionOutcomeFailed);
        }
    }
    return status;
}

std::optional<QString> fromSessionRow(const AttentionItemDisplay& item)
{
    if (!item.sourceSessionId || item.sourceSessionId->isEmpty())
        return std::nullopt;
    return item.sourceSessionId;
}

bool showsOutcomeError(const AttentionItemDisplay& item)
{
    // An unknown status gives an empty optional, which never equals `failed`, so an error text on
    // an item in any other state stays hidden.
    return outcome(item.status) == Outcome::failed && item.outcomeError
        && !item.outcomeError->isEmpty();
}

bool showsOpenInSession(const AttentionItemDisplay& item)
{
    // Looks at the follow-up session, not the source session that fromSessionRow() shows, and does
    // not depend on the status.
    return item.followUpSessionId && !item.followUpSessionId->isEmpty();
}

} // namespace AttentionDetailModel
