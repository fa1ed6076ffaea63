// Where the keyboard is in the signed-in window: at the composer when the window first shows, so
// typing writes a message and Tab starts from there, and back at the composer once a credential
// request that came while nothing had the keyboard is answered.
#include "Core/Vault/VaultManagementController.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Vault/VaultDispenseAuthorizationSheet.h"

#include "SignedInTestShell.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

TEST(ShellFocus, TheComposerTakesTheKeyboardAtFirstAndAfterACredentialRequest)
{
    ShellModules::registerAll();
    VorixTest::SignedInTestShell::Options options;
    options.activate = true;
    VorixTest::SignedInTestShell window(options);
    QWidget* input = window.shell->desktopChat()->composer()->input();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 10000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello"));

    // A request of the agent comes while nothing in the window has the keyboard, as it may in
    // the window's first moments; once it is answered, the composer has the keyboard again.
    input->clearFocus();
    ASSERT_EQ(window.shell->window()->focusWidget(), nullptr);
    VaultManagementController* vault = window.shell->controllers().vault;
    VaultDispensePrompt prompt;
    prompt.id = QStringLiteral("request-1");
    prompt.kind = VaultDispensePromptKind::dispense;
    vault->enqueuePrompt(prompt);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<VaultDispenseAuthorizationSheet*>(window.openSheet()); }, 10000));
    vault->dismissPrompt(prompt.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.openSheet(); }, 10000));
    // The window manager makes the window behind active again.
    window.shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 10000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
}
