// Quitting from the window by the keyboard and by the window manager: the desktop's Quit shortcut
// (Ctrl+Q) wherever the keyboard is, a sheet's field included, and the window manager's close of
// the main window (its ×, Alt+F4) while a modal sheet is open, which Qt drops for a blocked window.
// Each ends the application's main loop with its quit-time saves (aboutToQuit), as the window's
// close does without a sheet. Tried through the real window running the main loop; the window
// manager's close as one sends it, on an X server of the test's own.
#include "App/MainWindow.h"
#include "VorixUI/Controls/VorixSheet.h"

#include "support/PrivateXServer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace windowQuit {

// How a run of the main loop ended: its status (1 when nothing ended it), and how often the
// quit-time saves were asked for.
struct LoopEnd
{
    int status = -1;
    qsizetype aboutToQuit = 0;
};

// Shows the real main window, with a modal sheet over it when `withSheet`, types in the field that
// has the keyboard, runs the main loop and, once it runs, `ask(window, field)`.
LoopEnd runWindow(bool withSheet, const std::function<void(MainWindow&, QLineEdit*)>& ask)
{
    MainWindow window;
    auto* content = new QLineEdit;
    window.setRootContent(content);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLineEdit* field = content;
    if (withSheet) {
        auto* sheet = new VorixSheet(QStringLiteral("Rename session"), &window);
        field = new QLineEdit;
        sheet->addRow(field);
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    }
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("typed"));
    EXPECT_EQ(field->text(), QStringLiteral("typed"));

    QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
    // Both timers end with the run: an exit left armed would end a later test's loop.
    QObject scope;
    QPointer<QLineEdit> asked = field;
    QTimer::singleShot(0, &scope, [&window, asked, &ask] { ask(window, asked); });
    // Only in case nothing ends the loop.
    QTimer::singleShot(20000, &scope, [] { QCoreApplication::exit(1); });
    LoopEnd end;
    end.status = QCoreApplication::exec();
    end.aboutToQuit = quitting.size();
    return end;
}

quint32 atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// What a window manager sends a window when its × is clicked or Alt+F4 pressed.
void sendWindowManagerClose(QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace windowQuit

using namespace windowQuit;

TEST(WindowQuit, TheQuitShortcutQuitsWhereverTheKeyboardIs)
{
    for (const bool withSheet : { false, true }) {
        SCOPED_TRACE(withSheet ? "in a sheet's field" : "in the window's field");
        const LoopEnd end = runWindow(withSheet, [](MainWindow&, QLineEdit* field) {
            ASSERT_NE(field, nullptr);
            QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
        });
        EXPECT_EQ(end.status, 0) << "the shortcut did not quit";
        EXPECT_EQ(end.aboutToQuit, 1);
    }
}

// The child side of the test below, on the X server it was given.
TEST(WindowQuit, ChildOnX11)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs only as the child of the window manager's close test";
    for (const bool withSheet : { false, true }) {
        SCOPED_TRACE(withSheet ? "a sheet open" : "no sheet");
        const LoopEnd end = runWindow(
            withSheet, [](MainWindow& window, QLineEdit*) { sendWindowManagerClose(window); });
        EXPECT_EQ(end.status, 0) << "the window manager's close did not quit";
        EXPECT_EQ(end.aboutToQuit, 1);
    }
}

TEST(WindowQuit, TheWindowManagersCloseQuitsWithASheetOpen)
{
    VorixTest::PrivateXServer server;
    QString failure;
    ASSERT_TRUE(server.start(QSize(1280, 1024), &failure)) << failure.toStdString();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=WindowQuit.ChildOnX11") });
    // A bound for a hung run only.
    const bool finished = child.waitForFinished(300000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
