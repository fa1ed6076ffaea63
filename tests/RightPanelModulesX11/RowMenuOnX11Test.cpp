// The keys typed while the right panel's lists change under them, on a real X server: there a
// menu that is open holds the keyboard (the server sends every key to the popup), which the
// offscreen platform does not do. The cases run as the module tests' own, in a child process on
// the X server scripts/test starts.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Runs the module tests named by `filter` on the X server; their output.
QString runOnX11(const QString& display, const QString& filter, int* exitCode)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(VORIX_RIGHT_PANEL_MODULES_TESTS),
        { QStringLiteral("--gtest_filter=") + filter });
    // A bound for a hung run only.
    if (!child.waitForFinished(600000)) {
        child.kill();
        child.waitForFinished();
    }
    *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return QString::fromLocal8Bit(child.readAll());
}

} // namespace

// A row's menu is open when its item leaves the list (on the dashboard and in the inbox): the menu
// closes with its row and the keyboard rests on the list, so the keys meant for the menu press
// nothing.
TEST(RowMenuOnX11, ARowsMenuOpenWhenItsItemLeavesLeavesTheKeyboardOnItsList)
{
    const QString display = qEnvironmentVariable("VORIX_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP()
            << "VORIX_TEST_DISPLAY is not set: run through scripts/test, which starts Xvfb";
    int exitCode = -1;
    const QString output = runOnX11(display,
        QStringLiteral(
            "KeysDuringReorder.ARowsMenuOpenWhenItsItemLeavesLeavesTheKeyboardOnItsList"),
        &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
