/*
 * Drives the bootstrap widget with a preview sign-in and a controller whose commands are recorded
 * by the fixture's runner. The tests cover a user who has already approved, one who is asked
 * first, and an agent that is not installed. State changes arrive through the event loop, so each
 * test waits for a state before checking what was run.
 */
#include "EventLoopWait.h"
#include "LocalAgentFixture.h"

#include "App/LocalAgentBootstrap.h"
#include "Core/Auth/AuthController.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"

#include <QCoreApplication>
#include <QLabel>

using Kind = LocalAgentController::State::Kind;

using VorixTest::waitFor;

namespace {

int count(const QStringList& calls, const QString& part)
{
    return int(std::count_if(
        calls.cbegin(), calls.cend(), [&](const QString& call) { return call.contains(part); }));
}

} // namespace

TEST(LocalAgentBootstrap, RegistersOnceForASignedInUser)
{
    VorixTest::LocalAgentFixture fixture;
    // Approval is stored before the bootstrap exists, so this path reaches running without a
    // sheet.
    fixture.defaults.setValue(LocalAgentController::approvalKey(), true);
    AuthController* auth = AuthController::preview();
    // The preview user is not taken to be signed in at once; waiting here makes sure the bootstrap
    // starts with an authenticated user.
    ASSERT_TRUE(waitFor([&] { return auth->state().authenticated; }));
    LocalAgentBootstrap bootstrap(auth, fixture.controller.get(), new QLabel("content"));
    bootstrap.show();
    ASSERT_TRUE(waitFor([&] { return fixture.controller->state().kind == Kind::running; }));
    // No user manager here: the autostart fallback started the daemon, once.
    EXPECT_EQ(fixture.runner.detached.size(), 1);
    // Showing the widget again must not start a second daemon. The events are processed first, so
    // that queued work has a chance to run before the count is checked.
    bootstrap.hide();
    bootstrap.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.runner.detached.size(), 1);
    EXPECT_EQ(bootstrap.approvalSheet(), nullptr);
    delete auth;
}

TEST(LocalAgentBootstrap, AsksForApprovalThenRegisters)
{
    VorixTest::LocalAgentFixture fixture;
    AuthController* auth = AuthController::preview();
    ASSERT_TRUE(waitFor([&] { return auth->state().authenticated; }));
    QWidget window;
    window.resize(900, 640);
    // Created on the heap because the window is its parent and deletes it.
    auto* bootstrap
        = new LocalAgentBootstrap(auth, fixture.controller.get(), new QLabel("content"), &window);
    bootstrap->resize(900, 640);
    window.show();
    ASSERT_TRUE(waitFor([&] { return bootstrap->approvalSheet() != nullptr; }));
    EXPECT_EQ(fixture.controller->state().kind, Kind::awaitingConsent);
    // While consent is awaited, no recorded command may contain "enable": nothing is registered
    // before the user agrees.
    EXPECT_EQ(count(fixture.runner.calls, "enable"), 0);
    VorixSheet* sheet = bootstrap->approvalSheet();
    sheet->resize(sheet->sizeHint());
    VorixTest::saveScreenshot(sheet, QStringLiteral("LocalAgentApprovalSheet"));

    // The button is found by its object name, so renaming it in the sheet breaks this test.
    auto* allow = sheet->findChild<VorixPrimaryButton*>(QStringLiteral("allow"));
    ASSERT_TRUE(allow);
    allow->click();
    ASSERT_TRUE(waitFor([&] { return fixture.controller->state().kind == Kind::running; }));
    // The click must leave the approval recorded, besides starting the agent.
    EXPECT_TRUE(fixture.controller->isApproved());
    delete auth;
}

TEST(LocalAgentBootstrap, LeavesAnUninstalledAgentAlone)
{
    // With this program folder the controller reports the agent as not installed.
    VorixTest::LocalAgentFixture fixture(true, QStringLiteral("/home/me/build/bin"));
    AuthController* auth = AuthController::preview();
    LocalAgentBootstrap bootstrap(auth, fixture.controller.get(), new QLabel("content"));
    bootstrap.show();
    ASSERT_TRUE(waitFor([&] { return fixture.controller->state().kind == Kind::notInstalled; }));
    // Gives late events a chance to run a command or open the sheet, so the two checks below mean
    // more than "not yet".
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.runner.calls.isEmpty());
    EXPECT_EQ(bootstrap.approvalSheet(), nullptr);
    delete auth;
}
