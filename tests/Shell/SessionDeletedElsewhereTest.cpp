// A session deleted elsewhere (another device, the agent) while the user types in its composer,
// in every session view of the window (the desktop chat column, the compact chat tab), found in
// the window rather than listed: the loopback backend deletes it and says so on its live
// connections, or only leaves it out of its list (the event missed; the client finds out at its
// next list read). The invariant: the user is told the session was deleted, on screen and to a
// screen reader; what was typed is given back, unsent, in the composer of the session shown
// next; and the keyboard rests on the notice, which presses nothing, so keys typed on (letters,
// Space, Return) land in no composer and send nothing.
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/AccessibleEventLog.h"
#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sessionDeletedElsewhere {

using VorixTest::SignedInTestShell;

constexpr const char* replyStream = "/api/agent/message-stream";

struct Case
{
    const char* name;
    int width;
    // The backend says so on its live connections; else the session only leaves its list.
    bool tellLive;
};

// Case names, for the test's parameter.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// The session views the window shows now.
QList<CenterChatView*> shownSessionViews(QWidget* window)
{
    QList<CenterChatView*> shown;
    for (CenterChatView* view : window->findChildren<CenterChatView*>()) {
        if (view->isVisible())
            shown.append(view);
    }
    return shown;
}

// The signed-in window at the case's width, its chat and the one session view it shows.
class SessionDeletedElsewhere : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ShellModules::registerAll();
        SignedInTestShell::Options options;
        options.width = GetParam().width;
        options.activate = true;
        m_window = std::make_unique<SignedInTestShell>(options);
        m_chat = m_window->shell->controllers().chat;
        const QList<CenterChatView*> views = shownSessionViews(m_window->shell);
        ASSERT_EQ(views.size(), 1) << "one session view shows at a time";
        m_view = views.first();
    }

    // That the view says the session titled `title` was deleted elsewhere and that what was
    // typed in it is in the composer, on screen and (in `log`) to a screen reader.
    void expectTold(VorixTest::AccessibleEventLog& log, const QString& title) const
    {
        VorixStateNotice* notice = m_view->deletedNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        const QString toldTitle
            = VorixL10n::text(VorixL10n::Key::chatSessionDeletedTitle, { { u"title", title } });
        EXPECT_EQ(notice->title(), toldTitle);
        EXPECT_EQ(
            notice->description(), VorixL10n::text(VorixL10n::Key::chatSessionDeletedGivenBack));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList said = VorixTest::AccessibleEventLog::announcements(log.take());
                return std::any_of(said.cbegin(), said.cend(),
                    [&](const QString& text) { return text.startsWith(toldTitle); });
            },
            60000));
    }

    std::unique_ptr<SignedInTestShell> m_window;
    ChatController* m_chat = nullptr;
    CenterChatView* m_view = nullptr;
};

QString describeFocus()
{
    QWidget* focused = QApplication::focusWidget();
    return focused
        ? QString::fromLatin1(focused->metaObject()->className()) + u' ' + focused->objectName()
        : QStringLiteral("nothing");
}

