// Where the keyboard is in the signed-in window: at the composer when the window first shows, so
// typing writes a message and Tab starts from there, and back at the composer once a credential
// request that came while nothing had the keyboard is answered; in a credential request that
// comes while the user types, which says why the window no longer answers; in the settings page
// once it opens; in the composer of a session just created.
#include "API/ChatSessionEventParser.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/Settings/SettingsContentView.h"
#include "VorixUI/Settings/SettingsDetachedView.h"
#include "VorixUI/MCP/ToolProvidersServerRow.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionsSheet.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "VorixUI/Vault/VaultDispenseAuthorizationSheet.h"

#include "SignedInTestShell.h"

#include "support/AccessibleEventLog.h"
#include "support/LongPanelTexts.h"
#include "support/ModuleRoutes.h"
#include "support/ProjectSources.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QListView>
#include <QMenu>
#include <QApplication>
#include <QCoroTask>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The widths the layout-switch tests cross the compact width between.
constexpr int wideWindow = 1600;
constexpr int narrowWindow = 520;

// A signed-in window `width` wide that is made active, with every module of the views.
VorixTest::SignedInTestShell::Options activeWindow(int width = wideWindow)
{
    ShellModules::registerAll();
    VorixTest::SignedInTestShell::Options options;
    options.width = width;
    options.activate = true;
    return options;
}

} // namespace

TEST(ShellFocus, TheComposerTakesTheKeyboardAtFirstAndAfterACredentialRequest)
{
    VorixTest::SignedInTestShell window(activeWindow());
    QWidget* input = window.shell->desktopChat()->composer()->input();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 60000))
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
        [&] { return qobject_cast<VaultDispenseAuthorizationSheet*>(window.openSheet()); }, 60000));
    vault->dismissPrompt(prompt.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.openSheet(); }, 60000));
    // The window manager makes the window behind active again.
    window.shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 60000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
}

namespace {

QString describeFocus()
{
    QWidget* focused = QApplication::focusWidget();
    return focused
        ? QString::fromLatin1(focused->metaObject()->className()) + u' ' + focused->objectName()
        : QStringLiteral("nothing");
}

QString describeWindow(QWidget* window)
{
    return window ? QString::fromLatin1(window->metaObject()->className()) : QStringLiteral("none");
}

// Counts the activations of a window, as the window system delivers them.
class ActivationCount : public QObject
{
public:
    explicit ActivationCount(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::WindowActivate;
        return false;
    }
};

// A signed-in window, active, and its sidebar's "New session" button.
struct NewSessionWindow
{
    NewSessionWindow()
        : window(activeWindow())
        , sidebar(window.shell->findChild<DesktopSidebar*>())
        , button(sidebar ? sidebar->findChild<QAbstractButton*>(QStringLiteral("newSession"))
                         : nullptr)
    {
    }
    VorixTest::SignedInTestShell window;
    DesktopSidebar* sidebar;
    QAbstractButton* button;
};

} // namespace

// A credential request that comes while the user types in the composer takes the keyboard: what
// is typed next lands in the request, not in a window that no longer answers, and a reader is
// told once what the request is and that the window waits for it.
TEST(ShellFocus, ACredentialRequestThatComesWhileTypingTakesTheKeyboardAndSaysSo)
{
    VorixTest::SignedInTestShell window(activeWindow());
    auto* input = static_cast<ComposerTextInput*>(window.shell->desktopChat()->composer()->input());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 60000))
        << describeFocus().toStdString();
    QTest::keyClicks(input, QStringLiteral("Deploy "));

    VorixTest::AccessibleEventLog log;
    VaultManagementController* vault = window.shell->controllers().vault;
    VaultDispensePrompt prompt;
    prompt.id = QStringLiteral("request-typed");
    prompt.kind = VaultDispensePromptKind::dispense;
    prompt.service = QStringLiteral("GitHub");
    prompt.targetTool = QStringLiteral("git.push");
    vault->enqueuePrompt(prompt);
    VorixSheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sheet = qobject_cast<VaultDispenseAuthorizationSheet*>(window.openSheet());
            return sheet != nullptr;
        },
        60000));
    // The keyboard is in the request.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && (focused == sheet || sheet->isAncestorOf(focused));
        },
        60000))
        << describeFocus().toStdString();
    EXPECT_EQ(QApplication::activeWindow(), sheet);
    QWidget* typedInto = QApplication::focusWidget();
    QTest::keyClick(typedInto, Qt::Key_Tab);
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << describeFocus().toStdString();
    EXPECT_EQ(input->toPlainText(), QStringLiteral("Deploy "))
        << "the message keeps what was typed";
    // The window manager gives the window behind its activation back (as it may when a request
    // that replaced another closed that one): the request takes it again, so typing still lands
    // in it rather than in a window that drops every key.
    ActivationCount behind(window.shell);
    window.shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return behind.count > 0; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, 60000))
        << "active: " << describeWindow(QApplication::activeWindow()).toStdString();
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << describeFocus().toStdString();
    // Said once, with what it asks and why the window waits.
    QStringList told;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            told += VorixTest::AccessibleEventLog::announcements(log.take());
            return !told.isEmpty();
        },
        60000));
    QTest::qWait(200);
    told += VorixTest::AccessibleEventLog::announcements(log.take());
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_TRUE(told.first().startsWith(sheet->title())) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("waiting for your decision")))
        << told.first().toStdString();
    VorixTest::saveScreenshot(sheet, QStringLiteral("vault-dispense-while-typing"));

    // The request is replaced by another (it expired while the service was away, and the
    // service raised it again): the new one has the keyboard as the first had.
    VaultDispensePrompt again = prompt;
    again.id = QStringLiteral("request-again");
    const QPointer<VorixSheet> first(sheet);
    vault->dismissPrompt(prompt.id);
    vault->enqueuePrompt(again);
    QPointer<VorixSheet> second;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            second = qobject_cast<VaultDispenseAuthorizationSheet*>(window.openSheet());
            return second && second != first;
        },
        60000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return second && second->isAncestorOf(QApplication::focusWidget())
                && QApplication::activeWindow() == second;
        },
        60000))
        << describeFocus().toStdString() << " in "
        << describeWindow(QApplication::activeWindow()).toStdString();

    vault->dismissPrompt(again.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.openSheet(); }, 60000));
}

