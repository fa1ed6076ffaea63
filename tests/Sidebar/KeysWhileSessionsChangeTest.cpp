#include "HeldSidebar.h"

#include "support/ListChangeWalk.h"

#include <gtest/gtest.h>

// The session list of both layouts (the desktop sidebar, the compact layout's sessions sheet)
// while the backend's list loses every session, gets a new session first, or brings every session
// in a newer state, with the keyboard on a control or row the change takes away, moves or
// rebuilds (see ListChangeWalk): the keyboard stays with its control or row, or rests where no key
// acts, and Return opens no other session.

using ListChangeWalk::Change;

class KeysWhileSessionsChange : public testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(SidebarAndCompactSheet, KeysWhileSessionsChange, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) {
        return info.param ? "compactSheet" : "sidebar";
    });

// The sessions the backend lists first: two active ones and an archived one.
static QList<SidebarBackend::Session> listedFirst()
{
    return {
        { "trip", "Trip to Lisbon", "topic", "active", 5, 3, "✈️", "blue" },
        { "garden", "Plan the garden", "topic", "active", 30, 2, "", "" },
        { "old", "Old notes", "topic", "archived", 60 * 24 * 40, 4, "", "gray" },
    };
}

TEST_P(KeysWhileSessionsChange, TheKeyboardStaysWithItsRowOrRestsWhereNoKeyActs)
{
    const bool compact = GetParam();
    ControlWalk::WriteGate gate;
    std::unique_ptr<HeldSidebar> shown;
    ListChangeWalk::Reach reach;
    for (const Change change : { Change::removed, Change::moved, Change::replaced }) {
        ListChangeWalk::View view;
        view.open = [&]() -> QWidget* {
            shown.reset();
            shown = std::make_unique<HeldSidebar>(listedFirst(), gate, compact);
            shown->sidebar->activateWindow();
            (void)QTest::qWaitForWindowActive(shown->sidebar.get());
            return shown->sidebar.get();
        };
        view.close = [&] {
            gate.setOpen(true);
            shown.reset();
            gate.setOpen(false);
        };
        view.change = [&](Change kind) {
            QList<SidebarBackend::Session> sessions = listedFirst();
            switch (kind) {
            case Change::removed:
                // Deleted elsewhere: the rows after it move up into its place.
                sessions.removeFirst();
                break;
            case Change::moved:
                sessions.prepend({ "new", "Call the plumber", "topic", "active", 1, 1, "", "" });
                break;
            case Change::replaced:
                for (SidebarBackend::Session& session : sessions) {
                    session.minutesAgo += 90;
                    session.rounds += 1;
                    session.emoji = QStringLiteral("📌");
                    session.color = QStringLiteral("green");
                }
                break;
            }
            shown->server.setSessions(sessions);
            (void)VorixTest::awaitResult(shown->server.controller->reloadSessionList(false));
            QCoreApplication::processEvents();
        };
        view.writes = [&] { return shown->writes(); };
        ListChangeWalk::walk(view, change, compact ? "sessions sheet" : "sidebar", reach);
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(reach.changedUnderTheKeyboard.join(u'\n').contains(QLatin1String("row \"")))
        << "no row of the session list was met";
}
