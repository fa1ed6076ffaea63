#include "ToolGroupSummary.h"

#include "Core/Chat/ChatText.h"
#include "Core/L10n/VorixL10n.h"

#include "API/RecordHashing.h"

ToolResultEntry ToolResultEntry::make(
    QString messageID, QString toolName, bool success, const QString& content)
{
    ToolResultEntry entry { std::move(messageID), std::move(toolName), success, content, false };
    if (content.size() > maxContentLength) {
        entry.content
            = ChatText::leadingCharacters(content, maxContentLength) + QStringLiteral("...");
        entry.truncated = true;
    }
    return entry;
}

QString ToolGroupDetail::id() const
{
    if (const ToolCallEntry* call = asToolCall())
        return QStringLiteral("call-") + call->messageID + QLatin1Char('-')
            + QString::number(call->index);
    return QStringLiteral("result-") + std::get<ToolResultEntry>(value).messageID;
}

QString ToolGroupSummary::headline() const
{
    using VorixL10n::Key;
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
    seed = RecordHashing::combine(seed, size_t(detail.value.index()));
    return std::visit([seed](const auto& entry) { return qHash(entry, seed); }, detail.value);
}

size_t qHash(const ToolGroupSummary& summary, size_t seed)
{
    using namespace RecordHashing;
    seed = feed(seed, summary.id);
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
