// The desktop's reduce-motion wish read through the settings portal, here a stand-in portal on
// the test's private session bus: its value is adopted; a change announced for this setting is
// followed, and anything that is not the boolean it should be leaves motion alone.
#include "Core/Platform/DesktopMotionPreference.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Answers Read as the portal does: the value as a variant inside a variant.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant animations = true;
    QStringList reads;

public Q_SLOTS:
    Q_SCRIPTABLE QDBusVariant Read(const QString& group, const QString& key)
    {
        reads.append(group + u' ' + key);
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
    }
};

// What the preference does with a SettingChanged signal of the portal.
void announce(DesktopMotionPreference& preference, const QString& group, const QString& key,
    const QVariant& value)
{
    QMetaObject::invokeMethod(&preference, "portalSettingChanged", Q_ARG(QString, group),
        Q_ARG(QString, key), Q_ARG(QDBusVariant, QDBusVariant(value)));
}

TEST(DesktopMotionPreference, FollowsThePortalsEnableAnimations)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "scripts/test provides a session bus";
    // The portal has a connection of its own, as a separate process would.
    QDBusConnection bus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakePortal"));
    ASSERT_TRUE(bus.isConnected());
    FakeSettingsPortal portal;
    portal.animations = false;
    ASSERT_TRUE(bus.registerObject(kPath, &portal, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(kService));

    DesktopMotionPreference preference;
    QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
    EXPECT_FALSE(preference.reduceMotion()) << "motion stays on until the desktop answers";
    preference.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preference.reduceMotion(); }))
        << "the portal's value; reads: " << portal.reads.join(u',').toStdString();
    EXPECT_EQ(portal.reads,
        QStringList { QStringLiteral("org.gnome.desktop.interface enable-animations") });

    // Changes of this setting are followed; other settings and values that are no boolean are not.
    announce(preference, QStringLiteral("org.gnome.desktop.interface"),
        QStringLiteral("enable-animations"), true);
    EXPECT_FALSE(preference.reduceMotion()) << "a change";
    announce(preference, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"),
        false);
    announce(preference, QStringLiteral("org.gnome.desktop.interface"),
        QStringLiteral("enable-animations"), QStringLiteral("false"));
    announce(preference, QStringLiteral("org.gnome.desktop.a11y"),
        QStringLiteral("enable-animations"), false);
    announce(preference, QStringLiteral("org.gnome.desktop.interface"),
        QStringLiteral("enable-animations"), false);
    EXPECT_TRUE(preference.reduceMotion()) << "the last change";
    EXPECT_EQ(changes.count(), 3);

    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fakePortal"));
}

} // namespace

#include "DesktopMotionPreferenceTest.moc"
