// The desktop's reduce-motion wish read through the settings portal, here a stand-in portal on
// the test's private session bus: its value is adopted, its changes followed, and anything that is
// not the boolean it should be leaves motion alone.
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

void announce(const QString& group, const QString& key, const QVariant& value)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        kPath, QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QDBusConnection::sessionBus().send(signal);
}

TEST(DesktopMotionPreference, FollowsThePortalsEnableAnimations)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "scripts/test provides a session bus";
    FakeSettingsPortal portal;
    portal.animations = false;
    ASSERT_TRUE(bus.registerObject(kPath, &portal, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(kService));

    DesktopMotionPreference preference;
    QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
    EXPECT_FALSE(preference.reduceMotion()) << "motion stays on until the desktop answers";
    preference.start();
    QTRY_VERIFY(preference.reduceMotion());
    EXPECT_EQ(portal.reads,
        QStringList { QStringLiteral("org.gnome.desktop.interface enable-animations") });

    // Changes of this setting are followed; other settings and values that are no boolean are not.
    announce(
        QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    QTRY_VERIFY(!preference.reduceMotion());
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"), false);
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
        QStringLiteral("false"));
    announce(QStringLiteral("org.gnome.desktop.a11y"), QStringLiteral("enable-animations"), false);
    announce(
        QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    QTRY_VERIFY(preference.reduceMotion());
    EXPECT_EQ(changes.count(), 3);

    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

} // namespace

#include "DesktopMotionPreferenceTest.moc"
