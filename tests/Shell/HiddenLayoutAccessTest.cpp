// What assistive technology meets of what is not shown. The desktop layout stays alive while the
// compact one shows: neither its sidebar nor its transcript rows may read as shown then, and
// they read as shown again once the window is wide. A transcript row scrolled out of view, or in
// a hidden view, is not shown either.
#include "Core/Chat/ChatTranscriptBuilder.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Shell/AdaptiveRootShell.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Sidebar/SessionListView.h"

#include "Chat/ChatTestMessages.h"
#include "SignedInTestShell.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QWidget* hiddenLayoutWidgetOf(QAccessibleInterface* iface)
{
    for (; iface; iface = iface->parent()) {
        if (iface->object() && iface->object()->isWidgetType())
            return static_cast<QWidget*>(iface->object());
    }
    return nullptr;
}

// What a reader walking down from `iface` reaches that does not say it is invisible although
// the widget it lies in is not shown. A combo box's items are those of its closed popup, which
// Qt reports as its children whether the box shows or not.
void collectHiddenClaims(QAccessibleInterface* iface, QStringList& claims, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 60)
        return;
    QWidget* widget = hiddenLayoutWidgetOf(iface);
    if (!iface->state().invisible && !(widget && widget->isVisible()))
        claims << iface->text(QAccessible::Name).left(60) + QStringLiteral(" in ")
                + QString::fromLatin1(widget ? widget->metaObject()->className() : "nothing");
    if (iface->role() == QAccessible::ComboBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collectHiddenClaims(iface->child(i), claims, depth + 1);
}

class HiddenLayoutAccessTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
};

TEST_F(HiddenLayoutAccessTest, TheHiddenDesktopLayoutReadsAsHiddenInBothDirections)
{
    VorixTest::SignedInTestShell window({ .width = 1600, .activate = true });
    ASSERT_TRUE(window.shell->desktop());
    auto* sidebar = window.shell->desktop()->findChild<DesktopSidebar*>();
    auto* sessions = window.shell->desktop()->findChild<SessionListView*>();
    auto* transcript = window.shell->desktop()->findChild<TranscriptView*>();
    ASSERT_TRUE(sidebar && sessions && transcript);
    // The selected session's first page, which comes after the session list: its rows are what
    // must read as hidden and shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return transcript->rowCount() > 0; }, 60000))
        << "the session's first page never came";
    for (const int width : { 1600, 420, 1600, 420 }) {
        SCOPED_TRACE(width);
        window.shell->resize(width, 900);
        window.settle();
        const bool compact = width < 700;
        ASSERT_EQ(window.shell->compact() != nullptr, compact);

        QStringList claims;
        collectHiddenClaims(QAccessible::queryAccessibleInterface(window.shell), claims);
        EXPECT_TRUE(claims.isEmpty()) << claims.join(u'\n').toStdString();

        // The desktop sidebar, its session rows and the desktop transcript's rows, asked
        // directly: hidden exactly while the compact layout shows.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(sidebar)->state().invisible, compact);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(transcript);
        ASSERT_GT(list->childCount(), 0);
        bool anyRowShown = false;
        for (int i = 0; i < list->childCount(); ++i)
            anyRowShown |= !list->child(i)->state().invisible;
        EXPECT_EQ(anyRowShown, !compact);
        QAccessibleInterface* sessionList = QAccessible::queryAccessibleInterface(sessions);
        EXPECT_EQ(sessionList->state().invisible, compact);
        // The layout root has one child, the layout shown.
        auto* rootShell = window.shell->findChild<AdaptiveRootShell*>();
        ASSERT_NE(rootShell, nullptr);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(rootShell);
        QWidget* shown = compact ? static_cast<QWidget*>(window.shell->compact())
                                 : static_cast<QWidget*>(window.shell->desktop());
        ASSERT_EQ(root->childCount(), 1);
        EXPECT_EQ(root->child(0), QAccessible::queryAccessibleInterface(shown));
        EXPECT_EQ(
            root->indexOfChild(QAccessible::queryAccessibleInterface(window.shell->desktop())),
            compact ? -1 : 0);
    }
}

// The session rows are where the sidebar shows them, also after the window narrowed and the
// sidebar gave way to the chat column: none reaches past its edge into the chat column beside
// it, for a reader's pointer or its box on the screen (nor is a row's end cut off unseen).
TEST_F(HiddenLayoutAccessTest, SidebarRowsKeepInsideTheSidebar)
{
    VorixTest::SignedInTestShell window({ .width = 1600, .sidebarWidth = 260 });
    for (const int width : { 1600, 1000, 1600, 960 }) {
        SCOPED_TRACE(width);
        window.shell->resize(width, 900);
        window.settle();
        auto* sidebar = window.shell->desktop()->findChild<DesktopSidebar*>();
        auto* sessions = window.shell->desktop()->findChild<SessionListView*>();
        ASSERT_TRUE(sidebar && sessions);
        const QRect column(sidebar->mapToGlobal(QPoint(0, 0)), sidebar->size());
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sessions);
        ASSERT_GT(list->childCount(), 0);
        EXPECT_TRUE(column.contains(list->rect()))
            << "the list ends at " << list->rect().right() << ", the sidebar at " << column.right();
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* row = list->child(i);
            if (row->state().invisible)
                continue;
            EXPECT_LE(row->rect().right(), list->rect().right())
                << row->text(QAccessible::Name).toStdString();
            EXPECT_GE(row->rect().left(), column.left());
            EXPECT_EQ(list->childAt(column.right() + 5, row->rect().center().y()), nullptr);
        }
    }
}

TEST_F(HiddenLayoutAccessTest, TranscriptRowsScrolledAwayOrInAHiddenViewAreNotShown)
{
    TranscriptView view;
    view.resize(600, 300);
    QList<ChatMessageDisplay> messages;
    for (int i = 0; i < 30; ++i) {
        const QByteArray id = "m" + QByteArray::number(i);
        messages.append(M(id.constData(), i % 2 ? ChatRole::assistant : ChatRole::user, i)
                            .body(QStringLiteral("Message %1 with a line of text.").arg(i)));
    }
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.scrollToLatest(false);
    QCoreApplication::processEvents();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_GT(list->childCount(), 10);
    QAccessibleInterface* first = list->child(0);
    QAccessibleInterface* last = list->child(list->childCount() - 1);
    EXPECT_TRUE(first->state().offscreen);
    EXPECT_TRUE(first->state().invisible);
    EXPECT_FALSE(last->state().offscreen);
    EXPECT_FALSE(last->state().invisible);
    // The row's own controls go with it.
    ASSERT_GT(first->childCount(), 0);
    EXPECT_TRUE(first->child(0)->state().invisible);
    view.hide();
    EXPECT_TRUE(last->state().invisible);
    view.show();
    EXPECT_FALSE(last->state().invisible);
}

} // namespace