// Settings opened from the sidebar's button take the keyboard: a control of the page has it at
// once (and the reader is told), so Escape closes the settings, which give the keyboard back to
// the button.
TEST(ShellFocus, SettingsTakeTheKeyboardWhenTheyOpen)
{
    VorixTest::SignedInTestShell window(activeWindow());
    auto* button = window.shell->findChild<QAbstractButton*>(QStringLiteral("openSettings"));
    ASSERT_NE(button, nullptr);
    // Tabbed to, from the control before it.
    const QList<QWidget*> order = VorixTabOrder::readingOrder(window.shell);
    const qsizetype at = order.indexOf(button);
    ASSERT_GT(at, 0);
    order[at - 1]->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(order[at - 1], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button) << describeFocus().toStdString();
    VorixTest::AccessibleEventLog log;
    QTest::keyClick(button, Qt::Key_Space);
    SettingsDetachedView* settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settings
                = qobject_cast<SettingsDetachedView*>(window.shell->desktop()->detachedContent());
            return settings && settings->isVisible();
        },
        60000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return settings->isAncestorOf(QApplication::focusWidget()); }, 60000))
        << describeFocus().toStdString();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(settings->page()->isAncestorOf(focused))
        << "a control of the page, not the header: " << describeFocus().toStdString();
    bool told = false;
    for (const auto& event :
        VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::Focus }))
        told |= event.object == focused;
    EXPECT_TRUE(told) << "the reader is told where the keyboard went";
    window.settle();
    VorixTest::saveScreenshot(window.shell, QStringLiteral("settings-keyboard-on-open"));

    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !window.shell->desktop()->detachedContent(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }, 60000))
        << describeFocus().toStdString();
}

// "New session" pressed twice while the backend is slow to create it, and the live events
// announce the new session before the create's answer comes (as they may): one create goes out,
// the list shows the session once, open, and the keyboard is in its composer, not on a row.
TEST(ShellFocus, ANewSessionPressedTwiceWhileItIsCreatedSlowlyIsOneRowWithTheKeyboard)
{
    NewSessionWindow shown;
    VorixTest::SignedInTestShell& window = shown.window;
    DesktopSidebar* sidebar = shown.sidebar;
    ASSERT_NE(sidebar, nullptr);
    QAbstractButton* button = shown.button;
    ASSERT_NE(button, nullptr);
    const QByteArray sessions = "/api/agent/sessions";
    window.backend.hold("POST", sessions, 1);
    // What the list shows comes from the create and the live events alone: a reload of the
    // whole list, which would mend it, waits until the end.
    window.backend.hold("GET", sessions, 1000);
    const QPoint at = button->mapTo(window.shell, button->rect().center());
    QTest::mouseClick(window.shell->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseClick(window.shell->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.backend.held("POST", sessions) == 1; }, 60000));

    // The backend has made the session; its live event comes before the create's answer (the
    // event as the live stream hands it to the controller).
    const QString created = window.routes->sessionIDs().first();
    const std::optional<Vorix::ChatSessionEvent> event
        = ChatSessionEventParser::parse(QString::fromUtf8(QJsonDocument(
            QJsonObject { { "type", "session.lifecycle_changed" }, { "session_id", created },
                { "phase", "created" }, { "summary", window.routes->session(created) } })
                                                              .toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(event);
    ChatController* chat = window.shell->controllers().chat;
    chat->applyLive(*event);
    ASSERT_GE(chat->sessionListStore()->indexOfSession(created), 0);
    window.backend.release("POST", sessions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar->isCreatingSession(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return chat->sessionListStore()->selectedSessionID() == created; }, 60000));
    window.settle();

    int posts = 0;
    for (const VorixTest::RecordedRequest& request : window.backend.requests(sessions))
        posts += request.method == "POST";
    EXPECT_EQ(posts, 1);
    QStringList rows;
    for (const auto& entry : sidebar->sessionModel()->entries())
        rows << entry.id;
    EXPECT_EQ(rows.count(created), 1) << rows.join(", ").toStdString();
    // Its row is the one shown open.
    const QModelIndexList open = sidebar->sessionList()->selectionModel()->selectedRows();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(sidebar->sessionModel()->entryAt(open.first().row()).id, created);
    QWidget* input = window.shell->desktopChat()->composer()->input();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 60000))
        << describeFocus().toStdString();
    // Typing goes into the new session.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Plan"));
    EXPECT_EQ(chat->composerStore()->activeSessionIDForDraft(), created);
    EXPECT_EQ(chat->composerStore()->draft(), QStringLiteral("Plan"));
    window.backend.release("GET", sessions);
}

// "New session" pressed from the keyboard, and Space and Return pressed again at once while the
// backend holds the create: the button keeps the keyboard (busy, and read as busy), so the keys
// land on it and nowhere else: one create goes out, the tab shown stays the one the user chose.
// Once the session is made, the keyboard is in its composer.
TEST(ShellFocus, KeysOnNewSessionWhileItIsCreatedStayOnItAndThenGoToTheNewComposer)
{
    NewSessionWindow shown;
    VorixTest::SignedInTestShell& window = shown.window;
    DesktopSidebar* sidebar = shown.sidebar;
    ASSERT_NE(sidebar, nullptr);
    QAbstractButton* button = shown.button;
    auto* myTab = sidebar->findChild<QAbstractButton*>(QStringLiteral("tab_my"));
    ASSERT_TRUE(button && myTab);
    ASSERT_TRUE(myTab->isChecked());
    const QByteArray sessions = "/api/agent/sessions";
    window.backend.hold("POST", sessions, 1);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(window.shell->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.backend.held("POST", sessions) == 1; }, 60000));
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Space })
        QTest::keyClick(window.shell->windowHandle(), key);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), button) << describeFocus().toStdString();
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(button)->state().busy);
    EXPECT_TRUE(myTab->isChecked()) << "the tab shown changed";

    window.backend.release("POST", sessions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar->isCreatingSession(); }, 60000));
    QWidget* input = window.shell->desktopChat()->composer()->input();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 60000))
        << describeFocus().toStdString();
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(button)->state().busy);
    int posts = 0;
    for (const VorixTest::RecordedRequest& request : window.backend.requests(sessions))
        posts += request.method == "POST";
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(myTab->isChecked());
}

