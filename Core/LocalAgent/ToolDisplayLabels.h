#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct ToolGroupSummary;

// How much a tool label says: the tool only, or also what the call does.
enum class ToolLabelGranularity { simple, actionAware };

QString toRaw(ToolLabelGranularity granularity);
std::optional<ToolLabelGranularity> toolLabelGranularityFromRaw(QStringView raw);

// Short human labels for the agent's tool calls ("Read", "Recall tasks", "Spawn explorer").
// Pure functions of their inputs apart from the one process-wide granularity, which starts as
// simple.
namespace ToolDisplayLabels {

ToolLabelGranularity granularity();
void setGranularity(ToolLabelGranularity granularity);

// The labels the tool-group card shows. Reads the granularity once.
QStringList labelsForGroup(const ToolGroupSummary& group);
// The action-aware label when the granularity says so, else the simple one.
QString label(const QString& toolID, const QString& argsJSON);
// The fixed label of a known tool, else the fallback label.
QString simpleLabel(const QString& toolID);
// The label read from the call's arguments for the agent's own tools, else the simple label.
QString actionAwareLabel(const QString& toolID, const QString& argsJSON);
// A label made from the tool identifier itself: "mcp.calendar.create_event" gives
// "Create event calendar", "web_search" gives "Web search".
QString fallbackLabel(const QString& toolID);

} // namespace ToolDisplayLabels
