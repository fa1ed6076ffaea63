/*
 * Builds the entries of a tool group, gives its rows identifiers, headline and hashes, and
 * converts the whole tree to and from JSON. A group holds details, each a variant of a call or a
 * result, and the JSON path follows that nesting: the Wire helpers reach the static readValue and
 * writeValue overloads, which hand each element to its own toJson or fromJson. A detail is wrapped
 * in an object whose single key names the alternative, so the reader knows the type before it
 * decodes the entry.
 */
#include "ToolGroupSummary.h"

#include "Core/Chat/ChatText.h"
#include "Core/L10n/VorixL10n.h"

#include "API/RecordHashing.h"
#include "API/Generated/WireCoding.h"

using namespace Qt::StringLiterals;

ToolResultEntry ToolResultEntry::make(
    QString messageID, QString toolName, bool success, const QString& content)
{
    ToolResultEntry entry { std::move(messageID), std::move(toolName), success, content, false };
    // Exactly 500 units are kept whole. The dots come on top of the limit: 501 ASCII letters
    // become 500 letters and "...", 503 units in all.
    if (content.size() > maxContentLength) {
        entry.content
            = ChatText::leadingCharacters(content, maxContentLength) + QStringLiteral("...");
        entry.truncated = true;
    }
    return entry;
}

// A message can carry several calls, so the index sets them apart: message "m1" gives "call-m1-0"
// and "call-m1-1". The prefix keeps a result apart from a call with the same message ID.
QString ToolGroupDetail::id() const
{
    if (const ToolCallEntry* call = asToolCall())
        return QStringLiteral("call-") + call->messageID + QLatin1Char('-')
            + QString::number(call->index);
    // std::get throws for any alternative but the result, so a third kind of detail would need its
    // own branch above.
    return QStringLiteral("result-") + std::get<ToolResultEntry>(value).messageID;
}

QString ToolGroupSummary::headline() const
{
    using VorixL10n::Key;
    // Counts toolNames, not details or the ok and error totals; a name listed twice counts twice.
    const qsizetype count = toolNames.size();
    if (count == 0)
        return VorixL10n::text(Key::chatToolGroupActivity);
    if (count == 1)
        return VorixL10n::text(Key::chatToolGroupOneCall);
    return VorixL10n::text(Key::chatToolGroupCalls, { { u"count", QString::number(count) } });
}

size_t qHash(const ToolCallEntry& entry, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, entry.messageID);
    seed = feed(seed, entry.index);
    seed = feed(seed, entry.name);
    seed = feed(seed, entry.argsSummary);
    return feed(seed, entry.argsJSON);
}

size_t qHash(const ToolResultEntry& entry, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, entry.messageID);
    seed = feed(seed, entry.toolName);
    seed = feed(seed, entry.success);
    seed = feed(seed, entry.content);
    return feed(seed, entry.truncated);
}

size_t qHash(const ToolGroupDetail& detail, size_t seed)
{
    // The alternative's index makes the kind of entry part of the hash, beside its fields.
    seed = RecordHashing::combine(seed, size_t(detail.value.index()));
    return std::visit([seed](const auto& entry) { return qHash(entry, seed); }, detail.value);
}

size_t qHash(const ToolGroupSummary& summary, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, summary.id);
    // As with details below, the length is hashed ahead of the elements to mark where the list
    // ends.
    seed = combine(seed, size_t(summary.toolNames.size()));
    for (const QString& name : summary.toolNames)
        seed = feed(seed, name);
    seed = feed(seed, summary.okCount);
    seed = feed(seed, summary.errorCount);
    seed = feed(seed, summary.createdAt);
    seed = combine(seed, size_t(summary.details.size()));
    for (const ToolGroupDetail& detail : summary.details)
        seed = qHash(detail, seed);
    return seed;
}

// JSON form ----------------------------------------------------------------------------------

// The coders the shared member rules reach by argument-dependent lookup, for the lists and
// nested entries of a group.
static void readValue(const QJsonValue& json, ToolGroupDetail& out)
{
    // The assignment comes after decoding has succeeded, so a throw leaves out as it was.
    out = ToolGroupDetail::fromJson(json);
}

static QJsonValue writeValue(const ToolGroupDetail& detail) { return detail.toJson(); }

static void readValue(const QJsonValue& json, ToolCallEntry& out)
{
    out = ToolCallEntry::fromJson(json);
}

static QJsonValue writeValue(const ToolCallEntry& entry) { return entry.toJson(); }

static void readValue(const QJsonValue& json, ToolResultEntry& out)
{
    out = ToolResultEntry::fromJson(json);
}

static QJsonValue writeValue(const ToolResultEntry& entry) { return entry.toJson(); }