// The compact layout (a window 520 pixels wide): Sessions, then "New" pressed from the keyboard,
// and Space and Return pressed again while the backend holds the create: the keys stay on the
// busy button and the tab shown stays the chat. Once the session is made the sheet closes and the
// keyboard is in the new session's composer, so what is typed next is its message.
TEST(ShellFocus, NewInTheCompactSessionsSheetPutsTheKeyboardInTheNewComposer)
{
    VorixTest::SignedInTestShell window(activeWindow(narrowWindow));
    MobileShellView* compact = window.shell->compact();
    ASSERT_NE(compact, nullptr);
    ASSERT_EQ(compact->selectedTab(), MobileTab::chat);
    auto* sessions
        = compact->chatView()->findChild<QAbstractButton*>(QStringLiteral("sessionsButton"));
    ASSERT_NE(sessions, nullptr);
    sessions->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.shell->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return compact->sessionsSheet() != nullptr; }, 60000));
    SessionsSheet* sheet = compact->sessionsSheet();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    auto* button = sheet->findChild<QAbstractButton*>(QStringLiteral("newSession"));
    ASSERT_NE(button, nullptr);

    const QByteArray path = "/api/agent/sessions";
    window.backend.hold("POST", path, 1);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.backend.held("POST", path) == 1; }, 60000));
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Space })
        QTest::keyClick(sheet->windowHandle(), key);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), button) << describeFocus().toStdString();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(button)->state().busy);

    window.backend.release("POST", path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return compact->sessionsSheet() == nullptr; }, 60000));
    // The window manager makes the window behind the sheet active again.
    window.shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
    QWidget* input = compact->chatView()->composer()->input();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 60000))
        << describeFocus().toStdString();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello world"));
    ChatController* chat = window.shell->controllers().chat;
    EXPECT_EQ(chat->composerStore()->draft(), QStringLiteral("hello world"));
    EXPECT_EQ(compact->selectedTab(), MobileTab::chat);
    int posts = 0;
    for (const VorixTest::RecordedRequest& request : window.backend.requests(path))
        posts += request.method == "POST";
    EXPECT_EQ(posts, 1);
}

// The window narrows and widens while the keyboard is in the composer: the composer of the new
// layout takes it, with the draft and the cursor where they were, so typing goes on. On a
// control the new layout does not show (a sidebar tab), the keyboard rests where no key acts: the
// keys typed next change neither the tab nor the session.
TEST(ShellFocus, ALayoutSwitchLeavesTheKeyboardInTheComposerOrWhereNoKeyActs)
{
    VorixTest::SignedInTestShell window(activeWindow(1280));
    ChatController* chat = window.shell->controllers().chat;
    QWidget* desktopInput = window.shell->desktopChat()->composer()->input();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == desktopInput; }, 60000));
    QTest::keyClicks(desktopInput, QStringLiteral("Meet at"));

    window.shell->resize(520, 900);
    window.settle();
    MobileShellView* compact = window.shell->compact();
    ASSERT_NE(compact, nullptr);
    QWidget* compactInput = compact->chatView()->composer()->input();
    EXPECT_EQ(QApplication::focusWidget(), compactInput) << describeFocus().toStdString();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" noon"));
    EXPECT_EQ(chat->composerStore()->draft(), QStringLiteral("Meet at noon"));

    window.shell->resize(1280, 900);
    window.settle();
    EXPECT_EQ(QApplication::focusWidget(), desktopInput) << describeFocus().toStdString();

    // A sidebar tab has the keyboard as the window narrows.
    auto* sidebar = window.shell->findChild<DesktopSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    auto* archived = sidebar->findChild<QAbstractButton*>(QStringLiteral("tab_archived"));
    ASSERT_NE(archived, nullptr);
    archived->setFocus(Qt::TabFocusReason);
    const std::optional<QString> open = chat->sessionListStore()->selectedSessionID();
    const SidebarSessionTab tab = chat->sessionListStore()->selectedSidebarTab();
    window.shell->resize(520, 900);
    window.settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_FALSE(focused->focusPolicy() & Qt::TabFocus) << describeFocus().toStdString();
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Right, Qt::Key_Space })
        QTest::keyClick(window.shell->windowHandle(), key);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.shell->compact()->selectedTab(), MobileTab::chat);
    EXPECT_EQ(chat->sessionListStore()->selectedSessionID(), open);
    EXPECT_EQ(chat->sessionListStore()->selectedSidebarTab(), tab);
    EXPECT_EQ(chat->composerStore()->draft(), QStringLiteral("Meet at noon"));
}

namespace {

// The fields of `window` that take typing, in reading order.
QList<QWidget*> typingFields(QWidget* window)
{
    QList<QWidget*> fields;
    for (QWidget* control : VorixTabOrder::readingOrder(window)) {
        if (!control->isVisible() || !control->isEnabled())
            continue;
        const auto* line = qobject_cast<QLineEdit*>(control);
        const auto* plain = qobject_cast<QPlainTextEdit*>(control);
        const auto* rich = qobject_cast<QTextEdit*>(control);
        if ((line && !line->isReadOnly()) || (plain && !plain->isReadOnly())
            || (rich && !rich->isReadOnly()))
            fields.append(control);
    }
    return fields;
}

QString textOf(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field))
        return plain->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(field))
        return rich->toPlainText();
    return {};
}

// Types into every field of `root` shown a text of its own, starting with `prefix`; the texts the
// fields took.
QStringList typeIntoFieldsOf(QWidget* root, const QString& prefix)
{
    QStringList typed;
    const QList<QWidget*> fields = typingFields(root);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QWidget* field = fields[i];
        field->setFocus(Qt::TabFocusReason);
        const QString before = textOf(field);
        const QString text = QStringLiteral("%1%2x").arg(prefix).arg(i);
        QTest::keyClicks(field, text);
        if (textOf(field) != before && textOf(field).contains(text))
            typed << text;
    }
    return typed;
}

