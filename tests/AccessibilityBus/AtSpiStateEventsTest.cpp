// What a screen reader hears on the accessibility bus when a disclosure opens and closes and
// when the window announces something: the Vorix fixture runs on the X server of scripts/test
// with Qt's accessibility on, and a client of the accessibility bus presses the controls through
// AT-SPI and records the state changes.
#include "AtSpiBus.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using AtSpiBusTest::AccessibilityBus;
using AtSpiBusTest::busBoundMs;
using AtSpiBusTest::BusEvent;

// AT-SPI's state numbers (atspi-constants.h).
constexpr int atSpiStateBusy = 3;
constexpr int atSpiStateChecked = 4;
constexpr int atSpiStateExpanded = 10;
// AT-SPI's roles (atspi-constants.h): what a screen reader speaks as it appears wherever the
// keyboard is (Orca 43 speaks a notification as it shows, an alert only as a window that takes
// the keyboard), and a check box.
constexpr uint atSpiRoleNotification = 101;
constexpr uint atSpiRoleCheckBox = 7;

struct FixtureObjects
{
    QString bus;
    QString card;
    QString header;
    QString advanced;
    QString check;
    QString announce;
    QString preferred;
};

class AtSpiStateEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString display = qEnvironmentVariable("VORIX_TEST_DISPLAY");
        if (display.isEmpty())
            GTEST_SKIP() << "VORIX_TEST_DISPLAY is not set: run through scripts/test, which "
                            "starts Xvfb";
        QString failure;
        ASSERT_TRUE(bus.start(&failure)) << failure.toStdString();
        fixture.setProcessEnvironment(bus.applicationEnvironment(display));
        fixture.setProcessChannelMode(QProcess::SeparateChannels);
        fixture.start(QStringLiteral(VORIX_ATSPI_FIXTURE), {});
        ASSERT_TRUE(fixture.waitForStarted(busBoundMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return fixture.canReadLine() || fixture.state() == QProcess::NotRunning; },
            busBoundMs))
            << "the fixture never became ready: " << fixture.readAllStandardError().toStdString();
        const QStringList ready = QString::fromUtf8(fixture.readLine()).trimmed().split(u' ');
        ASSERT_EQ(ready.size(), 8) << ready.join(u' ').toStdString();
        ASSERT_EQ(ready.first(), QStringLiteral("ready"));
        objects = { ready[1], ready[2], ready[3], ready[4], ready[5], ready[6], ready[7] };
    }

    void TearDown() override
    {
        if (fixture.state() != QProcess::NotRunning) {
            fixture.terminate();
            if (!fixture.waitForFinished(3000)) {
                fixture.kill();
                fixture.waitForFinished(2000);
            }
        }
        bus.stop();
    }

    // Presses an object through AT-SPI, as a screen reader's "activate" does.
    void press(const QString& path)
    {
        const QDBusMessage reply = bus.call(objects.bus, path,
            QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), { 0 });
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(reply.arguments().value(0).toBool());
    }

    // Whether the object's AT-SPI state set has that state now.
    bool hasState(const QString& path, int state)
    {
        const QDBusMessage reply = bus.call(objects.bus, path,
            QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().first());
        return words.size() == 2 && (words[state / 32] & (1u << (state % 32)));
    }

    // The state changes of `state` the application has sent for `path`, in order.
    QList<int> changesOf(const QString& path, const QString& state) const
    {
        QList<int> values;
        for (const BusEvent& event : bus.events) {
            if (event.sender == objects.bus && event.path == path && event.detail == state)
                values.append(event.detail1);
        }
        return values;
    }

    // Waits until `count` changes of `state` for `path` have come.
    bool waitForChanges(const QString& path, const QString& state, int count)
    {
        return QTest::qWaitFor([&] { return changesOf(path, state).size() >= count; }, busBoundMs);
    }

    // The object's AT-SPI role and name, as a screen reader asks for them.
    uint roleOf(const QString& path)
    {
        const QDBusMessage reply = bus.call(objects.bus, path,
            QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? reply.arguments().first().toUInt()
            : 0;
    }
    QString nameOf(const QString& path)
    {
        const QDBusMessage reply = bus.call(objects.bus, path,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            { QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name") });
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString()
            : QString();
    }

    // The notifications that appeared ("showing" set), each as the path of the object.
    QStringList alertsShown()
    {
        QStringList paths;
        for (const BusEvent& event : bus.events) {
            if (event.sender == objects.bus && event.detail == u"showing" && event.detail1 == 1
                && roleOf(event.path) == atSpiRoleNotification)
                paths.append(event.path);
        }
        return paths;
    }

    void print() const
    {
        for (const BusEvent& event : bus.events)
            std::printf("  %s\n", qPrintable(event.describe()));
    }

    AccessibilityBus bus;
    QProcess fixture;
    FixtureObjects objects;
};

TEST_F(AtSpiStateEvents, OpeningAndClosingADisclosureIsHeardOnTheBus)
{
    // What Qt's own bridge passes on arrives: a check box's checked state.
    press(objects.check);
    ASSERT_TRUE(waitForChanges(objects.check, QStringLiteral("checked"), 1));
    EXPECT_EQ(changesOf(objects.check, QStringLiteral("checked")), QList<int>({ 1 }));
    EXPECT_TRUE(hasState(objects.check, atSpiStateChecked));

    // A transcript card opened and closed by its header: the header and the card say so, each
    // in the form Qt's bridge sends its own state changes (the object itself in the variant).
    EXPECT_FALSE(hasState(objects.header, atSpiStateExpanded));
    press(objects.header);
    EXPECT_TRUE(waitForChanges(objects.header, QStringLiteral("expanded"), 1));
    EXPECT_TRUE(waitForChanges(objects.card, QStringLiteral("expanded"), 1));
    EXPECT_TRUE(hasState(objects.header, atSpiStateExpanded));
    press(objects.header);
    EXPECT_TRUE(waitForChanges(objects.header, QStringLiteral("expanded"), 2));
    EXPECT_TRUE(waitForChanges(objects.card, QStringLiteral("expanded"), 2));
    EXPECT_FALSE(hasState(objects.header, atSpiStateExpanded));
    EXPECT_EQ(changesOf(objects.header, QStringLiteral("expanded")), QList<int>({ 1, 0 }));
    EXPECT_EQ(changesOf(objects.card, QStringLiteral("expanded")), QList<int>({ 1, 0 }));

    // An expand button of the settings' kind.
    press(objects.advanced);
    EXPECT_TRUE(waitForChanges(objects.advanced, QStringLiteral("expanded"), 1));
    press(objects.advanced);
    EXPECT_TRUE(waitForChanges(objects.advanced, QStringLiteral("expanded"), 2));
    EXPECT_EQ(changesOf(objects.advanced, QStringLiteral("expanded")), QList<int>({ 1, 0 }));

    for (const BusEvent& event : bus.events) {
        if (event.detail != u"expanded")
            continue;
        EXPECT_EQ(event.signature, QStringLiteral("siiv(so)")) << event.describe().toStdString();
        EXPECT_EQ(event.objectInVariant, event.path) << event.describe().toStdString();
        EXPECT_EQ(event.detail2, 0);
    }
    std::printf("What the accessibility bus carried:\n");
    print();
}

// The window's announcement reaches the bus as a screen reader speaks one wherever the keyboard
// is: an object of the notification role, named with the text, appears once for each
// announcement, and nothing else of the window appears with it.
TEST_F(AtSpiStateEvents, AnAnnouncementIsOneNotificationAppearingOnTheBus)
{
    const QString lost = QStringLiteral("Lost the connection to the Vorix service.");
    press(objects.announce);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertsShown().size() >= 1; }, busBoundMs));
    QTest::qWait(300);
    QStringList alerts = alertsShown();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(nameOf(alerts.first()), lost);
    // Said again: it appears again, once.
    press(objects.announce);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alertsShown().size() >= 2; }, busBoundMs));
    QTest::qWait(300);
    alerts = alertsShown();
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts.value(1), alerts.first());
    EXPECT_EQ(nameOf(alerts.value(1)), lost);
    std::printf("What the accessibility bus carried:\n");
    print();
}

