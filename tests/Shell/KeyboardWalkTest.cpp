// The signed-in window driven from the keyboard alone, in both layouts: Tab from the first
// control reaches every control in reading order without a trap, Shift+Tab walks the same way
// back, and every interactive element has a name for assistive technology.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ChatSessionDisplayState.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Shell/ShellControllers.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "support/ChatBackendRoutes.h"
#include "support/KeyboardWalk.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "ShellTestChat.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using VorixTest::ChatBackendRoutes;
using VorixTest::TestBackend;

namespace {

constexpr int presses = 80;

// A signed-in window over the loopback chat deployment, with the right panel's preview data.
struct SignedInWindow
{
    TestBackend& backend = TestBackend::shared();
    QTemporaryDir pending;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/d.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<ChatBackendRoutes> routes;
    QPointer<PlaceholderShell> shell;

    explicit SignedInWindow(int width)
    {
        backend.reset();
        ChatBackendRoutes::Options options;
        options.activity = false;
        routes = std::make_unique<ChatBackendRoutes>(options);
        routes->install(backend);
        ShellControllers controllers
            = VorixTest::backendShellControllers(auth.get(), backend.baseUrl(), pending.path());
        shell = new PlaceholderShell(controllers, &defaults);
        shell->resize(width, 900);
        shell->show();
        shell->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(shell));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return shell->controllers()
                    .chat->sessionListStore()
                    ->selectedSessionID()
                    .has_value();
            },
            60000));
        if (shell->desktop())
            shell->desktop()->finishAnimations();
        QTest::qWait(100);
    }
    ~SignedInWindow()
    {
        delete shell;
        backend.reset();
    }

    bool reachable(QWidget* widget) const
    {
        return widget->isVisible() && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    }

    // The controls Tab should meet, in reading order.
    QList<QWidget*> expectedOrder() const
    {
        QList<QWidget*> order;
        for (QWidget* widget : VorixTabOrder::readingOrder(shell)) {
            if (reachable(widget))
                order.append(widget);
        }
        return order;
    }

    // Presses `key` `count` times on whatever has the focus; the focused widget after each press.
    QList<QWidget*> walk(Qt::Key key, Qt::KeyboardModifiers modifiers, int count) const
    {
        QList<QWidget*> seen;
        for (int i = 0; i < count; ++i) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused)
                break;
            QTest::keyClick(focused, key, modifiers);
            seen.append(QApplication::focusWidget());
        }
        return seen;
    }
};

using KeyboardWalk::collectUnnamed;
using KeyboardWalk::describe;

// The walk with repeated presses on one control folded into one step. Only the transcript may
// keep the focus (it moves through a row's actions), and only for a few presses: more would be
// a trap.
QList<QWidget*> keyboardWalkSteps(const QList<QWidget*>& walk, const QString& layout)
{
    QList<QWidget*> steps;
    int repeats = 0;
    for (QWidget* widget : walk) {
        if (!steps.isEmpty() && steps.last() == widget) {
            ++repeats;
            EXPECT_EQ(widget->objectName(), QStringLiteral("transcript"))
                << layout.toStdString() << ": focus stays on " << describe(widget).toStdString();
            EXPECT_LE(repeats, 8) << layout.toStdString() << ": the transcript keeps the focus";
            continue;
        }
        repeats = 0;
        steps.append(widget);
    }
    return steps;
}

