#include "DesktopMotionPreference.h"

#include "Support/Logging.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");
// The longest each source of the first read is waited for.
constexpr int kReadTimeoutMs = 2000;
// How long after the start `gsettings` is asked: started at once, its process would compete
// with the window's first frames for the processor.
constexpr int kFallbackDelayMs = 1000;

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
    , m_leaving(std::make_unique<QSemaphore>())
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
    // Newer than whatever the first read may still bring.
    m_changeAnnounced = true;
    apply(reduce);
}

void DesktopMotionPreference::apply(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

DesktopMotionPreference::~DesktopMotionPreference()
{
    // The reader's waits are bounded; what it posts afterwards goes with this object.
    if (m_reader) {
        m_leaving->release();
        m_reader->wait();
    }
}

void DesktopMotionPreference::start()
{
    if (m_started)
        return;
    m_started = true;
    // Connecting to the bus, and starting `gsettings` where no portal answers, each hold the
    // calling thread for a while: the first read happens on a thread of its own (a QThread, whose
    // event dispatcher QProcess needs).
    m_reader.reset(QThread::create([this] {
        const std::optional<QVariant> value = readFirstValue();
        QMetaObject::invokeMethod(
            this, [this, value] { adoptFirstRead(value); }, Qt::QueuedConnection);
    }));
    m_reader->start();
}

std::optional<QVariant> DesktopMotionPreference::readFirstValue()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return readThroughGSettingsLater();
    // Changes are followed from before the read, so none falls between the two.
    if (!bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
            this, SLOT(portalSettingChanged(QDBusMessage))))
        qCWarning(lcCore) << "cannot follow the desktop portal's setting changes";
    QDBusMessage read = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << kInterfaceGroup << kEnableAnimations;
    const QDBusMessage reply = bus.call(read, QDBus::Block, kReadTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // No portal, or one without this setting: ask GSettings itself.
        return readThroughGSettingsLater();
    }
    return unwrapDesktopSettingValue(reply.arguments().constFirst());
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

std::optional<QVariant> DesktopMotionPreference::readThroughGSettingsLater()
{
    if (m_leaving->tryAcquire(1, kFallbackDelayMs))
        return std::nullopt;
    return readThroughGSettings();
}

std::optional<QVariant> DesktopMotionPreference::readThroughGSettings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProgram(program);
    process.setArguments({ QStringLiteral("get"), kInterfaceGroup, kEnableAnimations });
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(kReadTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    // A schema that is not installed fails: motion stays on.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QByteArray answer = process.readAllStandardOutput().trimmed();
    if (answer != "true" && answer != "false")
        return std::nullopt;
    return QVariant(answer == "true");
}

void DesktopMotionPreference::adoptFirstRead(const std::optional<QVariant>& value)
{
    m_firstReadAnswered = true;
    if (value && !m_changeAnnounced)
        adoptEnableAnimations(*value);
}

bool DesktopMotionPreference::adoptEnableAnimations(const QVariant& value)
{
    if (value.userType() != QMetaType::Bool)
        return false;
    apply(!value.toBool());
    return true;
}