// Where the cursor of a field is, in its text.
int cursorOf(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->cursorPosition();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field))
        return plain->textCursor().position();
    if (const auto* rich = qobject_cast<const QTextEdit*>(field))
        return rich->textCursor().position();
    return -1;
}

// Whether a field under `root` shown holds `text`.
bool shownIn(QWidget* root, const QString& text)
{
    for (QWidget* field : root->findChildren<QWidget*>()) {
        if (field->isVisible() && textOf(field).contains(text))
            return true;
    }
    return false;
}

// Whether a field of a window shown holds `text`.
bool shownInAField(const QString& text)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && shownIn(window, text))
            return true;
    }
    return false;
}

int writesAt(const VorixTest::TestBackend& backend)
{
    int writes = 0;
    for (const VorixTest::RecordedRequest& request : backend.requests())
        writes += request.method != "GET";
    return writes;
}

// Every kind of sheet the views define, read from their code.
QSet<QString> sheetClassesOfTheViews()
{
    static const QRegularExpression kind(
        QStringLiteral(R"(class\s+(\w+)\s*:\s*public\s+VorixSheet\b)"));
    QSet<QString> defined;
    for (const VorixTest::ProjectSource& source :
        VorixTest::projectSources({ QStringLiteral("VorixUI") }, { QStringLiteral("*.h") })) {
        for (auto match = kind.globalMatch(source.text); match.hasNext();)
            defined.insert(match.next().captured(1));
    }
    return defined;
}

// The sheet that is active now, once the window system made it so.
VorixSheet* activeSheet(const VorixTest::SignedInTestShell& window)
{
    VorixSheet* sheet = nullptr;
    if (!QTest::qWaitFor([&] { return (sheet = window.openSheet()) != nullptr; }, 60000))
        return nullptr;
    sheet->activateWindow();
    return QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
}

} // namespace

// Every sheet of both layouts, with text typed in each of its fields, while the window crosses
// the compact width: what is typed stays shown (in the sheet, which stays open, or in the field
// the sheet's content moved to, which takes the keyboard), and once the sheet closes after its
// opener went from the screen with its layout, the keyboard rests where no key acts, never on
// "Collapse sidebar" or another control: Space and Return change nothing and write nothing.
TEST(ShellFocus, EverySheetKeepsWhatIsTypedAndTheKeyboardAcrossALayoutSwitch)
{
    VorixTest::SignedInTestShell window(activeWindow());
    ShellViewModel* model = window.shell->model();

    struct Opening
    {
        QString name;
        // The width it opens at; the window then crosses to the other.
        int width;
        std::function<void()> open;
        // How the user closes it: Escape unless given.
        std::function<void(VorixSheet*)> close = {};
    };
    // The compact layout's own sheets, opened from the chat tab's buttons from the keyboard.
    const auto fromCompactChat = [&](const char* button) {
        return [&window, button] {
            MobileShellView* compact = window.shell->compact();
            ASSERT_NE(compact, nullptr);
            compact->tabButton(MobileTab::chat)->click();
            auto* opener = compact->chatView()->findChild<QAbstractButton*>(button);
            ASSERT_NE(opener, nullptr);
            opener->setFocus(Qt::TabFocusReason);
            QTest::keyClick(window.shell->windowHandle(), Qt::Key_Space);
        };
    };
    std::vector<Opening> openings {
        { QStringLiteral("compact-session-context"), narrowWindow,
            fromCompactChat("rightPanelButton") },
        { QStringLiteral("compact-sessions"), narrowWindow, fromCompactChat("sessionsButton") },
    };
    for (const VorixTest::SheetOpening& opening : VorixTest::desktopSheetOpenings(window))
        openings.push_back({ opening.name, wideWindow, opening.open });
    // A credential request of the agent comes unasked; it goes once answered or withdrawn.
    VaultManagementController* vault = window.shell->controllers().vault;
    ASSERT_NE(vault, nullptr);
    VaultDispensePrompt prompt;
    prompt.id = QStringLiteral("request-across-layouts");
    prompt.kind = VaultDispensePromptKind::dispense;
    openings.push_back({ QStringLiteral("credential-request"), wideWindow,
        [vault, prompt] { vault->enqueuePrompt(prompt); },
        [vault, prompt](VorixSheet*) { vault->dismissPrompt(prompt.id); } });
    QSet<QString> met;

    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name.toStdString());
        window.shell->resize(opening.width, 900);
        window.settle();
        window.shell->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
        opening.open();
        VorixSheet* sheet = activeSheet(window);
        ASSERT_NE(sheet, nullptr);
        const QPointer<VorixSheet> open = sheet;
        met.insert(QString::fromLatin1(sheet->metaObject()->className()));
        const QStringList typed = typeIntoFieldsOf(sheet, QStringLiteral("kept"));
        const int writesBefore = writesAt(window.backend);

        // Across the compact width.
        const int other = opening.width == wideWindow ? narrowWindow : wideWindow;
        window.shell->resize(other, 900);
        window.settle();
        if (!open || !open->isVisible()) {
            // The window manager makes the window behind a sheet that closed active again.
            window.shell->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
            QCoreApplication::processEvents();
        }
        for (const QString& text : typed)
            EXPECT_TRUE(shownInAField(text)) << text.toStdString() << " is lost";
        QWidget* focused = QApplication::focusWidget();
        const bool inOpenSheet = open && open->isVisible() && focused && focused->window() == open;
        const bool inTheMovedField
            = focused && !typed.isEmpty() && textOf(focused).contains(typed.last());
        EXPECT_TRUE(inOpenSheet || inTheMovedField) << describeFocus().toStdString();

        // The sheet closes (if it is still open) after its opener left the screen with its
        // layout: the keyboard rests where no key acts.
        if (open && open->isVisible()) {
            open->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(open));
            if (opening.close)
                opening.close(open);
            else
                QTest::keyClick(open->windowHandle(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 60000));
            window.shell->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
            QCoreApplication::processEvents();
            focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << "the keyboard is on nothing";
            EXPECT_TRUE(
                VorixKeyboardPlace::isPlace(focused) || !(focused->focusPolicy() & Qt::TabFocus))
                << describeFocus().toStdString();
            const SidebarState sidebar = model->sidebarState();
            const AppRoute route = model->route();
            for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Space })
                QTest::keyClick(window.shell->windowHandle(), key);
            QCoreApplication::processEvents();
            EXPECT_EQ(model->sidebarState().isVisible, sidebar.isVisible)
                << "a key collapsed the sidebar";
            EXPECT_EQ(model->route(), route);
            EXPECT_EQ(window.openSheet(), nullptr) << "a key opened a sheet";
        }
        EXPECT_EQ(writesAt(window.backend), writesBefore);
        window.closeExtras();
        // What was moved into the right panel is cleared for the next sheet.
        for (QWidget* field : typingFields(window.shell)) {
            if (auto* line = qobject_cast<QLineEdit*>(field))
                line->clear();
        }
    }

    // Every kind of sheet the views define was met.
    const QSet<QString> defined = sheetClassesOfTheViews();
    EXPECT_TRUE(defined.contains(QStringLiteral("SessionsSheet"))) << "no sheet found in the code";
    const QStringList unmet = (defined - met).values();
    EXPECT_TRUE(unmet.isEmpty()) << "sheets not walked: " << unmet.join(u' ').toStdString();
}

