/*
 * Builds working-memory items from raw JSON or from a generated response record, and derives
 * title, status text, subtask progress, scope and task plan from them. Kind, session and lifecycle
 * status stay as received; the derived readings interpret them on each call and cache nothing, so
 * a changed field shows in the next answer. The enum helpers at the end convert between texts and
 * enum values through one set of tables that serves both directions.
 */
#include "WorkingMemoryItemDisplay.h"

#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Core/RightPanel/WmTaskMetadata.h"

#include "API/Generated/Schemas.h"

#include <QRegularExpression>

#include <algorithm>

std::optional<WorkingMemoryItemDisplay> WorkingMemoryItemDisplay::fromJSONObject(
    const QJsonObject& object, const RawJsonReading::Clock& clock)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> id = text(object, QStringLiteral("id"));
    std::optional<QString> content = text(object, QStringLiteral("content"));
    if (!id || !content)
        return std::nullopt;

    WorkingMemoryItemDisplay item;
    item.id = std::move(*id);
    item.content = std::move(*content);
    std::optional<QDateTime> pinnedAt = dateTime(object, QStringLiteral("pinned_at"));
    // The fallback keeps an item that has no readable time. The time takes part in equality, so
    // repeatable results for such an object need a fixed clock.
    item.pinnedAt = pinnedAt ? std::move(*pinnedAt) : RawJsonReading::now(clock);
    item.isActive = flag(object, QStringLiteral("is_active")).value_or(true);
    item.kind = text(object, QStringLiteral("kind"));
    item.sessionId = text(object, QStringLiteral("session_id"));
    item.lifecycleStatus = text(object, QStringLiteral("lifecycle_status"));
    item.source = text(object, QStringLiteral("source"));
    item.position = integer(object, QStringLiteral("position")).value_or(0);
    // Metadata that is missing or not an object leaves the map empty; it does not reject the item.
    const QJsonValue metadata = object.value(QStringLiteral("metadata"));
    if (metadata.isObject()) {
        // The named copy keeps both iterators of the loop on the same object; calling toObject()
        // for each would compare iterators of different temporaries.
        const QJsonObject values = metadata.toObject();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            item.metadata.insert(it.key(), WorkingMemoryMetadataValue::fromJSONValue(it.value()));
    }
    return item;
}

// The defaults match those of the JSON path: active when unstated, position 0. With no kind or
// session set, such an item resolves to a global note, and taskMetadata() gives none for it.
WorkingMemoryItemDisplay WorkingMemoryItemDisplay::fromItemResponse(
    const VorixAPI::Components::Schemas::WmItemResponse& response)
{
    WorkingMemoryItemDisplay item;
    item.id = response.id;
    item.content = response.content;
    item.isActive = response.isActive.value_or(true);
    item.pinnedAt = response.pinnedAt;
    item.source = response.source;
    item.position = response.position.value_or(0);
    return item;
}

namespace {

// Covers LF, VT, FF, CR, NEL and the Unicode line and paragraph separators. A CR LF pair counts as
// two breaks; the empty piece between them is skipped as blank by displayTitle().
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::optional<QString> metadataString(
    const QMap<QString, WorkingMemoryMetadataValue>& metadata, const QString& key)
{
    const auto it = metadata.constFind(key);
    // Scalars are read as text, so a numeric title 3 gives "3"; a list, an object or null gives
    // none, just like a missing key.
    return it == metadata.constEnd() ? std::nullopt : it->stringValue();
}

} // namespace

