#pragma once

#include "SidebarBackend.h"

#include "Core/Auth/AuthController.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionsSheet.h"

#include "support/ControlWalk.h"

#include <QTest>

#include <memory>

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

    HeldSidebar(const QList<SidebarBackend::Session>& sessions, ControlWalk::WriteGate& gate,
        bool compact = false)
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

// The sessions the walks show: an active one with an emoji and a colour, an archived one.
inline QList<SidebarBackend::Session> walkedSessions()
{
    return {
        { "trip", "Trip to Lisbon", "topic", "active", 5, 3, "✈️", "blue" },
        { "old", "Old notes", "topic", "archived", 60 * 24 * 40, 4, "", "gray" },
    };
}

// The sidebar (or, `compact`, the sheet of sessions) showing walkedSessions() as a view to walk:
// each opening builds it anew in `shown`, its writes held at `gate`.
inline ControlWalk::View heldSidebarView(
    std::unique_ptr<HeldSidebar>& shown, ControlWalk::WriteGate& gate, bool compact)
{
    ControlWalk::View view;
    view.open = [&shown, &gate, compact]() -> QWidget* {
        shown.reset();
        shown = std::make_unique<HeldSidebar>(walkedSessions(), gate, compact);
        return shown->sidebar.get();
    };
    view.close = [&shown, &gate] {
        gate.setOpen(true);
        shown.reset();
    };
    view.shown = [] { QCoreApplication::processEvents(); };
    // The list read again after the presses.
    view.settle = [&shown] {
        const qsizetype reads = shown->server.backend.requests("/api/agent/sessions").size();
        (void)VorixTest::awaitResult(shown->server.controller->reloadSessionList(false));
        ASSERT_TRUE(ControlWalk::heldEventually(
            [&] { return shown->server.backend.requests("/api/agent/sessions").size() > reads; }));
    };
    view.idle = [] { return true; };
    view.writes = [&shown] { return shown->writes(); };
    return view;
}