namespace {

// The right panel's lists, the tool providers and the vault read once more from the backend, as
// their refreshes do, and shown.
void readPanelLists(const VorixTest::SignedInTestShell& window)
{
    const ShellControllers controllers = window.shell->controllers();
    QCoro::waitFor(controllers.rightPanel->refresh(false));
    QCoro::waitFor(controllers.toolProviders->refresh());
    QCoro::waitFor(controllers.vault->refresh());
    window.settle();
}

// The vault's health, settings and audit log, read with its credentials: a vault that reads
// well.
void serveVaultState(VorixTest::TestBackend& backend)
{
    const auto json = [](const QJsonObject& object) {
        return VorixTest::BackendReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    backend.route("GET", "/api/vault/health",
        json({ { "status", "ok" }, { "kms", QJsonObject { { "reachable", true } } } }));
    backend.route("GET", "/api/vault/settings",
        json({ { "redaction_level", "strict" }, { "audit_enabled", true } }));
    backend.route("GET", "/api/vault/audit/me", json({ { "items", QJsonArray {} } }));
}

// The view of `route`, once the window shows it.
template <typename View>
View* shownView(const VorixTest::SignedInTestShell& window, const AppRoute& route)
{
    window.navigate(route);
    window.settle();
    return window.shell->findChild<View*>();
}

} // namespace

// Every sheet opened on one item of a list (a job, a server, a skill, a note, a credential), the
// class read from the views' code: with text typed in each of its fields and the keyboard on its
// write, the item is deleted elsewhere (the backend's list no longer has it) and the view's next
// read shows that. The sheet stays open with every field as typed and says in plain words that
// the item was deleted elsewhere; the keyboard rests on that notice, and neither its write
// pressed from code nor the keys typed next (Space, Return) send anything to the backend.
TEST(ShellFocus, EveryItemSheetKeepsWhatIsTypedAndWritesNothingOnceItsItemIsDeletedElsewhere)
{
    ShellModules::registerAll();
    VorixTest::SignedInTestShell::Options options;
    options.activate = true;
    options.panelsFromBackend = true;
    VorixTest::SignedInTestShell window(options);
    VorixTest::TestBackend& backend = window.backend;
    const ShellControllers controllers = window.shell->controllers();
    VorixTest::serveLongPanelTexts(backend, QStringLiteral("Ship the release notes"));
    serveVaultState(backend);
    const auto readLists = [&] { readPanelLists(window); };
    readLists();
    const auto empty = [](const char* key) {
        return VorixTest::BackendReply::json(QJsonDocument(
            QJsonObject { { QLatin1String(key),
                QJsonArray {} } }).toJson(QJsonDocument::Compact));
    };

    struct Case
    {
        // The sheet's class, or for a sheet of the plain frame its object name.
        QString kind;
        std::function<void()> open;
        // The read of the list that no longer has the item.
        QByteArray path;
        VorixTest::BackendReply without;
    };
    // The first item of each list, in the view that shows it.
    const RightPanelSnapshot& panel = controllers.rightPanel->snapshot();
    const auto cronCard = [&] {
        auto* card = shownView<CronJobsCard>(window, AppRoute::dashboard());
        EXPECT_FALSE(panel.dashboard.cronJobs.isEmpty());
        return panel.dashboard.cronJobs.isEmpty() ? nullptr : card;
    };
    const std::vector<Case> cases {
        { QStringLiteral("CronJobEditorSheet"),
            [&] {
                if (CronJobsCard* card = cronCard())
                    card->openEdit(panel.dashboard.cronJobs.first());
            },
            "/api/cron/jobs", empty("items") },
        { QStringLiteral("cronDeleteConfirm"),
            [&] {
                if (CronJobsCard* card = cronCard())
                    card->askDelete(panel.dashboard.cronJobs.first());
            },
            "/api/cron/jobs", empty("items") },
        { QStringLiteral("MCPServerEditSheet"),
            [&] {
                auto* pane
                    = shownView<ToolProvidersPane>(window, AppRoute::toolkit(ToolkitTab::mcp));
                if (pane && !pane->rows().isEmpty())
                    pane->openEditSheet(pane->rows().first()->config());
            },
            "/api/tool-providers/mcp/servers", empty("servers") },
        { QStringLiteral("SkillEditorSheet"),
            [&] {
                auto* skills
                    = shownView<ToolkitSkillsView>(window, AppRoute::toolkit(ToolkitTab::skills));
                if (skills && !panel.skills.isEmpty())
                    skills->beginEditSkill(panel.skills.first());
            },
            "/api/agent/skills", empty("skills") },
        { QStringLiteral("WorkingMemoryEditSheet"),
            [&] {
                auto* notes = shownView<WorkingMemoryPanel>(
                    window, AppRoute::workingMemory(WorkingMemoryTab::all));
                if (notes && !notes->cards().isEmpty())
                    notes->openEditor(notes->cards().first()->item());
            },
            "/api/agent/working-memory", empty("items") },
        { QStringLiteral("revokeAlert"),
            [&] {
                auto* vault = shownView<VaultManagerView>(window, AppRoute::vault());
                if (vault && !controllers.vault->credentials().isEmpty())
                    vault->requestRevoke(controllers.vault->credentials().first().id);
            },
            "/api/vault/credentials", VorixTest::BackendReply::json("[]") },
    };
    // Sheets that act on no one item of a refreshed list: new things (a server, a credential),
    // a whole list or document (the inbox, the sessions, an import, the audit log, the modules),
    // a request of the agent its presenter withdraws, and the attention item's sheet, which
    // follows its feed as the rows do.
    const QSet<QString> onNoListedItem { QStringLiteral("AttentionDetailSheet"),
        QStringLiteral("AttentionInboxSheet"), QStringLiteral("SessionsSheet"),
        QStringLiteral("ModulesSheet"), QStringLiteral("MCPServersJSONSheet"),
        QStringLiteral("VaultEnrollmentSheet"), QStringLiteral("VaultAuditView"),
        QStringLiteral("VaultDispenseAuthorizationSheet") };

    QSet<QString> met;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.kind.toStdString());
        window.shell->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
        item.open();
        VorixSheet* sheet = activeSheet(window);
        ASSERT_NE(sheet, nullptr);
        const QPointer<VorixSheet> open = sheet;
        const QString className = QString::fromLatin1(sheet->metaObject()->className());
        met.insert(className == u"VorixSheet" ? sheet->objectName() : className);
        const QStringList typed = typeIntoFieldsOf(sheet, QStringLiteral("kept"));
        // The keyboard is on the sheet's write (Save, or the confirmation) as the item goes.
        QAbstractButton* write = sheet->saveButton();
        if (!write || !write->isVisible()) {
            for (auto* button : sheet->findChildren<VorixPrimaryButton*>())
                if (button->isVisible())
                    write = button;
        }
        ASSERT_TRUE(write && write->isVisible());
        write->setFocus(Qt::TabFocusReason);
        const int writesBefore = writesAt(backend);