namespace {

constexpr QLatin1StringView kToolCallCase = "toolCall"_L1;
constexpr QLatin1StringView kToolResultCase = "toolResult"_L1;
// The key that holds a case's one unnamed value.
constexpr QLatin1StringView kCaseValue = "_0"_L1;

// Builds from the inside out: the entry goes into payload, then the finished payload goes under
// the case name. QJsonObject is a value type, so a change made to payload after the second write
// would not reach the result.
template <typename Entry> QJsonObject caseObject(QLatin1StringView name, const Entry& entry)
{
    using namespace VorixAPI::Wire;
    QJsonObject payload;
    writeRequired(payload, kCaseValue, entry);
    QJsonObject object;
    writeRequired(object, name, payload);
    return object;
}

// Undoes caseObject for a case the caller has already found. Entry has to match name, as nothing
// here checks the pair; the type of Entry alone decides which alternative the detail holds.
template <typename Entry>
ToolGroupDetail readCase(const QJsonObject& object, QLatin1StringView name)
{
    using namespace VorixAPI::Wire;
    QJsonObject payload;
    readRequired(object, name, payload);
    Entry entry;
    // An error raised while reading payload knows its path only from "_0" down, so the case name
    // is put in front of it. The read above stays outside the try because it is given that name
    // itself.
    try {
        readRequired(payload, kCaseValue, entry);
    } catch (const VorixAPI::DecodingError& error) {
        throw error.underKey(name);
    }
    return ToolGroupDetail(std::move(entry));
}

} // namespace

// Empty and zero fields are written too, since fromJson requires all of these keys.
QJsonObject ToolCallEntry::toJson() const
{
    using namespace VorixAPI::Wire;
    QJsonObject object;
    writeRequired(object, "messageID"_L1, messageID);
    writeRequired(object, "index"_L1, index);
    writeRequired(object, "name"_L1, name);
    writeRequired(object, "argsSummary"_L1, argsSummary);
    writeRequired(object, "argsJSON"_L1, argsJSON);
    return object;
}

ToolCallEntry ToolCallEntry::fromJson(const QJsonValue& json)
{
    using namespace VorixAPI::Wire;
    const QJsonObject object = openObject(json);
    ToolCallEntry entry;
    readRequired(object, "messageID"_L1, entry.messageID);
    readRequired(object, "index"_L1, entry.index);
    readRequired(object, "name"_L1, entry.name);
    readRequired(object, "argsSummary"_L1, entry.argsSummary);
    readRequired(object, "argsJSON"_L1, entry.argsJSON);
    return entry;
}

QJsonObject ToolResultEntry::toJson() const
{
    using namespace VorixAPI::Wire;
    QJsonObject object;
    writeRequired(object, "messageID"_L1, messageID);
    writeRequired(object, "toolName"_L1, toolName);
    writeRequired(object, "success"_L1, success);
    writeRequired(object, "content"_L1, content);
    // The flag has to travel on its own: original content may itself end in "...", so the text
    // alone does not show whether it was cut.
    writeRequired(object, "truncated"_L1, truncated);
    return object;
}

ToolResultEntry ToolResultEntry::fromJson(const QJsonValue& json)
{
    using namespace VorixAPI::Wire;
    const QJsonObject object = openObject(json);
    ToolResultEntry entry;
    readRequired(object, "messageID"_L1, entry.messageID);
    readRequired(object, "toolName"_L1, entry.toolName);
    readRequired(object, "success"_L1, entry.success);
    readRequired(object, "content"_L1, entry.content);
    readRequired(object, "truncated"_L1, entry.truncated);
    return entry;
}

QJsonObject ToolGroupDetail::toJson() const
{
    if (const ToolCallEntry* call = asToolCall())
        return caseObject(kToolCallCase, *call);
    return caseObject(kToolResultCase, std::get<ToolResultEntry>(value));
}

ToolGroupDetail ToolGroupDetail::fromJson(const QJsonValue& json)
{
    const QJsonObject object = VorixAPI::Wire::openObject(json);
    // One key, naming the case; anything else (no key, both, a key of no case, one beside the
    // case) leaves the case unknown.
    if (object.size() == 1) {
        if (object.contains(kToolCallCase))
            return readCase<ToolCallEntry>(object, kToolCallCase);
        if (object.contains(kToolResultCase))
            return readCase<ToolResultEntry>(object, kToolResultCase);
    }
    // A single key with another name ends here as well: {"other": {}} passes the size test but
    // matches neither case.
    throw VorixAPI::DecodingError(VorixAPI::DecodingError::Kind::typeMismatch,
        QStringLiteral("Invalid number of keys found, expected one."));
}

QJsonObject ToolGroupSummary::toJson() const
{
    using namespace VorixAPI::Wire;
    QJsonObject object;
    writeRequired(object, "id"_L1, id);
    writeRequired(object, "toolNames"_L1, toolNames);
    writeRequired(object, "okCount"_L1, okCount);
    writeRequired(object, "errorCount"_L1, errorCount);
    // An invalid time throws here and the object built so far is dropped. A default-constructed
    // summary has such a time, so createdAt must be set before writing.
    writeRequired(object, "createdAt"_L1, createdAt);
    writeRequired(object, "details"_L1, details);
    return object;
}

ToolGroupSummary ToolGroupSummary::fromJson(const QJsonValue& json)
{
    using namespace VorixAPI::Wire;
    const QJsonObject object = openObject(json);
    ToolGroupSummary summary;
    readRequired(object, "id"_L1, summary.id);
    readRequired(object, "toolNames"_L1, summary.toolNames);
    // Both counts are taken as written and not compared with toolNames or details, so code that
    // uses them must not assume they add up.
    readRequired(object, "okCount"_L1, summary.okCount);
    readRequired(object, "errorCount"_L1, summary.errorCount);
    readRequired(object, "createdAt"_L1, summary.createdAt);
    // One detail that does not decode rejects the whole summary; the list is not returned without
    // it.
    readRequired(object, "details"_L1, summary.details);
    return summary;
}
