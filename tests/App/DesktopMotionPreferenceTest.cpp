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
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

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

// Each test has a session bus of its own: the stand-in holds the portal's name there and its
// announcements reach no other test program (a sidebar elsewhere would stop breathing). The
// bus is made the session bus before this program first connects to one.
class DesktopMotionPreferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString failure;
        ASSERT_TRUE(m_bus.start(&failure)) << failure.toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        // Without a portal the preference asks `gsettings`: its defaults, never this machine's
        // own settings.
        qputenv("GSETTINGS_BACKEND", "memory");
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        // The session connection is the private bus, not one made before (a name taken on the
        // private bus is seen through it).
        QDBusConnection probe = QDBusConnection::connectToBus(m_bus.address(), probeConnection);
        ASSERT_TRUE(probe.registerService(probeName));
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(probeName));
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(probeConnection); }

private:
    static inline const QString probeConnection = QStringLiteral("privateBusProbe");
    static inline const QString probeName = QStringLiteral("com.vorix.tests.PrivateBusProbe");
    VorixTest::PrivateSessionBus m_bus;
};

TEST_F(DesktopMotionPreferenceTest, AdoptsThePortalsValueAndFollowsItsAnnouncedChanges)
{
    StandInSettingsPortal portal(PortalAnswer::nestedVariant, false);
    ASSERT_TRUE(portal.publish());
    DesktopMotionPreference preference;
    QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
    EXPECT_FALSE(preference.reduceMotion()) << "motion stays on until the desktop answers";
    preference.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }))
        << "the portal's value; reads: " << portal.reads().join(u',').toStdString();
    EXPECT_EQ(portal.reads(), QStringList { QStringLiteral("Read ") + kGroup + u' ' + kKey });

    // Over the bus: animations back on, then off again.
    portal.announce(kGroup, kKey, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preference.reduceMotion(); })) << "turned on";
    // Other settings, other groups and values that are not booleans change nothing; the bus
    // keeps one sender's messages in order, so the last announcement arrives after them.
    portal.announce(kGroup, QStringLiteral("font-name"), false);
    portal.announce(QStringLiteral("org.gnome.desktop.a11y"), kKey, false);
    portal.announce(kGroup, kKey, QStringLiteral("false"));
    portal.announce(kGroup, kKey, 0);
    portal.announce(kGroup, kKey, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); })) << "turned off";
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
    EXPECT_EQ(changes.at(2).at(0).toBool(), true);
}

// Whatever the first read brings that is not the boolean it should be, motion stays on, and the
// portal's announcements are followed all the same. An announcement sent right after the reply is
// newer than anything the fallback (`gsettings`, which says "on" here) answers later.
TEST_F(DesktopMotionPreferenceTest, AMalformedOrFailedFirstReadLeavesMotionOn)
{
    const struct
    {
        PortalAnswer answer;
        const char* name;
    } cases[] = {
        { PortalAnswer::nestedText, "text in the variant" },
        { PortalAnswer::nestedNumber, "a number in the variant" },
        { PortalAnswer::bareText, "a bare string" },
        { PortalAnswer::nothing, "no value" },
        { PortalAnswer::notFound, "an error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInSettingsPortal portal(c.answer);
        ASSERT_TRUE(portal.publish());
        {
            DesktopMotionPreference preference;
            QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
            preference.start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return portal.reads().size() == 1; }));
            // The reply (and any fallback) has long been dealt with by then.
            EXPECT_FALSE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, 300))
                << "the first read turned motion off";
            EXPECT_EQ(changes.count(), 0);
        }
        DesktopMotionPreference preference;
        preference.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.reads().size() == 2; }));
        portal.announce(kGroup, kKey, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }))
            << "an announcement after a bad first read is still followed";
        EXPECT_FALSE(QTest::qWaitFor([&] { return !preference.reduceMotion(); }, 300))
            << "a late answer of the fallback undid the newer announcement";
    }
}

TEST_F(DesktopMotionPreferenceTest, WithoutAPortalMotionStaysOnAndALaterPortalIsFollowed)
{
    DesktopMotionPreference preference;
    QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
    preference.start();
    // Time for the failed call and the `gsettings` fallback (whose default is on).
    QTest::qWait(500);
    EXPECT_FALSE(preference.reduceMotion());
    EXPECT_EQ(changes.count(), 0);

    // A portal that starts later is heard from.
    StandInSettingsPortal portal(PortalAnswer::nestedVariant);
    ASSERT_TRUE(portal.publish());
    portal.announce(kGroup, kKey, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }));
}

// Without a portal, `gsettings` is asked a moment after the start, not while the window's first
// frames are being made, and its answer is adopted; a preference that goes meanwhile does not wait
// for that moment.
TEST_F(DesktopMotionPreferenceTest, GSettingsIsAskedOnceTheStartIsOver)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString asked = bin.filePath(QStringLiteral("asked"));
    QFile script(bin.filePath(QStringLiteral("gsettings")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + asked.toUtf8() + "'\necho false\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);

    {
        DesktopMotionPreference preference;
        preference.start();
        EXPECT_FALSE(QTest::qWaitFor([&] { return QFile::exists(asked); }, 300))
            << "gsettings was started with the first frames";
        EXPECT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }, 5000));
    }
    QFile::remove(asked);
    QElapsedTimer going;
    {
        DesktopMotionPreference preference;
        preference.start();
        QTest::qWait(100);
        going.start();
    }
    EXPECT_LT(going.elapsed(), 500) << "going away waited for the moment to pass";
    EXPECT_FALSE(QFile::exists(asked));
    qputenv("PATH", path);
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
    // The pulse started the shared preference, unless an earlier test in this process did.
    (void)QTest::qWaitFor([&] { return !portal.reads().isEmpty(); }, 1000);
    EXPECT_FALSE(shared->reduceMotion());
    EXPECT_TRUE(pulse->isAnimating());

    portal.announce(kGroup, kKey, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared->reduceMotion(); }));
    EXPECT_TRUE(pulse->reduceMotion());
    EXPECT_FALSE(pulse->isAnimating());
    EXPECT_EQ(pulse->opacity(), 1.0) << "a still dot is drawn opaque";

    portal.announce(kGroup, kKey, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shared->reduceMotion(); }));
    EXPECT_FALSE(pulse->reduceMotion());
    EXPECT_TRUE(pulse->isAnimating());
}

} // namespace

#include "DesktopMotionPreferenceTest.moc"