TEST_P(SessionDeletedElsewhere, TheUserIsToldTheDraftComesBackAndKeysPressNothing)
{
    const Case c = GetParam();
    SignedInTestShell& window = *m_window;
    ChatController* chat = m_chat;
    CenterChatView* view = m_view;

    // The user opens a session that is not the first one and starts a message in it.
    const QStringList ids = window.routes->sessionIDs();
    ASSERT_GE(ids.size(), 3);
    const QString doomed = ids[1];
    const QString title = window.routes->session(doomed).value(QStringLiteral("title")).toString();
    ASSERT_FALSE(title.isEmpty());
    QCoro::waitFor(chat->selectSession(doomed));
    window.settle();
    ComposerTextInput* input = view->composer()->input();
    input->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 60000))
        << describeFocus().toStdString();
    const QString typed = QStringLiteral("Half a thought about the churn");
    QTest::keyClicks(input, typed);
    ASSERT_EQ(chat->composerStore()->draft(), typed);

    VorixTest::AccessibleEventLog log;
    window.routes->deleteSession(doomed, c.tellLive);
    // The client finds out (at the latest when its live connection comes back and reads the
    // list again) and shows the first remaining session.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return chat->sessionListStore()->indexOfSession(doomed) < 0; }, 60000));
    const QString next = chat->sessionListStore()->sessions().value(0).id;
    ASSERT_FALSE(next.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return chat->sessionListStore()->selectedSessionID() == next
                && chat->composerStore()->activeSessionIDForDraft() == next
                && chat->composerStore()->draft().contains(typed);
        },
        60000))
        << "draft now: " << chat->composerStore()->draft().toStdString();
    window.settle();

    // Told, on screen and to a screen reader.
    expectTold(log, title);
    VorixStateNotice* notice = view->deletedNotice();
    // The text is back, unsent, in the composer shown.
    EXPECT_EQ(input->toPlainText(), chat->composerStore()->draft());
    VorixTest::saveScreenshot(
        window.shell, QStringLiteral("session-deleted-elsewhere-") + QString::fromLatin1(c.name));

    // The keyboard rests on the notice; what is typed on goes into no composer and sends
    // nothing.
    EXPECT_EQ(QApplication::focusWidget(), notice) << describeFocus().toStdString();
    const QString given = chat->composerStore()->draft();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok go"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    window.settle();
    EXPECT_EQ(chat->composerStore()->draft(), given);
    EXPECT_TRUE(window.backend.requests(replyStream).isEmpty()) << "nothing was sent";
    EXPECT_EQ(chat->sessionListStore()->selectedSessionID(), next);

    // Tab goes on from the notice; once the keyboard has moved on the notice goes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isHidden(); }, 60000));
}

// A session the user typed in and left for another (its text waits in its stored draft) is
// deleted elsewhere while the user types in the session shown: the text comes back in the
// composer shown, after what is typed there, and the view says which session was deleted; the
// session shown stays, and the keyboard stays in its composer, where typing goes on.
TEST_P(SessionDeletedElsewhere, AnotherSessionsStoredDraftComesBackAndTheUserIsTold)
{
    const Case c = GetParam();
    SignedInTestShell& window = *m_window;
    ChatController* chat = m_chat;
    CenterChatView* view = m_view;
    const QStringList ids = window.routes->sessionIDs();
    ASSERT_GE(ids.size(), 3);
    const QString doomed = ids[1];
    const QString stays = ids[2];
    const QString title = window.routes->session(doomed).value(QStringLiteral("title")).toString();
    ASSERT_FALSE(title.isEmpty());
    ComposerTextInput* input = view->composer()->input();
    const auto typeIn = [&](const QString& session, const QString& text) {
        QCoro::waitFor(chat->selectSession(session));
        window.settle();
        input->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 60000))
            << describeFocus().toStdString();
        QTest::keyClicks(input, text);
    };
    const QString left = QStringLiteral("Notes for the churn review");
    typeIn(doomed, left);
    const QString here = QStringLiteral("Meanwhile here");
    typeIn(stays, here);
    ASSERT_EQ(chat->composerStore()->draft(), here);

    VorixTest::AccessibleEventLog log;
    window.routes->deleteSession(doomed, c.tellLive);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return chat->sessionListStore()->indexOfSession(doomed) < 0; }, 60000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return chat->composerStore()->draft().contains(left); }, 60000))
        << "the text typed in the deleted session is lost; draft now: "
        << chat->composerStore()->draft().toStdString();
    window.settle();
    EXPECT_TRUE(chat->composerStore()->draft().startsWith(here));
    EXPECT_EQ(input->toPlainText(), chat->composerStore()->draft());
    EXPECT_EQ(chat->sessionListStore()->selectedSessionID(), stays);

    expectTold(log, title);
    VorixTest::saveScreenshot(window.shell,
        QStringLiteral("other-session-deleted-elsewhere-") + QString::fromLatin1(c.name));

    // Typing goes on in the session shown; nothing is sent.
    EXPECT_EQ(QApplication::focusWidget(), input) << describeFocus().toStdString();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" ok"));
    window.settle();
    const QString now = chat->composerStore()->draft();
    EXPECT_TRUE(now.contains(QStringLiteral(" ok")) && now.contains(left)) << now.toStdString();
    EXPECT_TRUE(window.backend.requests(replyStream).isEmpty()) << "nothing was sent";
}

INSTANTIATE_TEST_SUITE_P(EverySessionView, SessionDeletedElsewhere,
    ::testing::Values(Case { "desktop_live", 1600, true }, Case { "desktop_list", 1600, false },
        Case { "compact_live", 520, true }, Case { "compact_list", 520, false }),
    caseName);

} // namespace sessionDeletedElsewhere
