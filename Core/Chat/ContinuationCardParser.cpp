/*
 * Reads card data out of a message's text metadata through chains of fallbacks: the payload's
 * "card" texts come first, then other payload members, then fixed English wording. The predicates
 * each compare metadata entries exactly. parse does not check the kind of message itself, so
 * callers decide when it applies, while workingMemoryItem does its own check.
 */
#include "ContinuationCardParser.h"

#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ChatText.h"

#include "API/MessageJSONStringifier.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ContinuationCardParser {

namespace {

const QString kSyntheticContinuation = QStringLiteral("vorix.continuation_v1");

bool metadataIs(const ChatMessageDisplay& message, const QString& key, QLatin1String expected)
{
    // A missing key counts as a mismatch, so the negated "type" test in parse also holds for a
    // message that has no "type" at all.
    const auto it = message.metadata.constFind(key);
    return it != message.metadata.cend() && *it == expected;
}

// The text value of a payload member: texts as they are, numbers as decimal text, booleans as
// 1 or 0, arrays and objects as compact JSON; trimmed, and blank counts as none.
std::optional<QString> textValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    QString text;
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::Bool:
        text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    default:
        text = MessageJSONStringifier::stringify(value);
        break;
    }
    // Trimming comes before the emptiness test so that a text of spaces gives none and the
    // caller's value_or moves on to its next fallback.
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QJsonObject objectMember(const QJsonObject& object, const QString& key)
{
    // toObject gives an empty object for a missing member or one of another type, so lookups can
    // be chained without checks in between.
    return object.value(key).toObject();
}

// A label in the card is used as it is; otherwise one is made from the kind: "open_question"
// becomes "open question", then "Open question".
QString kindLabel(const QJsonObject& payload, const QJsonObject& card)
{
    if (std::optional<QString> label = textValue(card, QStringLiteral("kind_label")))
        return *label;
    QString kind
        = textValue(payload, QStringLiteral("working_item_kind")).value_or(QStringLiteral("Item"));
    kind.replace(QLatin1Char('_'), QLatin1Char(' '));
    kind = kind.trimmed();
    // A kind of underscores only, such as "__", passes textValue but is blank once they are
    // replaced.
    if (kind.isEmpty())
        return QStringLiteral("Item");
    const QString first = ChatText::leadingCharacters(kind, 1);
    // The rest is cut at the length of the character before upper-casing, which can change its
    // length ("ß" becomes "SS").
    return first.toUpper() + kind.mid(first.size());
}

} // namespace

bool isContinuationCard(const ChatMessageDisplay& message)
{
    return metadataIs(message, QStringLiteral("type"), QLatin1String("continuation_card"))
        || metadataIs(
            message, QStringLiteral("synthetic_kind"), QLatin1String("vorix.continuation_v1"));
}

bool isBurstFailedNotice(const ChatMessageDisplay& message)
{
    return metadataIs(message, QStringLiteral("type"), QLatin1String("continuation_burst_failed"));
}

bool isWorkingMemoryCard(const ChatMessageDisplay& message)
{
    return metadataIs(message, QStringLiteral("type"), QLatin1String("working_memory_card"));
}

ContinuationCardData parse(const ChatMessageDisplay& message, bool viewerIsStaff)
{
    QJsonObject payload;
    const auto continuation = message.metadata.constFind(QStringLiteral("continuation"));
    // Malformed JSON or a root that is not an object also leaves the payload empty, and every
    // lookup below then takes its fallback.
    if (continuation != message.metadata.cend() && !continuation->isEmpty())
        payload = QJsonDocument::fromJson(continuation->toUtf8()).object();
    const QJsonObject card = objectMember(payload, QStringLiteral("card"));
    const QJsonObject advisory = objectMember(payload, QStringLiteral("advisory"));
    const QJsonObject admin = objectMember(card, QStringLiteral("admin"));
    const QJsonObject policy = objectMember(payload, QStringLiteral("policy"));

    ContinuationCardData data;
    const QString kind = kindLabel(payload, card);
    data.title = textValue(card, QStringLiteral("title"))
                     .value_or(textValue(payload, QStringLiteral("title"))
                                   .value_or(QStringLiteral("Continuation")));
    // Needs the title and kind worked out above: kind "Task" and title "Fix login" give "Automatic
    // continuation for task 'Fix login'."
    data.summary = textValue(card, QStringLiteral("summary"))
                       .value_or(QStringLiteral("Automatic continuation for ") + kind.toLower()
                           + QStringLiteral(" '") + data.title + QStringLiteral("'."));
    data.description
        = textValue(card, QStringLiteral("description"))
              .value_or(QStringLiteral("Vorix resumed this item after the session went idle."));
    // Unlike the title, summary and description, the focus has no fixed wording: it stays unset
    // when neither the card nor the advisory has one.
    data.focus = textValue(card, QStringLiteral("focus"));
    if (!data.focus)
        data.focus = textValue(advisory, QStringLiteral("suggested_next_focus"));
    data.kindLabel = kind;
    data.triggerLabel = textValue(card, QStringLiteral("trigger_label"))
                            .value_or(QStringLiteral("Automatic continuation"));
    if (viewerIsStaff) {
        data.rawPrompt = textValue(admin, QStringLiteral("raw_prompt"));
        // Only a message recognised by "synthetic_kind" alone may lend its body as the prompt; one
        // whose type is "continuation_card" shows a prompt only if its payload carries it.
        const bool synthesised = metadataIs(message, QStringLiteral("synthetic_kind"),
                                     QLatin1String("vorix.continuation_v1"))
            && !metadataIs(message, QStringLiteral("type"), QLatin1String("continuation_card"));
        if (!data.rawPrompt && synthesised && !message.body.isEmpty())
            data.rawPrompt = message.body;
    }
    data.directive = textValue(policy, QStringLiteral("directive"));
    const QJsonValue allowSelfPause = policy.value(QStringLiteral("allow_self_pause"));
    data.noSelfPauseChip = (allowSelfPause.isBool() && !allowSelfPause.toBool())
        || (allowSelfPause.isDouble() && allowSelfPause.toDouble() == 0.0);
    return data;
}

std::optional<WorkingMemoryItemDisplay> workingMemoryItem(
    const ChatMessageDisplay& message, const RawJsonReading::Clock& clock)
{
    if (!isWorkingMemoryCard(message))
        return std::nullopt;
    const auto item = message.metadata.constFind(QStringLiteral("wm_item"));
    if (item == message.metadata.cend() || item->trimmed().isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(item->toUtf8());
    // Malformed JSON gives a null document, so it stops here, as an array does, instead of being
    // read as an item without fields.
    if (!document.isObject())
        return std::nullopt;
    return WorkingMemoryItemDisplay::fromJSONObject(document.object(), clock);
}

} // namespace ContinuationCardParser
