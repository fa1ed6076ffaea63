#pragma once

namespace VorixTest {
class TestBackend;

// One area of the demo backend (sessions, right panel, vault, MCP, settings...). Each area lives
// in its own Demo<Area>.cpp and registers itself with a file-scope DemoArea, so adding an area
// edits no shared list:
//
//     namespace { void install(VorixTest::TestBackend& backend) { ... } }
//     static const VorixTest::DemoArea area("mcp", &install);
class DemoArea
{
public:
    using Install = void (*)(TestBackend& backend);
    DemoArea(const char* name, Install install);

    // Installs every registered area's routes, in the order of their names.
    static void installAll(TestBackend& backend);
};

} // namespace VorixTest