        backend.route("GET", item.path, item.without);
        readLists();

        ASSERT_TRUE(open && open->isVisible()) << "the sheet closed with what was typed";
        VorixTest::saveScreenshot(sheet, QStringLiteral("item-deleted-elsewhere-") + item.kind);
        const QStringList shown = VorixTest::shownLabelTexts();
        EXPECT_TRUE(shown.contains(QStringLiteral("Deleted elsewhere")))
            << shown.join(u'|').toStdString();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& text) {
            return text.contains(QStringLiteral("deleted elsewhere"))
                && text.contains(QStringLiteral("cannot be saved"));
        })) << shown.join(u'|').toStdString();
        for (const QString& text : typed) {
            bool kept = false;
            for (QWidget* field : typingFields(sheet))
                kept = kept || textOf(field).contains(text);
            EXPECT_TRUE(kept) << text.toStdString() << " is lost";
        }
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the keyboard is on nothing";
        EXPECT_TRUE(focused->window() == sheet && VorixKeyboardPlace::isPlace(focused)
            && focused->accessibleName().contains(QStringLiteral("deleted elsewhere")))
            << describeFocus().toStdString();

        // The write, pressed from code, and the keys typed next send nothing.
        write->click();
        ASSERT_TRUE(open && open->isVisible()) << "the sheet closed";
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Space, Qt::Key_Return })
            QTest::keyClick(sheet->windowHandle(), key);
        for (QWidget* field : typingFields(sheet)) {
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(sheet->windowHandle(), Qt::Key_Return);
            ASSERT_TRUE(open && open->isVisible()) << "Return closed the sheet";
        }
        window.settle();
        EXPECT_EQ(writesAt(backend), writesBefore) << "a write for a deleted item went out";
        EXPECT_TRUE(open && open->isVisible());

        window.closeExtras();
        window.settle();
        VorixTest::serveLongPanelTexts(backend, QStringLiteral("Ship the release notes"));
        readLists();
    }

    // Every sheet the views define on one item was met; a new one fails here until it follows
    // its list.
    const QSet<QString> defined = sheetClassesOfTheViews();
    EXPECT_TRUE(defined.contains(QStringLiteral("CronJobEditorSheet"))) << "no sheet found";
    const QStringList unmet = (defined - met - onNoListedItem).values();
    EXPECT_TRUE(unmet.isEmpty()) << "sheets on an item not walked: "
                                 << unmet.join(u' ').toStdString();
}

