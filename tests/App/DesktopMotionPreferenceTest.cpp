// The desktop's reduce-motion wish read through the settings portal, against a stand-in portal on
// a session bus of the test's own. The stand-in has a connection of its own, as the portal's own
// process would: its first answer is adopted, the SettingChanged signals it sends over the bus
// are followed, and so is the sidebar's running dot; a portal that is absent or answers something
// malformed leaves motion on.
#include "Core/Platform/DesktopMotionPreference.h"
#include "VorixUI/Sidebar/SidebarRunningPulse.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");
// How long what should happen soon is waited for: far more than it takes on a busy machine.
constexpr int kWaitMs = 30000;

// What the stand-in answers to a read.
enum class PortalAnswer {
    // As the portal does: Read gives the value as a variant inside a variant.
    nestedVariant,
    // Text where a boolean belongs, which reads as false if taken for one.
    nestedText,
    // A number where a boolean belongs.
    nestedNumber,
    // A bare string instead of a variant.
    bareText,
    // A reply without any value.
    nothing,
    // The portal's error for a setting it does not know.
    notFound,
};

// The settings interface of the desktop portal: Read and ReadOne answer as told, SettingChanged
// is sent over the bus.
class StandInSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit StandInSettingsPortal(PortalAnswer answer, bool animations = true)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
        , m_answer(answer)
        , m_animations(animations)
    {
    }
    ~StandInSettingsPortal() override
    {
        m_bus.unregisterService(kPortalService);
        m_bus.unregisterObject(kPortalPath);
        QDBusConnection::disconnectFromBus(connectionName);
    }

    // Takes the portal's name on the bus; false when the bus refused.
    bool publish()
    {
        return m_bus.isConnected()
            && m_bus.registerObject(kPortalPath, this, QDBusConnection::ExportScriptableSlots)
            && m_bus.registerService(kPortalService);
    }

    // Announces a new value as the portal does.
    void announce(const QString& group, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        EXPECT_TRUE(m_bus.send(signal));
    }

    const QStringList& reads() const { return m_reads; }

public Q_SLOTS:
    Q_SCRIPTABLE void Read(const QString& group, const QString& key, const QDBusMessage& message)
    {
        answer(QStringLiteral("Read"), group, key, message, true);
    }
    Q_SCRIPTABLE void ReadOne(const QString& group, const QString& key, const QDBusMessage& message)
    {
        answer(QStringLiteral("ReadOne"), group, key, message, false);
    }

private:
    static inline const QString connectionName = QStringLiteral("standInSettingsPortal");

    void answer(const QString& method, const QString& group, const QString& key,
        const QDBusMessage& message, bool nested)
    {
        m_reads.append(method + u' ' + group + u' ' + key);
        message.setDelayedReply(true);
        const auto wrapped = [nested](const QVariant& value) {
            const QVariant inner = QVariant::fromValue(QDBusVariant(value));
            return nested ? QVariant::fromValue(QDBusVariant(inner)) : inner;
        };
        QDBusMessage reply;
        switch (m_answer) {
        case PortalAnswer::nestedVariant:
            reply = message.createReply(wrapped(m_animations));
            break;
        case PortalAnswer::nestedText:
            reply = message.createReply(wrapped(QStringLiteral("false")));
            break;
        case PortalAnswer::nestedNumber:
            reply = message.createReply(wrapped(0));
            break;
        case PortalAnswer::bareText:
            reply = message.createReply(QVariant(QStringLiteral("false")));
            break;
        case PortalAnswer::nothing:
            reply = message.createReply();
            break;
        case PortalAnswer::notFound:
            reply
                = message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                    QStringLiteral("Requested setting not found"));
            break;
        }
        m_bus.send(reply);
    }

    QDBusConnection m_bus;
    PortalAnswer m_answer;
    bool m_animations;
    QStringList m_reads;
};

// The test program's own session bus: the stand-in holds the portal's name there and its
// announcements reach no other test program (a sidebar elsewhere would stop breathing). Qt connects
// to the session bus once per process and keeps that connection to the end, so one bus serves
// every test of the program, in whatever order they run: a bus of each test's own would leave the
// tests after the first with a connection to a bus that has gone. It is made the session bus before
// this program first connects to one, and stopped when the application object goes.
VorixTest::PrivateSessionBus* testProgramBus = nullptr;

const VorixTest::PrivateSessionBus* startTestProgramBus(QString* failure)
{
    if (testProgramBus)
        return testProgramBus;
    auto bus = std::make_unique<VorixTest::PrivateSessionBus>();
    if (!bus->start(failure))
        return nullptr;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    testProgramBus = bus.release();
    qAddPostRoutine([] { delete std::exchange(testProgramBus, nullptr); });
    return testProgramBus;
}

// Started before the first test of the program, whichever runs first (other tests connect to the
// session bus too, and Qt keeps the first connection).
class TestProgramBus : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QString failure;
        if (!startTestProgramBus(&failure))
            ADD_FAILURE() << "the test program's session bus did not start: "
                          << failure.toStdString();
    }
};
[[maybe_unused]] const ::testing::Environment* const testProgramBusEnvironment
    = ::testing::AddGlobalTestEnvironment(new TestProgramBus);

class DesktopMotionPreferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString failure;
        const VorixTest::PrivateSessionBus* bus = startTestProgramBus(&failure);
        ASSERT_TRUE(bus) << failure.toStdString();
        // Without a portal the preference asks `gsettings`: its defaults, never this machine's
        // own settings.
        qputenv("GSETTINGS_BACKEND", "memory");
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        // The session connection is the private bus, not one made before (a name taken on the
        // private bus is seen through it).
        QDBusConnection probe = QDBusConnection::connectToBus(bus->address(), probeConnection);
        ASSERT_TRUE(probe.registerService(probeName));
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(probeName))
            << "this program was connected to another session bus before the test";
    }
    void TearDown() override
    {
        // Given back at once, so the next test can take it again.
        QDBusConnection(probeConnection).unregisterService(probeName);
        QDBusConnection::disconnectFromBus(probeConnection);
    }

private:
    static inline const QString probeConnection = QStringLiteral("privateBusProbe");
    static inline const QString probeName = QStringLiteral("com.vorix.tests.PrivateBusProbe");
};

TEST_F(DesktopMotionPreferenceTest, AdoptsThePortalsValueAndFollowsItsAnnouncedChanges)
{
    StandInSettingsPortal portal(PortalAnswer::nestedVariant, false);
    ASSERT_TRUE(portal.publish());
    DesktopMotionPreference preference;
    QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
    EXPECT_FALSE(preference.reduceMotion()) << "motion stays on until the desktop answers";
    preference.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, kWaitMs))
        << "the portal's value; reads: " << portal.reads().join(u',').toStdString();
    EXPECT_EQ(portal.reads(), QStringList { QStringLiteral("Read ") + kGroup + u' ' + kKey });

    // Over the bus: animations back on, then off again.
    portal.announce(kGroup, kKey, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preference.reduceMotion(); }, kWaitMs))
        << "turned on";
    // Other settings, other groups and values that are not booleans change nothing; the bus
    // keeps one sender's messages in order, so the last announcement arrives after them.
    portal.announce(kGroup, QStringLiteral("font-name"), false);
    portal.announce(QStringLiteral("org.gnome.desktop.a11y"), kKey, false);
    portal.announce(kGroup, kKey, QStringLiteral("false"));
    portal.announce(kGroup, kKey, 0);
    portal.announce(kGroup, kKey, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, kWaitMs))
        << "turned off";
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
    EXPECT_EQ(changes.at(2).at(0).toBool(), true);
}

// A `gsettings` of the test's own, first on the PATH while it lives: it answers `answer` and
// leaves a file behind, so the test sees when it was asked.
class FakeGSettings
{
public:
    explicit FakeGSettings(const QByteArray& answer)
        : m_asked(m_bin.filePath(QStringLiteral("asked")))
        , m_path(qgetenv("PATH"))
    {
        QFile script(m_bin.filePath(QStringLiteral("gsettings")));
        if (!m_bin.isValid() || !script.open(QIODevice::WriteOnly))
            return;
        script.write("#!/bin/sh\ntouch '" + m_asked.toUtf8() + "'\necho " + answer + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_path);
        m_installed = true;
    }
    ~FakeGSettings() { qputenv("PATH", m_path); }

    bool isInstalled() const { return m_installed; }
    bool wasAsked() const { return QFile::exists(m_asked); }
    void forget() const { QFile::remove(m_asked); }

private:
    QTemporaryDir m_bin;
    QString m_asked;
    QByteArray m_path;
    bool m_installed = false;
};

// Whatever the first read brings that is not the boolean it should be, motion stays on, and the
// portal's announcements are followed all the same. After a reply without a value the preference
// asks `gsettings` (which says "on" here) a moment later: an announcement sent meanwhile is newer
// than its answer.
TEST_F(DesktopMotionPreferenceTest, AMalformedOrFailedFirstReadLeavesMotionOn)
{
    FakeGSettings gsettings("true");
    ASSERT_TRUE(gsettings.isInstalled());
    const struct
    {
        PortalAnswer answer;
        const char* name;
        bool asksGSettings;
    } cases[] = {
        { PortalAnswer::nestedText, "text in the variant", false },
        { PortalAnswer::nestedNumber, "a number in the variant", false },
        { PortalAnswer::bareText, "a bare string", false },
        { PortalAnswer::nothing, "no value", true },
        { PortalAnswer::notFound, "an error", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInSettingsPortal portal(c.answer);
        ASSERT_TRUE(portal.publish());
        {
            DesktopMotionPreference preference;
            QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
            preference.start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return portal.reads().size() == 1; }, kWaitMs));
            EXPECT_FALSE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, 300))
                << "the first read turned motion off";
            EXPECT_EQ(changes.count(), 0);
        }
        gsettings.forget();
        DesktopMotionPreference preference;
        preference.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.reads().size() == 2; }, kWaitMs));
        portal.announce(kGroup, kKey, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, kWaitMs))
            << "an announcement after a bad first read is still followed";
        // The fallback's answer comes once `gsettings` has been asked.
        if (c.asksGSettings) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return gsettings.wasAsked(); }, kWaitMs));
        }
        EXPECT_FALSE(QTest::qWaitFor(
            [&] { return !preference.reduceMotion(); }, c.asksGSettings ? 1000 : 300))
            << "a late answer of the fallback undid the newer announcement";
    }
}

