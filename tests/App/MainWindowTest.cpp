#include "App/AppNotifications.h"
#include "App/MainWindow.h"
#include "App/VorixApp.h"

#include "support/Screenshot.h"

#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(MainWindow, EditMenuEndsWithFindCommand)
{
    MainWindow window;
    const QList<QAction *> menus = window.menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    QMenu *edit = menus.first()->menu();
    ASSERT_NE(edit, nullptr);
    QStringList titles;
    for (QAction *action : edit->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"),
                                   QStringLiteral("Paste"), QStringLiteral("Select All"),
                                   QStringLiteral("-"), QStringLiteral("Find in Session...")}));
    EXPECT_EQ(window.findAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

TEST(MainWindow, FindCommandPostsOnce)
{
    MainWindow window;
    QSignalSpy spy(&AppNotifications::instance(), &AppNotifications::findInSession);
    window.findAction()->trigger();
    EXPECT_EQ(spy.count(), 1);
}

TEST(MainWindow, DarkWindowScreenshot)
{
    VorixApp::applyAppearance();
    VorixApp app;
    app.window()->resize(900, 600);
    app.show();
    EXPECT_LT(app.window()->palette().color(QPalette::Window).lightness(), 60);
    EXPECT_FALSE(VorixTest::saveScreenshot(app.window(), QStringLiteral("main-window")).isEmpty());
}