// Every sheet opened from a control of a list's row, found by walking the first row of every list
// the modules show (its buttons, and the actions of its menus): a refresh builds the row anew
// under the sheet (every item's texts changed at the backend), then the user closes the sheet.
// The keyboard goes to the same control of the row built in its place, never to "Collapse
// sidebar" or a control elsewhere, so the next Space presses what the user had pressed before.
TEST(ShellFocus, ASheetOpenedFromARowGivesTheKeyboardToTheRowBuiltAnewWhenItCloses)
{
    ShellModules::registerAll();
    VorixTest::SignedInTestShell::Options options;
    options.activate = true;
    options.panelsFromBackend = true;
    VorixTest::SignedInTestShell window(options);
    const QString before = QStringLiteral("Ship the release notes");
    VorixTest::serveLongPanelTexts(window.backend, before);
    serveVaultState(window.backend);
    readPanelLists(window);

    // The rows of the lists shown now: each list's first row.
    const auto firstRows = [&] {
        QList<QWidget*> rows;
        for (auto* list : window.shell->findChildren<VorixLazyColumn*>()) {
            if (list->isVisible() && !list->builtRows().isEmpty())
                rows.append(list->builtRows().first());
        }
        return rows;
    };
    // The sheet a key on `opener` opens, directly or through the action `action` of the menu it
    // pops up; none when it opens no sheet.
    bool fromMenu = false;
    const auto openFrom = [&](QWidget* opener, int action) -> VorixSheet* {
        opener->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.shell->windowHandle(), Qt::Key_Space);
        QCoreApplication::processEvents();
        fromMenu = false;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            fromMenu = true;
            const QList<QAction*> actions = menu->actions();
            if (action < 0 || action >= actions.size() || !actions[action]->isEnabled()) {
                menu->close();
                return nullptr;
            }
            menu->setActiveAction(actions[action]);
            QTest::keyClick(menu, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        return window.openSheet();
    };

    // The openings whose row a refresh built anew, and those whose row it kept.
    QSet<QString> rebuilt;
    QSet<QString> kept;
    for (const AppRoute& route : VorixTest::moduleRoutes()) {
        window.navigate(route);
        window.settle();
        const int lists = firstRows().size();
        for (int list = 0; list < lists; ++list) {
            QWidget* row = firstRows().value(list);
            ASSERT_NE(row, nullptr);
            const QString rowKind = QString::fromLatin1(row->metaObject()->className());
            QStringList openers;
            for (auto* button : row->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->isEnabled() && !button->isCheckable()
                    && (button->focusPolicy() & Qt::TabFocus) && !button->objectName().isEmpty())
                    openers << button->objectName();
            }
            for (const QString& name : std::as_const(openers)) {
                for (int action = 0; action < 8; ++action) {
                    SCOPED_TRACE(QStringLiteral("%1: %2 %3, action %4")
                                     .arg(route.routeID(), rowKind, name)
                                     .arg(action)
                                     .toStdString());
                    window.shell->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
                    QWidget* shownRow = firstRows().value(list);
                    ASSERT_NE(shownRow, nullptr);
                    auto* opener = shownRow->findChild<QAbstractButton*>(name);
                    if (!opener || !opener->isVisible())
                        break;
                    const QPointer<QWidget> oldRow = shownRow;
                    VorixSheet* sheet = openFrom(opener, action);
                    if (!sheet) {
                        if (QApplication::activePopupWidget())
                            QApplication::activePopupWidget()->close();
                        window.closeExtras();
                        if (!fromMenu)
                            break;
                        continue;
                    }
                    const QPointer<VorixSheet> open = sheet;
                    const QString opening = rowKind + u' ' + name + u' ' + QString::number(action);

                    // The row is built anew under the sheet (a list that rewords its rows in
                    // place keeps the opener).
                    VorixTest::serveLongPanelTexts(window.backend, before + QStringLiteral(" v2"));
                    readPanelLists(window);
                    (!oldRow || !oldRow->isVisible() ? rebuilt : kept).insert(opening);

                    open->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(open));
                    QTest::keyClick(open->windowHandle(), Qt::Key_Escape);
                    ASSERT_TRUE(
                        QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 60000));
                    window.shell->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
                    QCoreApplication::processEvents();
                    QWidget* nowShown = firstRows().value(list);
                    QWidget* focused = QApplication::focusWidget();
                    ASSERT_TRUE(nowShown && focused) << describeFocus().toStdString();
                    EXPECT_TRUE(nowShown->isAncestorOf(focused) && focused->objectName() == name)
                        << describeFocus().toStdString();

                    window.closeExtras();
                    VorixTest::serveLongPanelTexts(window.backend, before);
                    readPanelLists(window);
                    if (!fromMenu)
                        break;
                }
            }
        }
    }
    // The walk met rows a refresh builds anew; what it walked is in the test's record.
    RecordProperty("rebuilt", QStringList(rebuilt.values()).join(u", ").toStdString());
    RecordProperty("kept", QStringList(kept.values()).join(u", ").toStdString());
    EXPECT_FALSE(rebuilt.isEmpty()) << "no row opening a sheet was built anew";
}


