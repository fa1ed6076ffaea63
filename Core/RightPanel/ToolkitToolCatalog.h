#pragma once

#include <QString>

struct ToolDisplay;

// How the tools list names a tool it knows nothing else about: a symbol and a one-line summary
// chosen by words in the tool's name (exact case, first match wins).
namespace ToolkitToolCatalog {

QString symbol(const QString& toolName);
// A localisation key.
QString summaryKey(const QString& toolName);
// A tool that runs on a connected device (a non-empty device id).
bool isLocal(const ToolDisplay& tool);

} // namespace ToolkitToolCatalog
