#pragma once

// Plugs the module views of the right panel (working memory, toolkit, usage, vault, the plain
// modules) into the module switch, and the attention rows and inbox into the dashboard. Call
// once at start-up, on the main thread, before the first shell is built; calling it again
// changes nothing.
namespace ShellModules {
void registerAll();
} // namespace ShellModules
