// "New session" pressed while the backend takes the request in and then drops the connection
// without an answer: the window says the request was sent and no answer came (the session may
// exist now), in the desktop layout (the sidebar's button) and in the compact one (the sessions
// sheet's), and the request went out once; and it still says so after the window's first load,
// which was on its way when the create failed, has ended.
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionsSheet.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Controls/VorixBusyControl.h"

#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace newSessionNoAnswer {

bool shows(const QString& text)
{
    for (const QString& shown : VorixTest::shownLabelTexts()) {
        if (shown.contains(text))
            return true;
    }
    return false;
}

} // namespace newSessionNoAnswer

TEST(NewSessionNoAnswer, ALostAnswerSaysTheRequestWasSentInEitherLayout)
{
    ShellModules::registerAll();
    const QByteArray path = "/api/agent/sessions";
    const QString sentNoAnswer = VorixL10n::text(VorixL10n::Key::errorNoAnswer);
    for (const int width : { 1600, 520 }) {
        SCOPED_TRACE(width);
        VorixTest::SignedInTestShell window({ .width = width, .height = 860, .activate = true });
        window.backend.route("POST", path, VorixTest::BackendReply::lostAnswer());
        ASSERT_FALSE(newSessionNoAnswer::shows(sentNoAnswer));
        QAbstractButton* button = nullptr;
        if (MobileShellView* compact = window.shell->compact()) {
            auto* sessions = compact->chatView()->findChild<QAbstractButton*>(
                QStringLiteral("sessionsButton"));
            ASSERT_NE(sessions, nullptr);
            sessions->click();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return compact->sessionsSheet() != nullptr; }, 60000));
            button = compact->sessionsSheet()->findChild<QAbstractButton*>(
                QStringLiteral("newSession"));
        } else {
            auto* sidebar = window.shell->findChild<DesktopSidebar*>();
            ASSERT_NE(sidebar, nullptr);
            button = sidebar->findChild<QAbstractButton*>(QStringLiteral("newSession"));
        }
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return newSessionNoAnswer::shows(sentNoAnswer); }, 60000))
            << VorixTest::shownLabelTexts().join(u'\n').toStdString();
        window.settle();
        VorixTest::saveScreenshot(window.shell,
            QStringLiteral("new-session-no-answer-") + (width == 520 ? "compact" : "desktop"));
        int posts = 0;
        for (const VorixTest::RecordedRequest& request : window.backend.requests(path))
            posts += request.method == "POST";
        EXPECT_EQ(posts, 1);
        window.closeExtras(true);
    }
}

// The window's first load of the shown session ends after the create failed: what it takes back
// is what was shown before it began, so the lost answer stays said.
TEST(NewSessionNoAnswer, ALostAnswerStaysSaidWhenTheFirstLoadEndsAfterIt)
{
    ShellModules::registerAll();
    const QByteArray messages = "/api/agent/sessions/demo-main/messages";
    const QByteArray path = "/api/agent/sessions";
    const QString sentNoAnswer = VorixL10n::text(VorixL10n::Key::errorNoAnswer);
    VorixTest::SignedInTestShell window({ .width = 1600,
        .height = 860,
        .activate = true,
        .prepare = [&](VorixTest::TestBackend& backend) { backend.hold("GET", messages, 1); } });
    window.backend.route("POST", path, VorixTest::BackendReply::lostAnswer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.backend.held("GET", messages) == 1; }, 60000));
    auto* sidebar = window.shell->findChild<DesktopSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    auto* button = sidebar->findChild<QAbstractButton*>(QStringLiteral("newSession"));
    ASSERT_NE(button, nullptr);
    button->click();
    // The create has ended (its button is live again) while the load is still held.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !window.backend.requests(path).isEmpty() && !VorixBusyControl::isBusy(button);
        },
        60000));
    ASSERT_EQ(window.backend.held("GET", messages), 1);
    window.backend.release("GET", messages);
    // The chat column shows the failure once the session it loads is shown: the load's end must
    // not take it back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return newSessionNoAnswer::shows(sentNoAnswer); }, 60000))
        << VorixTest::shownLabelTexts().join(u'\n').toStdString();
    EXPECT_EQ(window.backend.held("GET", messages), 0);
    window.closeExtras(true);
}