// What is typed in the modules of one layout (the desktop's right panel column, the compact
// layout's module tabs) is shown in the same modules of the other once the window crosses the
// compact width, either way; the field that had the keyboard has it in the new layout with its
// cursor where it was, and nothing is written. The modules and their fields are read from the
// views: every route the compact layout has a tab for, every field its module shows.
TEST(ShellFocus, WhatIsTypedInTheModulesGoesWithALayoutSwitchAndTheKeyboardWithIt)
{
    VorixTest::SignedInTestShell window(activeWindow());
    ShellViewModel* model = window.shell->model();
    window.shell->resize(narrowWindow, 900);
    window.settle();
    MobileShellView* compact = window.shell->compact();
    ASSERT_NE(compact, nullptr);
    // Where the compact layout shows the modules: the routes of its "Session context" sheet
    // (no tab), then the tabs that show modules, with the routes they show.
    QList<std::pair<std::optional<MobileTab>, AppRoute>> tabs;
    for (const AppRoute& route : MobileShellView::modulesSheetRoutes())
        tabs.append({ std::nullopt, route });
    const qsizetype sheetRoutes = tabs.size();
    for (const MobileTab tab : { MobileTab::dashboard, MobileTab::chat, MobileTab::toolkit,
             MobileTab::usage, MobileTab::settings }) {
        if (ModulesPane* pane = compact->modulesTab(tab))
            tabs.append({ tab, pane->route() });
    }
    ASSERT_GT(sheetRoutes, 0);
    ASSERT_GT(tabs.size(), sheetRoutes);
    const auto desktopColumn
        = [&] { return window.shell->desktop()->findChild<RightPanelColumn*>(); };
    const auto showInColumn = [&](const AppRoute& route) {
        RightPanelState state = model->rightPanelState();
        state.isVisible = true;
        state.selectedRoute = route;
        model->setRightPanelState(state);
        window.settle();
    };

    for (const bool widening : { true, false }) {
        SCOPED_TRACE(widening ? "widening" : "narrowing");
        window.shell->resize(widening ? narrowWindow : wideWindow, 900);
        window.settle();
        window.shell->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
        // The module of tab `i` in the layout that is wide (or not): shown, and its root. The
        // compact "Session context" sheet opens as its button opens it.
        const auto showModule = [&](qsizetype i, bool inCompact) -> QWidget* {
            if (!inCompact) {
                showInColumn(tabs[i].second);
                return desktopColumn();
            }
            compact = window.shell->compact();
            if (!compact)
                return nullptr;
            if (!tabs[i].first) {
                compact->showModulesSheet();
                ModulesSheet* sheet = compact->modulesSheet();
                sheet->showRoute(tabs[i].second);
                window.settle();
                return sheet;
            }
            compact->selectTab(*tabs[i].first);
            window.settle();
            return compact->tabPage(*tabs[i].first);
        };
        // Typed into every module's fields, tab after tab; the keyboard goes back to the last
        // field typed in, its cursor moved back into the text. (What is typed in the compact
        // sheet goes with the sheet, which every sheet's walk follows.)
        QHash<qsizetype, QStringList> typed;
        qsizetype lastModule = -1;
        for (qsizetype i = widening ? sheetRoutes : 0; i < tabs.size(); ++i) {
            QWidget* root = showModule(i, widening);
            ASSERT_NE(root, nullptr);
            typed[i] = typeIntoFieldsOf(root, QStringLiteral("%1m%2t").arg(widening).arg(i));
            if (!typed[i].isEmpty())
                lastModule = i;
        }
        ASSERT_NE(lastModule, -1) << "no module shows a field to type in";
        QWidget* typing = nullptr;
        for (QWidget* field : typingFields(showModule(lastModule, widening))) {
            if (textOf(field).contains(typed[lastModule].last()))
                typing = field;
        }
        ASSERT_NE(typing, nullptr);
        typing->setFocus(Qt::TabFocusReason);
        QTest::keyClick(typing, Qt::Key_Left);
        QTest::keyClick(typing, Qt::Key_Left);
        ASSERT_EQ(QApplication::focusWidget(), typing);
        const QString last = textOf(typing);
        const int cursor = cursorOf(typing);
        const int writesBefore = writesAt(window.backend);

        window.shell->resize(widening ? wideWindow : narrowWindow, 900);
        window.settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the keyboard is on nothing";
        EXPECT_NE(focused, typing) << "the keyboard stayed in the layout that went";
        EXPECT_TRUE(focused->isVisible() && textOf(focused) == last && cursorOf(focused) == cursor)
            << describeFocus().toStdString();
        // Every module of the new layout shows what was typed in it.
        for (qsizetype i = widening ? sheetRoutes : 0; i < tabs.size(); ++i) {
            QWidget* root = showModule(i, !widening);
            ASSERT_NE(root, nullptr);
            for (const QString& text : typed.value(i))
                EXPECT_TRUE(shownIn(root, text)) << tabs[i].second.routeID().toStdString() << ": "
                                                 << text.toStdString() << " is lost";
        }
        // The compact sheet opened to read it goes, its text with it.
        if (MobileShellView* now = window.shell->compact(); now && now->modulesSheet())
            now->modulesSheet()->close();
        EXPECT_EQ(writesAt(window.backend), writesBefore);
        // The next direction starts from empty fields.
        for (QWidget* field : window.shell->findChildren<QWidget*>()) {
            if (auto* line = qobject_cast<QLineEdit*>(field); line && !line->isReadOnly())
                line->clear();
            else if (auto* plain = qobject_cast<QPlainTextEdit*>(field);
                     plain && !plain->isReadOnly())
                plain->clear();
        }
    }
    // Narrow, with the keyboard in a module only the "Session context" sheet shows: the sheet
    // opens with what was typed and the keyboard in the same field, its cursor where it was.
    qsizetype sessionModulesTyped = 0;
    for (qsizetype i = 0; i < sheetRoutes; ++i) {
        SCOPED_TRACE(tabs[i].second.routeID().toStdString());
        window.shell->resize(wideWindow, 900);
        window.settle();
        window.shell->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
        showInColumn(tabs[i].second);
        const QList<QWidget*> sessionFields = typingFields(desktopColumn());
        if (sessionFields.isEmpty())
            continue;
        ++sessionModulesTyped;
        sessionFields.last()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(sessionFields.last(), QStringLiteral("in the session"));
        QTest::keyClick(sessionFields.last(), Qt::Key_Left);
        ASSERT_EQ(QApplication::focusWidget(), sessionFields.last());
        const QString last = textOf(sessionFields.last());
        const int cursor = cursorOf(sessionFields.last());
        window.shell->resize(narrowWindow, 900);
        window.settle();
        VorixSheet* sheet = activeSheet(window);
        ASSERT_NE(sheet, nullptr) << describeFocus().toStdString();
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && focused->window() == sheet && textOf(focused) == last
            && cursorOf(focused) == cursor)
            << describeFocus().toStdString();
        sheet->close();
        if (QLineEdit* field = qobject_cast<QLineEdit*>(sessionFields.last()))
            field->clear();
    }
    EXPECT_GT(sessionModulesTyped, 0) << "no module of the session shows a field to type in";
    // Wide, but with no room for the column: the field that had the keyboard is shown in the
    // modules sheet, with what was typed in it and the keyboard.
    window.shell->resize(narrowWindow, 900);
    window.settle();
    window.shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.shell));
    compact = window.shell->compact();
    ASSERT_NE(compact, nullptr);
    const MobileTab firstTab = *tabs[sheetRoutes].first;
    compact->selectTab(firstTab);
    window.settle();
    const QList<QWidget*> fields = typingFields(compact->tabPage(firstTab));
    ASSERT_FALSE(fields.isEmpty());
    fields.last()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(fields.last(), QStringLiteral("roomless"));
    const int writesBefore = writesAt(window.backend);
    window.shell->resize(720, 900);
    window.settle();
    ASSERT_FALSE(window.shell->desktop()->rightPanelFits());
    VorixSheet* sheet = activeSheet(window);
    ASSERT_NE(sheet, nullptr) << describeFocus().toStdString();
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused && focused->window() == sheet && textOf(focused).endsWith(u"roomless"))
        << describeFocus().toStdString();
    EXPECT_EQ(writesAt(window.backend), writesBefore);
}