QString WorkingMemoryItemDisplay::displayTitle() const
{
    if (const std::optional<QString> title = metadataString(metadata, QStringLiteral("title"));
        title && !title->isEmpty())
        return *title;

    QString candidate = content;
    qsizetype start = 0;
    // Runs one step past the last character so that the end of the content also closes a line. For
    // "\n# A" the first piece is empty, and the second, closed at i = 4, is "# A".
    for (qsizetype i = 0; i <= content.size(); ++i) {
        if (i < content.size() && !isLineBreak(content[i]))
            continue;
        const QString line
            = RightPanelJsonReading::trimmed(QStringView(content).sliced(start, i - start));
        if (!line.isEmpty()) {
            candidate = line;
            break;
        }
        start = i + 1;
    }

    // The patterns run in this order on the chosen line: "## L12: Fix build [wip]" loses "## L12:
    // ", has no heading marker left, then loses " [wip]" and gives "Fix build". The line tag must
    // go before the plain heading, which would otherwise take the "#" signs that the tag pattern
    // needs in order to match.
    static const QRegularExpression lineTag(
        QStringLiteral("^#+\\s*L\\d+:\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression heading(
        QStringLiteral("^#+\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    // Anchored at the end, so only the last bracketed group goes: "Plan [a] [b]" becomes "Plan
    // [a]".
    static const QRegularExpression trailingTag(
        QStringLiteral("\\s*\\[[^\\]]+\\]\\s*$"), QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = candidate;
    cleaned.remove(lineTag);
    cleaned.remove(heading);
    cleaned.remove(trailingTag);
    cleaned = RightPanelJsonReading::trimmed(cleaned);
    // A line made up only of markers, such as "###" or "[draft]", would be cleaned to nothing, so
    // it is shown as it stands.
    return cleaned.isEmpty() ? candidate : cleaned;
}

QString WorkingMemoryItemDisplay::statusText() const
{
    // A lifecycle status that is present wins even when empty; the metadata is consulted only when
    // it is absent. An empty result falls through to isActive.
    QString status = lifecycleStatus
        ? *lifecycleStatus
        : metadataString(metadata, QStringLiteral("status")).value_or(QString());
    status = status.toLower();
    if (!status.isEmpty())
        return status;
    return isActive ? QStringLiteral("active") : QStringLiteral("inactive");
}

WorkingMemoryProgress WorkingMemoryItemDisplay::subtaskProgress() const
{
    // A missing, empty or non-list "subtasks" gives no counts at all rather than 0 of 0, so
    // isEmpty() holds for it.
    const auto it = metadata.constFind(QStringLiteral("subtasks"));
    if (it == metadata.constEnd() || it->kind != WorkingMemoryMetadataValue::Kind::array
        || it->arrayPayload.isEmpty())
        return {};
    qint64 met = 0;
    for (const WorkingMemoryMetadataValue& element : it->arrayPayload) {
        if (element.kind != WorkingMemoryMetadataValue::Kind::object)
            continue;
        const std::optional<QString> status
            = metadataString(element.objectPayload, QStringLiteral("status"));
        if (status && status->toLower() == QLatin1String("completed"))
            ++met;
    }
    // The total counts every element, even one that is not an object and so can never be met:
    // statuses "Completed" and "paused" plus a bare string give 1 of 3.
    return { met, qint64(it->arrayPayload.size()) };
}

WorkingMemoryKind WorkingMemoryItemDisplay::resolvedKind() const
{
    return WorkingMemoryEnums::resolveKind(kind);
}

WorkingMemoryScope WorkingMemoryItemDisplay::scope() const
{
    // An empty session id is turned into no session, so that isGlobal(), which tests only for
    // presence, reports such an item as global.
    if (sessionId && !sessionId->isEmpty())
        return { sessionId };
    return {};
}

std::optional<WmTaskMetadata> WorkingMemoryItemDisplay::taskMetadata() const
{
    if (resolvedKind() != WorkingMemoryKind::task)
        return std::nullopt;
    return WmTaskMetadata::fromMetadata(metadata, displayTitle());
}

double WorkingMemoryProgress::fraction() const
{
    // The guard also prevents a division by zero. The clamp covers counts set by hand, such as 5
    // met of 4, which gives 1.
    if (!criteriaMet || !criteriaTotal || *criteriaTotal < 1)
        return 0;
    return std::clamp(double(*criteriaMet) / double(*criteriaTotal), 0.0, 1.0);
}

namespace WorkingMemoryEnums {

namespace {
// In all three tables a text's position must equal the value of its enum member: toRaw indexes by
// the enum without a bounds check, and lookup casts the index back. "in_progress" sits at index 1
// because inProgress is 1, so a new member needs its text at the same place.
const QString kKinds[] = { QStringLiteral("task"), QStringLiteral("note") };
const QString kStatuses[] = { QStringLiteral("active"), QStringLiteral("in_progress"),
    QStringLiteral("paused"), QStringLiteral("failed"), QStringLiteral("completed"),
    QStringLiteral("cancelled"), QStringLiteral("expired") };
const QString kPolicies[]
    = { QStringLiteral("continue"), QStringLiteral("pause"), QStringLiteral("stop_on_completion") };

// The caller names E, while N is deduced from the table, so a longer table is searched in full
// without further change. The comparison is exact and case-sensitive.
template <typename E, size_t N>
std::optional<E> lookup(const QString (&raws)[N], const QString& raw)
{
    for (size_t i = 0; i < N; ++i) {
        if (raws[i] == raw)
            return E(i);
    }
    return std::nullopt;
}
} // namespace

QString toRaw(WorkingMemoryKind kind) { return kKinds[size_t(kind)]; }
QString toRaw(WorkingMemoryLifecycleStatus status) { return kStatuses[size_t(status)]; }
QString toRaw(WorkingMemoryContinuePolicy policy) { return kPolicies[size_t(policy)]; }

std::optional<WorkingMemoryKind> kindFromRaw(const QString& raw)
{
    return lookup<WorkingMemoryKind>(kKinds, raw);
}

std::optional<WorkingMemoryLifecycleStatus> lifecycleStatusFromRaw(const QString& raw)
{
    return lookup<WorkingMemoryLifecycleStatus>(kStatuses, raw);
}

std::optional<WorkingMemoryContinuePolicy> continuePolicyFromRaw(const QString& raw)
{
    return lookup<WorkingMemoryContinuePolicy>(kPolicies, raw);
}

WorkingMemoryKind resolveKind(const std::optional<QString>& raw)
{
    // An absent kind becomes an empty text and so a note. " Goal " resolves to a task here, while
    // kindFromRaw accepts neither that nor "goal".
    const QString lowered = RightPanelJsonReading::trimmed(raw.value_or(QString())).toLower();
    if (lowered == QLatin1String("task") || lowered == QLatin1String("goal")
        || lowered == QLatin1String("plan"))
        return WorkingMemoryKind::task;
    return WorkingMemoryKind::note;
}

WorkingMemoryLifecycleStatus resolveLifecycleStatus(const std::optional<QString>& raw)
{
    if (!raw)
        return WorkingMemoryLifecycleStatus::active;
    // "Paused" is found after lower-casing, but " paused" keeps its space, matches no entry and
    // reads as active.
    return lifecycleStatusFromRaw(raw->toLower()).value_or(WorkingMemoryLifecycleStatus::active);
}

WorkingMemoryContinuePolicy resolveContinuePolicy(const std::optional<QString>& raw)
{
    if (!raw)
        return WorkingMemoryContinuePolicy::stopOnCompletion;
    return continuePolicyFromRaw(raw->toLower())
        .value_or(WorkingMemoryContinuePolicy::stopOnCompletion);
}

bool isTerminal(WorkingMemoryLifecycleStatus status)
{
    // Failed is not terminal, and neither is paused; a status added later counts as not terminal
    // until it is listed here.
    return status == WorkingMemoryLifecycleStatus::completed
        || status == WorkingMemoryLifecycleStatus::cancelled
        || status == WorkingMemoryLifecycleStatus::expired;
}

} // namespace WorkingMemoryEnums