// A settings switch that can be busy reads as the check box it is, checked or not, before, while
// and after it is busy; busy, it takes no assistive press.
TEST_F(AtSpiStateEvents, ASwitchThatCanBeBusyReadsAsACheckBox)
{
    EXPECT_EQ(roleOf(objects.preferred), atSpiRoleCheckBox);
    EXPECT_EQ(nameOf(objects.preferred), QStringLiteral("Workstation"));
    EXPECT_FALSE(hasState(objects.preferred, atSpiStateChecked));
    // Switched on: its write is on its way, so it is busy, and still a checked check box.
    press(objects.preferred);
    ASSERT_TRUE(waitForChanges(objects.preferred, QStringLiteral("checked"), 1));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return hasState(objects.preferred, atSpiStateBusy); }, busBoundMs));
    EXPECT_EQ(roleOf(objects.preferred), atSpiRoleCheckBox);
    EXPECT_TRUE(hasState(objects.preferred, atSpiStateChecked));
    // Pressed again meanwhile: nothing changes.
    const QDBusMessage again = bus.call(objects.bus, objects.preferred,
        QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), { 0 });
    ASSERT_EQ(again.type(), QDBusMessage::ReplyMessage) << again.errorMessage().toStdString();
    EXPECT_TRUE(hasState(objects.preferred, atSpiStateChecked));
    EXPECT_EQ(changesOf(objects.preferred, QStringLiteral("checked")), QList<int>({ 1 }));
    std::printf("What the accessibility bus carried:\n");
    print();
}

} // namespace
