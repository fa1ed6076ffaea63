// "New session" pressed while the backend takes the request in and then drops the connection
// without an answer: the window says the request was sent and no answer came (the session may
// exist now), in the desktop layout (the sidebar's button) and in the compact one (the sessions
// sheet's), and the request went out once.
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionsSheet.h"
#include "VorixUI/Chat/CenterChatView.h"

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
