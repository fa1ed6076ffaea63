#include "App/AppNotifications.h"
#include "App/MainWindow.h"
#include "App/LanguageChangeRelay.h"
#include "App/VorixApp.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/L10n/LocaleSetting.h"

#include "VorixUI/Login/LoginView.h"

#include "support/PrivateHome.h"
#include "support/Screenshot.h"

#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(MainWindow, EditMenuEndsWithFindCommand)
{
    MainWindow window;
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    QMenu* edit = menus.first()->menu();
    ASSERT_NE(edit, nullptr);
    QStringList titles;
    for (QAction* action : edit->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles,
        (QStringList { QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
            QStringLiteral("Select All"), QStringLiteral("-"),
            QStringLiteral("Find in Session...") }));
    EXPECT_EQ(window.findAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
}

// The menu follows the language picked while the window is open, from the same text tables as
// the rest of the window (Qt's own translation has no catalogue here).
TEST(MainWindow, EditMenuFollowsTheLanguage)
{
    LanguageChangeRelay relay;
    MainWindow window;
    QMenu* edit = window.menuBar()->actions().first()->menu();
    ASSERT_NE(edit, nullptr);
    LocaleSetting::instance().setLocale(VorixLocale::esES);
    QCoreApplication::processEvents();
    QStringList titles { edit->title() };
    for (QAction* action : edit->actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    // The title's Alt key is the one its language marks, on a whole character: the Hindi
    // title's first letter is joined to its vowel sign, so the key is a Latin letter after it.
    LocaleSetting::instance().setLocale(VorixLocale::hiIN);
    QCoreApplication::processEvents();
    const QString hindi = edit->title();
    LocaleSetting::instance().followSystem();
    EXPECT_EQ(titles,
        (QStringList { QStringLiteral("&Edición"), QStringLiteral("Cortar"),
            QStringLiteral("Copiar"), QStringLiteral("Pegar"), QStringLiteral("Seleccionar todo"),
            QStringLiteral("Buscar en la sesión...") }));
    EXPECT_EQ(hindi, QStringLiteral("संपादन (&E)"));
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
    const VorixTest::PrivateHome home;
    ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                    .startsWith(home.path()));
    VorixApp::applyAppearance();
    VorixApp app(std::make_unique<InMemoryTokenStore>());
    ASSERT_TRUE(app.auth()->agentCredentialMirror().has_value());
    EXPECT_TRUE(app.auth()->agentCredentialMirror()->credentialsURL().startsWith(home.path()));
    app.window()->resize(900, 600);
    app.show();
    EXPECT_LT(app.window()->palette().color(QPalette::Window).lightness(), 60);
    // With no stored session the window leads to the sign-in form.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* login = app.window()->findChild<LoginView*>();
            return login && login->isVisible();
        },
        60000));
    // The form just shown is laid out before it is drawn, as a frame of the screen would be.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_FALSE(VorixTest::saveScreenshot(app.window(), QStringLiteral("main-window")).isEmpty());
}
