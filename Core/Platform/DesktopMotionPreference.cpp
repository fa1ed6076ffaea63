#include "DesktopMotionPreference.h"

#include "Support/Logging.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");

// The portal's Read answers a variant inside a variant; a D-Bus argument may arrive wrapped too.
QVariant unwrapDesktopSettingValue(QVariant value)
{
    for (int depth = 0; depth < 4; ++depth) {
        if (value.userType() == qMetaTypeId<QDBusVariant>())
            value = qvariant_cast<QDBusVariant>(value).variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            qvariant_cast<QDBusArgument>(value) >> inner;
            value = inner.variant();
        } else
            break;
    }
    return value;
}

} // namespace

DesktopMotionPreference::DesktopMotionPreference(QObject* parent)
    : QObject(parent)
{
}

DesktopMotionPreference* DesktopMotionPreference::shared()
{
    static DesktopMotionPreference* instance = [] {
        auto* preference = new DesktopMotionPreference(QCoreApplication::instance());
        preference->start();
        return preference;
    }();
    return instance;
}

void DesktopMotionPreference::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

void DesktopMotionPreference::start()
{
    if (m_started)
        return;
    m_started = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        readThroughGSettings();
        return;
    }
    if (!bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
            this, SLOT(portalSettingChanged(QDBusMessage))))
        qCWarning(lcCore) << "cannot follow the desktop portal's setting changes";
    QDBusMessage read = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << kInterfaceGroup << kEnableAnimations;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            if (call->isError() || reply.arguments().isEmpty()) {
                // No portal, or one without this setting: ask GSettings itself.
                readThroughGSettings();
                return;
            }
            adoptFirstRead(unwrapDesktopSettingValue(reply.arguments().constFirst()));
        });
}

void DesktopMotionPreference::portalSettingChanged(const QDBusMessage& signal)
{
    // (group, key, value): anything else is not the signal this listens for.
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() != 3 || arguments.at(0).userType() != QMetaType::QString
        || arguments.at(1).userType() != QMetaType::QString)
        return;
    if (arguments.at(0).toString() == kInterfaceGroup
        && arguments.at(1).toString() == kEnableAnimations
        && adoptEnableAnimations(unwrapDesktopSettingValue(arguments.at(2))))
        m_changeAnnounced = true;
}

void DesktopMotionPreference::readThroughGSettings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return;
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({ QStringLiteral("get"), kInterfaceGroup, kEnableAnimations });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
        [this, process](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            // A schema that is not installed fails: motion stays on.
            if (status != QProcess::NormalExit || exitCode != 0)
                return;
            const QByteArray answer = process->readAllStandardOutput().trimmed();
            if (answer == "true" || answer == "false")
                adoptFirstRead(answer == "true");
        });
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
}

void DesktopMotionPreference::adoptFirstRead(const QVariant& value)
{
    if (!m_changeAnnounced)
        adoptEnableAnimations(value);
}

bool DesktopMotionPreference::adoptEnableAnimations(const QVariant& value)
{
    if (value.userType() != QMetaType::Bool)
        return false;
    setReduceMotion(!value.toBool());
    return true;
}
