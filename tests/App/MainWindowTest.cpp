#include "App/AppNotifications.h"
#include "App/MainWindow.h"
#include "App/LanguageChangeRelay.h"
#include "App/VorixApp.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/L10n/LocaleSetting.h"

#include "support/Screenshot.h"

#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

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

namespace {

// A home of the test's own for the whole application: its settings and the local daemon's
// credentials file land there, never in the home of whoever runs the tests.
class PrivateHome
{
public:
    PrivateHome()
    {
        for (const char* name : names) {
            m_saved.append(qgetenv(name));
            m_had.append(qEnvironmentVariableIsSet(name));
        }
        qputenv("HOME", m_folder.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_folder.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (m_folder.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_STATE_HOME", (m_folder.path() + QStringLiteral("/.local/state")).toUtf8());
    }
    ~PrivateHome()
    {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (m_had[i])
                qputenv(names[i], m_saved[i]);
            else
                qunsetenv(names[i]);
        }
    }
    QString path() const { return m_folder.path(); }

private:
    static constexpr const char* names[]
        = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" };
    QTemporaryDir m_folder;
    QList<QByteArray> m_saved;
    QList<bool> m_had;
};

} // namespace

TEST(MainWindow, DarkWindowScreenshot)
{
    const PrivateHome home;
    ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                    .startsWith(home.path()));
    VorixApp::applyAppearance();
    VorixApp app(std::make_unique<InMemoryTokenStore>());
    ASSERT_TRUE(app.auth()->agentCredentialMirror().has_value());
    EXPECT_TRUE(app.auth()->agentCredentialMirror()->credentialsURL().startsWith(home.path()));
    app.window()->resize(900, 600);
    app.show();
    EXPECT_LT(app.window()->palette().color(QPalette::Window).lightness(), 60);
    EXPECT_FALSE(VorixTest::saveScreenshot(app.window(), QStringLiteral("main-window")).isEmpty());
}
