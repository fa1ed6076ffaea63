#include "SidebarBackend.h"

#include "Core/Auth/AuthController.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionsSheet.h"

#include "support/ControlWalk.h"

#include <QTest>

#include <gtest/gtest.h>

// Every control of the sidebar, its rows' context menus and the sheets they open pressed twice
// while its write is held at the backend starts one write per resource (see ControlWalk).

namespace {

using Session = SidebarBackend::Session;

// A sidebar as the shell builds it (or, `compact`, the sheet of sessions a narrow window shows
// instead), over the loopback backend, with every write held at `gate`.
struct HeldSidebar
{
    SidebarBackend server;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    std::unique_ptr<SessionEmojiFrequencyStore> emojis {
        std::make_unique<SessionEmojiFrequencyStore>(defaults)
    };
    std::unique_ptr<QWidget> sidebar;

    HeldSidebar(const QList<Session>& sessions, ControlWalk::WriteGate& gate, bool compact = false)
        : server(sessions)
    {
        const auto held = [&gate](const VorixTest::RecordedRequest&) { return gate.pass(); };
        for (const char* method : { "POST", "PATCH", "DELETE" })
            server.backend.routePrefix(method, "/api/agent/sessions/", held);
        // A new session, once taken, is one the list shows.
        server.backend.route("POST", "/api/agent/sessions", [&gate](const auto&) {
            return gate.pass(R"({"id":"created","title":"","type":"topic","status":"active",
                "created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z"})");
        });
        if (compact) {
            auto* sheet = new SessionsSheet(model.get(), server.controller.get(), defaults, {});
            // The walk goes on reading the sheet a press closed (a row chosen, the walk's end).
            sheet->setAttribute(Qt::WA_DeleteOnClose, false);
            sidebar.reset(sheet);
            sheet->open();
        } else {
            sidebar = std::make_unique<DesktopSidebar>(
                model.get(), server.controller.get(), auth.get(), emojis.get(), [] {});
            sidebar->resize(274, 760);
            sidebar->show();
        }
        (void)QTest::qWaitForWindowExposed(sidebar.get());
    }

    QStringList writes() const
    {
        QStringList targets;
        for (const VorixTest::RecordedRequest& request : server.backend.requests()) {
            if (ControlWalk::isWrite(request))
                targets << QString::fromUtf8(request.method + ' ' + request.target);
        }
        return targets;
    }
};

} // namespace

class SidebarWritesOnce : public testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(SidebarAndCompactSheet, SidebarWritesOnce, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) {
        return info.param ? "compactSheet" : "sidebar";
    });

TEST_P(SidebarWritesOnce, EveryControlSendsOneWritePerPress)
{
    const bool compact = GetParam();
    const QList<Session> sessions = {
        { "trip", "Trip to Lisbon", "topic", "active", 5, 3, "✈️", "blue" },
        { "old", "Old notes", "topic", "archived", 60 * 24 * 40, 4, "", "gray" },
    };
    ControlWalk::WriteGate gate;
    ControlWalk::Reach reach;
    std::unique_ptr<HeldSidebar> shown;
    ControlWalk::View view;
    view.open = [&]() -> QWidget* {
        shown.reset();
        shown = std::make_unique<HeldSidebar>(sessions, gate, compact);
        return shown->sidebar.get();
    };
    view.close = [&] {
        gate.setOpen(true);
        shown.reset();
    };
    view.shown = [] { QCoreApplication::processEvents(); };
    // The list read again after the presses.
    view.settle = [&] {
        const qsizetype reads = shown->server.backend.requests("/api/agent/sessions").size();
        (void)VorixTest::awaitResult(shown->server.controller->reloadSessionList(false));
        ASSERT_TRUE(ControlWalk::heldEventually(
            [&] { return shown->server.backend.requests("/api/agent/sessions").size() > reads; }));
    };
    view.idle = [] { return true; };
    view.writes = [&] { return shown->writes(); };
    ControlWalk::walk(view, gate, compact ? "sessions sheet" : "sidebar", reach);
    // The walk reached the rows' menus and what they change.
    const QString wrote = reach.wroteFrom.join(QLatin1Char('\n'));
    for (const char* change : { "Red", "No emoji", "Archive", "Restore", "Delete" })
        EXPECT_TRUE(wrote.contains(QLatin1String(change))) << change << " not reached";
}