TEST_F(DesktopMotionPreferenceTest, WithoutAPortalMotionStaysOnAndALaterPortalIsFollowed)
{
    FakeGSettings gsettings("true");
    ASSERT_TRUE(gsettings.isInstalled());
    DesktopMotionPreference preference;
    QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
    preference.start();
    // The failed call, then the `gsettings` fallback, which says on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gsettings.wasAsked(); }, kWaitMs));
    EXPECT_FALSE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, 300));
    EXPECT_EQ(changes.count(), 0);

    // A portal that starts later is heard from.
    StandInSettingsPortal portal(PortalAnswer::nestedVariant);
    ASSERT_TRUE(portal.publish());
    portal.announce(kGroup, kKey, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, kWaitMs));
}

// A value set while the first read is still out is newer than that read's answer, which comes
// later and does not undo it.
TEST_F(DesktopMotionPreferenceTest, AValueSetBeforeTheFirstReadAnswersHolds)
{
    FakeGSettings gsettings("true");
    ASSERT_TRUE(gsettings.isInstalled());
    DesktopMotionPreference preference;
    preference.start();
    preference.setReduceMotion(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preference.firstReadAnswered(); }, kWaitMs));
    ASSERT_TRUE(gsettings.wasAsked());
    EXPECT_TRUE(preference.reduceMotion())
        << "the first read's answer undid the value set before it";
}

// Without a portal, `gsettings` is asked a moment after the start, not while the window's first
// frames are being made, and its answer is adopted; a preference that goes meanwhile does not wait
// for that moment.
TEST_F(DesktopMotionPreferenceTest, GSettingsIsAskedOnceTheStartIsOver)
{
    FakeGSettings gsettings("false");
    ASSERT_TRUE(gsettings.isInstalled());
    {
        DesktopMotionPreference preference;
        preference.start();
        EXPECT_FALSE(QTest::qWaitFor([&] { return gsettings.wasAsked(); }, 300))
            << "gsettings was started with the first frames";
        EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, kWaitMs));
    }
    gsettings.forget();
    QElapsedTimer going;
    {
        DesktopMotionPreference preference;
        preference.start();
        QTest::qWait(100);
        going.start();
    }
    EXPECT_LT(going.elapsed(), 500) << "going away waited for the moment to pass";
    EXPECT_FALSE(gsettings.wasAsked());
}

// The sidebar's running dot breathes through the application's one preference: a change announced
// by the desktop stops it and starts it again.
TEST_F(DesktopMotionPreferenceTest, TheSidebarsRunningDotFollowsTheDesktop)
{
    StandInSettingsPortal portal(PortalAnswer::nestedVariant, true);
    ASSERT_TRUE(portal.publish());
    QListView list;
    SidebarSessionListModel model(false);
    SidebarSessionFactory::Entry running;
    running.id = QStringLiteral("s1");
    running.title = QStringLiteral("Running");
    running.lastActiveAt = QDateTime::currentDateTimeUtc();
    running.isRunning = true;
    model.setEntries({ running });
    list.setModel(&model);
    auto* pulse = new SidebarRunningPulse(&list, &model);
    list.resize(240, 200);
    list.show();
    DesktopMotionPreference* shared = DesktopMotionPreference::shared();
    // The pulse started the shared preference unless an earlier test in this program did, maybe
    // before any portal was there to read. Either way it follows the desktop once its first read
    // has ended: it listens from before that read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared->firstReadAnswered(); }, kWaitMs))
        << "the shared preference's first read never ended; reads: "
        << portal.reads().join(u',').toStdString();
    // Earlier tests in this program may have left the desktop without motion.
    portal.announce(kGroup, kKey, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared->reduceMotion(); }, kWaitMs));
    EXPECT_TRUE(pulse->isAnimating());

    portal.announce(kGroup, kKey, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared->reduceMotion(); }, kWaitMs));
    EXPECT_TRUE(pulse->reduceMotion());
    EXPECT_FALSE(pulse->isAnimating());
    EXPECT_EQ(pulse->opacity(), 1.0) << "a still dot is drawn opaque";

    portal.announce(kGroup, kKey, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared->reduceMotion(); }, kWaitMs));
    EXPECT_FALSE(pulse->reduceMotion());
    EXPECT_TRUE(pulse->isAnimating());
}

} // namespace

#include "DesktopMotionPreferenceTest.moc"
