/*
 * Picks a symbol and a summary key for a tool by looking for known words in its name. Both lookups
 * go through `match`, so they agree on the row, and both use a generic value when it returns null.
 */
#include "Core/RightPanel/ToolkitToolCatalog.h"

#include "Core/RightPanel/ToolDisplay.h"

namespace ToolkitToolCatalog {
namespace {

struct Entry
{
    const char* word;
    const char* symbol;
    const char* summaryKey;
};

// Row order settles names with several words: "search_and_write" takes the write row, since that
// row stands before search.
constexpr Entry entries[] = {
    { "read", "doc.text", "tool.read" },
    { "write", "square.and.pencil", "tool.write" },
    { "search", "magnifyingglass", "tool.search" },
    { "execute", "terminal", "tool.execute" },
};

const Entry* match(const QString& name)
{
    for (const Entry& entry : entries) {
        if (name.contains(QLatin1String(entry.word), Qt::CaseSensitive))
            return &entry;
    }
    return nullptr;
}

} // namespace

QString symbol(const QString& toolName)
{
    const Entry* entry = match(toolName);
    return QString::fromLatin1(entry ? entry->symbol : "wrench.and.screwdriver");
}

QString summaryKey(const QString& toolName)
{
    const Entry* entry = match(toolName);
    return QString::fromLatin1(entry ? entry->summaryKey : "chat.role.tool");
}

bool isLocal(const ToolDisplay& tool) { return tool.deviceId && !tool.deviceId->isEmpty(); }

} // namespace ToolkitToolCatalog