void checkWalk(SignedInWindow& window, const QString& layout)
{
    const QList<QWidget*> expected = window.expectedOrder();
    ASSERT_GT(expected.size(), 10) << layout.toStdString();
    expected.first()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), expected.first());
    VorixTest::saveScreenshot(window.shell, QStringLiteral("keyboard-first-") + layout);

    const QList<QWidget*> forward = window.walk(Qt::Key_Tab, Qt::NoModifier, presses);
    ASSERT_EQ(forward.size(), presses);
    VorixTest::saveScreenshot(window.shell, QStringLiteral("keyboard-walk-") + layout);
    // No trap: every press moves on, and the walk meets the controls in reading order,
    // starting over after the last one. Inside the transcript Tab first visits the current
    // row's actions, so the transcript may hold the focus for a few presses in a row.
    const QList<QWidget*> forwardSteps = keyboardWalkSteps(forward, layout);
    for (int i = 0; i < forwardSteps.size(); ++i) {
        const QWidget* wanted = expected.at((i + 1) % expected.size());
        ASSERT_EQ(forwardSteps.at(i), wanted)
            << layout.toStdString() << " step " << i + 1 << ": focus on "
            << describe(forwardSteps.at(i)).toStdString() << ", expected "
            << describe(wanted).toStdString();
    }
    // Back the same way.
    const QList<QWidget*> backward = window.walk(Qt::Key_Tab, Qt::ShiftModifier, presses);
    ASSERT_EQ(backward.size(), presses);
    const QList<QWidget*> backwardSteps = keyboardWalkSteps(backward, layout);
    const qsizetype last = expected.indexOf(forward.last());
    ASSERT_GE(last, 0);
    for (int i = 0; i < backwardSteps.size(); ++i) {
        const qsizetype at = ((last - 1 - i) % expected.size() + expected.size()) % expected.size();
        ASSERT_EQ(backwardSteps.at(i), expected.at(at))
            << layout.toStdString() << " back step " << i + 1 << ": focus on "
            << describe(backwardSteps.at(i)).toStdString();
    }

    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(window.shell), unnamed);
    EXPECT_TRUE(unnamed.isEmpty())
        << layout.toStdString() << ": " << unnamed.join(QStringLiteral(", ")).toStdString();
}

} // namespace

TEST(KeyboardWalk, DesktopWindowInReadingOrderWithoutATrap)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(VorixTheme::palette());
    ShellModules::registerAll();
    SignedInWindow window(1280);
    ASSERT_FALSE(window.shell->compact());
    const QList<QWidget*> expected = window.expectedOrder();

    // The columns in reading order: sidebar, chat header, transcript, composer, the right
    // panel's tabs, then its content.
    CenterChatView* chat = window.shell->desktopChat();
    auto firstIndexIn = [&](const char* name) {
        const QWidget* column = window.shell->findChild<QWidget*>(QString::fromLatin1(name));
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (column && (expected[i] == column || column->isAncestorOf(expected[i])))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype sidebar = firstIndexIn("desktopSidebar");
    const qsizetype header = firstIndexIn("chatHeader");
    const qsizetype transcript = expected.indexOf(chat->transcript());
    const qsizetype composer = expected.indexOf(chat->composer()->input());
    const qsizetype tabs = firstIndexIn("rightPanelHeader");
    const qsizetype panel = firstIndexIn("modulesPane");
    EXPECT_EQ(sidebar, 0);
    EXPECT_LT(sidebar, header);
    EXPECT_LT(header, transcript);
    EXPECT_LT(transcript, composer);
    EXPECT_LT(composer, tabs);
    EXPECT_LT(tabs, panel);
    checkWalk(window, QStringLiteral("desktop"));

    // Settings opened from the sidebar hand the focus back when they close.
    auto* openSettings = window.shell->findChild<QAbstractButton*>(QStringLiteral("openSettings"));
    ASSERT_NE(openSettings, nullptr);
    openSettings->setFocus(Qt::TabFocusReason);
    QTest::keyClick(openSettings, Qt::Key_Space);
    QWidget* settings = window.shell->desktop()->detachedContent();
    ASSERT_NE(settings, nullptr);
    QTest::qWait(50);
    auto* inside = settings->findChild<QAbstractButton*>();
    ASSERT_NE(inside, nullptr);
    inside->setFocus(Qt::TabFocusReason);
    window.shell->model()->returnToSessionAnchoredRoute();
    EXPECT_EQ(QApplication::focusWidget(), openSettings);
}

TEST(KeyboardWalk, CompactWindowInReadingOrderWithoutATrap)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(VorixTheme::palette());
    ShellModules::registerAll();
    SignedInWindow window(420);
    ASSERT_TRUE(window.shell->compact());
    // The desktop layout is hidden in the compact window: none of it is reachable, and none of
    // it shows to assistive technology.
    for (QWidget* widget : window.expectedOrder())
        EXPECT_FALSE(window.shell->desktop()->isAncestorOf(widget))
            << describe(widget).toStdString();
    QAccessibleInterface* desktop = QAccessible::queryAccessibleInterface(window.shell->desktop());
    ASSERT_TRUE(desktop);
    EXPECT_TRUE(desktop->state().invisible);
    checkWalk(window, QStringLiteral("compact"));
}
