/*
 * Moves the agent daemon between registered and unregistered for the signed-in user by running
 * systemctl, and falls back to an autostart entry when that does not work. The public operations
 * first collect answers from the service side and the autostart side, then store one resulting
 * state and signal it. Approval, read from the user defaults, gates the service side: without it
 * nothing is installed and the status is reported as waiting. Because the controller can be
 * destroyed while a command is awaited, the coroutines hold a QPointer to it and test that after
 * resuming, before they go on with members.
 */
#include "LocalAgentController.h"

#include "Support/AsyncKit.h"
#include "Support/AtomicFileWriter.h"
#include "Support/UserDefaults.h"
#include "Support/VorixError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace {

// How long a daemon started by the fallback must keep running to count as started.
constexpr int kSettleMs = 300;

const QString systemctlProgram = QString::fromLatin1("systemctl");

// What "systemctl --user is-enabled" prints for a unit that will start.
bool isEnabledWord(const QString& word)
{
    // The match is exact and case-sensitive, so each "-runtime" form needs its own entry.
    // "disabled" and the masked words are left out because serviceStatus sorts them itself.
    static const QStringList words { "enabled", "enabled-runtime", "linked", "linked-runtime",
        "alias", "static", "indirect", "generated", "transient" };
    return words.contains(word);
}

} // namespace

QString toRaw(LocalAgentController::State::Kind kind)
{
    using Kind = LocalAgentController::State::Kind;
    switch (kind) {
    case Kind::notInstalled:
        return QString::fromLatin1("notInstalled");
    case Kind::error:
        return QString::fromLatin1("error");
    case Kind::notRegistered:
        return QString::fromLatin1("notRegistered");
    case Kind::awaitingConsent:
        return QString::fromLatin1("awaitingConsent");
    case Kind::running:
        return QString::fromLatin1("running");
    case Kind::disabled:
        return QString::fromLatin1("disabled");
    }
    // Reached only for a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind is not handled.
    return QString::fromLatin1("notRegistered");
}

LocalAgentController::Locations LocalAgentController::installedLocations(
    const QString& expectedInstallPath)
{
    // The step up is purely textual: "/opt/vorix/bin" gives "/opt/vorix", and the unit is then
    // expected at "/opt/vorix/lib/systemd/user/vorix-agent.service". Symbolic links are not
    // resolved.
    const QString prefix = QDir::cleanPath(expectedInstallPath + QString::fromLatin1("/.."));
    Locations locations;
    locations.unitName = QString::fromLatin1("vorix-agent.service");
    locations.packagedUnit = prefix + QString::fromLatin1("/lib/systemd/user/vorix-agent.service");
    locations.userUnitFolder
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QString::fromLatin1("/systemd/user");
    locations.daemonProgram = prefix + QString::fromLatin1("/libexec/vorix/vorix-agent");
    locations.applicationPath = QCoreApplication::applicationDirPath();
    locations.expectedInstallPath = expectedInstallPath;
    return locations;
}

// m_autostart is built from m_locations, so m_locations must stay declared before it in the class;
// the parameter has already been moved from by then. The unit "vorix-agent.service" gives the
// entry name "vorix-agent.desktop". The runner is used without a null check and must outlive the
// controller, while the defaults may be null.
LocalAgentController::LocalAgentController(
    Locations locations, CommandRunner* runner, Vorix::UserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_locations(std::move(locations))
    , m_runner(runner)
    , m_defaults(defaults)
    , m_autostart(
          QFileInfo(m_locations.unitName).completeBaseName() + QString::fromLatin1(".desktop"),
          m_locations.autostartFolder)
{
}

LocalAgentController::~LocalAgentController() = default;

QString LocalAgentController::label() const
{
    // Only the last extension is dropped: "a.b.service" gives "a.b".
    return QFileInfo(m_locations.unitName).completeBaseName();
}

void LocalAgentController::setState(State state)
{
    // The value is stored before the signal, so a slot that reads state() sees the new one.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

bool LocalAgentController::isApproved() const
{
    // Without defaults, or with no stored value, the answer is no: approval must have been given
    // explicitly.
    return m_defaults && m_defaults->boolean(QLatin1String(approvalKey())).value_or(false);
}

std::optional<QString> LocalAgentController::checkInstallLocation() const
{
    // Both paths are cleaned first, so a trailing slash or a "/./" makes no difference. This test
    // comes before the unit's, so a misplaced application is told to move rather than to
    // reinstall.
    if (QDir::cleanPath(m_locations.applicationPath)
        != QDir::cleanPath(m_locations.expectedInstallPath)) {
        return QString::fromLatin1("Move Vorix to %1 before enabling the local agent. "
                                   "Currently running from %2.")
            .arg(m_locations.expectedInstallPath, m_locations.applicationPath);
    }
    if (!QFileInfo::exists(m_locations.packagedUnit)) {
        return QString::fromLatin1("Bundled agent unit missing at %1. This installation may be a "
                                   "stripped-down build; reinstall Vorix.")
            .arg(m_locations.packagedUnit);
    }
    return std::nullopt;
}

// A unit that is absent and one that is merely disabled look the same to the user. Only `other`
// leaves the switch, carrying the manager's word into the message, as in "Unknown agent service
// status: masked".
LocalAgentController::State LocalAgentController::mapServiceStatus(const ServiceAnswer& answer)
{
    switch (answer.status) {
    case ServiceStatus::notRegistered:
    case ServiceStatus::notFound:
        return State { State::Kind::notRegistered, {} };
    case ServiceStatus::enabled:
        return State { State::Kind::running, {} };
    case ServiceStatus::requiresApproval:
        return State { State::Kind::awaitingConsent, {} };
    case ServiceStatus::other:
        break;
    }
    return State { State::Kind::error,
        QString::fromLatin1("Unknown agent service status: ") + answer.detail };
}

QCoro::Task<CommandResult> LocalAgentController::systemctl(QStringList arguments)
{
    // Without this flag the command would address the system-wide manager instead of the user's
    // own.
    arguments.prepend(QString::fromLatin1("--user"));
    return m_runner->run(systemctlProgram, arguments);
}

QCoro::Task<LocalAgentController::ServiceAnswer> LocalAgentController::serviceStatus()
{
    // Approval is tested before systemctl is asked, so an unapproved agent is reported as waiting
    // even if its unit happens to be enabled.
    if (!isApproved())
        co_return ServiceAnswer { ServiceStatus::requiresApproval, {} };
    QPointer<LocalAgentController> guard(this);
    const QStringList resultArguments { QString::fromLatin1("is-enabled"), m_locations.unitName };
    const CommandResult result = co_await systemctl(resultArguments);
    if (!guard)
        co_return ServiceAnswer {};
    // The printed word decides rather than the exit status, since is-enabled also exits non-zero
    // for a plain "disabled".
    const QString word = result.output.section(u'\n', 0, 0).trimmed();
    if (isEnabledWord(word))
        co_return ServiceAnswer { ServiceStatus::enabled, {} };
    if (word == QLatin1String("disabled"))
        co_return ServiceAnswer { ServiceStatus::notRegistered, {} };
    // The prefix also covers "masked-runtime". An unfamiliar word counts as `other` only if the
    // command succeeded; with a failing exit status it is taken as not found.
    if (word.startsWith(QLatin1String("masked")) || (result.status == 0 && !word.isEmpty()))
        co_return ServiceAnswer { ServiceStatus::other, word };
    // "not-found", "No such file", or no user manager at all.
    co_return ServiceAnswer { ServiceStatus::notFound, {} };
}

// Copies the shipped unit into the user's folder, then has the manager reload, enable and start
// it. A normal return does not prove that the unit is enabled, because the unapproved case returns
// early too; registerAgent therefore asks serviceStatus afterwards.
QCoro::Task<void> LocalAgentController::serviceRegister()
{
    // Before the user's approval, registering only leaves the service waiting for it.
    if (!isApproved())
        co_return;
    QFile packaged(m_locations.packagedUnit);
    if (!packaged.open(QIODevice::ReadOnly))
        throw Vorix::VorixError(
            QString::fromLatin1("cannot read %1").arg(m_locations.packagedUnit));
    const QByteArray unit = packaged.readAll();
    if (!QDir().mkpath(m_locations.userUnitFolder))
        throw Vorix::VorixError(
            QString::fromLatin1("cannot create folder %1").arg(m_locations.userUnitFolder));
    // An existing copy is replaced on every registration, so the user's unit follows the one
    // shipped with the installed application.
    Vorix::AtomicFileWriter::write(m_locations.userUnitFolder + u'/' + m_locations.unitName, unit);
    QPointer<LocalAgentController> guard(this);
    // The manager keeps unit definitions in memory, so it has to read the new file before the unit
    // is started from it.
    const QStringList reloadArguments { QString::fromLatin1("daemon-reload") };
    const CommandResult reload = co_await systemctl(reloadArguments);
    // Throwing rather than returning tells registerAgent that the controller is gone, so it leaves
    // without setting a state.
    if (!guard)
        throw Vorix::CancelledError();
    if (reload.status != 0)
        throw Vorix::VorixError(QString::fromLatin1("systemctl daemon-reload: ") + reload.output);
    const QStringList enableArguments { QString::fromLatin1("enable"), QString::fromLatin1("--now"),
        m_locations.unitName };
    const CommandResult enable = co_await systemctl(enableArguments);
    if (!guard)
        throw Vorix::CancelledError();
    if (enable.status != 0)
        throw Vorix::VorixError(QString::fromLatin1("systemctl enable: ") + enable.output);
}

QCoro::Task<void> LocalAgentController::serviceUnregister()
{
    QPointer<LocalAgentController> guard(this);
    const QStringList disableArguments { QString::fromLatin1("disable"),
        QString::fromLatin1("--now"), m_locations.unitName };
    const CommandResult disable = co_await systemctl(disableArguments);
    if (!guard)
        throw Vorix::CancelledError();
    if (disable.status != 0)
        throw Vorix::VorixError(QString::fromLatin1("systemctl disable: ") + disable.output);
    // The file goes only after a successful disable, because the manager still needs it to stop
    // the unit and drop its links. The result is ignored, so a file that is already absent is no
    // failure.
    QFile::remove(m_locations.userUnitFolder + u'/' + m_locations.unitName);
}

// Only the exit status of is-active counts, hence "--quiet". A daemon started through the
// autostart entry is unknown to systemd, which is why the process itself is looked for as well.
QCoro::Task<bool> LocalAgentController::isLoaded()
{
    QPointer<LocalAgentController> guard(this);
    const QStringList activeArguments { QString::fromLatin1("is-active"),
        QString::fromLatin1("--quiet"), m_locations.unitName };
    const CommandResult active = co_await systemctl(activeArguments);
    if (!guard)
        co_return false;
    // An autostart entry alone proves nothing: its program may be gone or may have stopped.
    co_return active.status == 0
        || (m_autostart.isEnabled() && m_runner->isProgramRunning(m_locations.daemonProgram));
}

QCoro::Task<bool> LocalAgentController::bootstrapWithAutostart(QString* problem)
{
    if (!QFileInfo::exists(m_locations.packagedUnit))
        co_return false;
    // Fills in the daemon's path and hands the text to the caller. The other false returns leave
    // `problem` empty, which lets registerAgent tell a daemon fault from a fallback that could not
    // be set up.
    const auto fail = [&](const char* text) {
        if (problem)
            *problem = QString::fromLatin1(text).arg(m_locations.daemonProgram);
        return false;
    };
    // Checked before the entry is written, so that no login entry is created for a program that
    // cannot run.
    if (!QFileInfo(m_locations.daemonProgram).isExecutable())
        co_return fail("The local agent program is missing: %1");
    try {
        m_autostart.write(QString::fromLatin1("Vorix local agent"), { m_locations.daemonProgram });
    } catch (const Vorix::VorixError&) {
        co_return false;
    }
    // Like loading a launch agent: it runs now, not only from the next login.
    if (!m_runner->startDetached(m_locations.daemonProgram, {}))
        co_return fail("The local agent program could not be started: %1");
    // A daemon that cannot run (a broken install, a missing library) ends within moments.
    QPointer<LocalAgentController> guard(this);
    // A wait that ends with an exception only shortens the settling time; the check below still
    // decides.
    try {
        co_await Vorix::sleepFor(std::chrono::milliseconds(kSettleMs));
    } catch (const std::exception&) {
    }
    if (!guard)
        co_return false;
    // The entry now exists, so a daemon still running after the 300 ms is found here. One that
    // ended after 50 ms is not, and unless the unit is active this reports the failure.
    if (!co_await isLoaded())
        co_return fail("The local agent program stopped right after it started: %1");
    co_return true;
}

QCoro::Task<bool> LocalAgentController::bootoutAutostart()
{
    try {
        m_autostart.remove();
        co_return true;
    } catch (const Vorix::VorixError&) {
    }
    // When the entry cannot be removed, the result is still true if nothing is loaded, since there
    // is then nothing left to switch off.
    co_return !co_await isLoaded();
}

QCoro::Task<void> LocalAgentController::refreshStatus()
{
    if (const std::optional<QString> message = checkInstallLocation()) {
        setState(State { State::Kind::notInstalled, *message });
        co_return;
    }
    QPointer<LocalAgentController> guard(this);
    const ServiceAnswer answer = co_await serviceStatus();
    if (!guard)
        co_return;
    // Asked in addition to the service status because a daemon started by the autostart entry can
    // run while its unit is not registered. A loaded daemon wins over whatever the manager
    // answered.
    const bool loaded = co_await isLoaded();
    if (!guard)
        co_return;
    setState(loaded ? State { State::Kind::running, {} } : mapServiceStatus(answer));
}

// Tries the service manager first, and the autostart entry only if that fails or leaves the unit
// neither enabled nor awaiting approval. Without approval it normally stops at awaitingConsent,
// before the fallback could start the daemon.
QCoro::Task<void> LocalAgentController::registerAgent()
{
    if (const std::optional<QString> message = checkInstallLocation()) {
        setState(State { State::Kind::notInstalled, *message });
        co_return;
    }
    QPointer<LocalAgentController> guard(this);
    bool registered = false;
    try {
        co_await serviceRegister();
        registered = true;
    } catch (const Vorix::CancelledError&) {
        co_return;
    } catch (const std::exception&) {
        // The fallback below decides; the manager's own failure is never shown.
    }
    if (!guard)
        co_return;
    if (registered) {
        // mapServiceStatus is static and touches no member, so it may run before the guard is
        // tested.
        const State mapped = mapServiceStatus(co_await serviceStatus());
        if (!guard)
            co_return;
        if (mapped.kind == State::Kind::running || mapped.kind == State::Kind::awaitingConsent) {
            setState(mapped);
            co_return;
        }
    }
    QString problem;
    const bool bootstrapped = co_await bootstrapWithAutostart(&problem);
    if (!guard)
        co_return;
    if (bootstrapped) {
        setState(State { State::Kind::running, {} });
        co_return;
    }
    // A fault of the daemon itself is the most precise message available, so it goes ahead of the
    // manager's status and the general text.
    if (!problem.isEmpty()) {
        setState(State { State::Kind::error, problem });
        co_return;
    }
    // The manager accepted the unit but its status was not usable, and the fallback failed as
    // well. Its current answer is shown, for example the error for a masked unit.
    if (registered) {
        const State mapped = mapServiceStatus(co_await serviceStatus());
        if (guard)
            setState(mapped);
        co_return;
    }
    setState(State { State::Kind::error,
        QString::fromLatin1(
            "Couldn't register the local agent (the service manager failed and the "
            "autostart fallback also failed). The Dashboard will show 'not connected' "
            "until this is resolved.") });
}

// Both sides are tried even if the first succeeds, because either may have registered the daemon;
// one success is enough for the disabled state. The stored approval is left alone, so registering
// again needs no new consent.
QCoro::Task<void> LocalAgentController::unregisterAgent()
{
    QPointer<LocalAgentController> guard(this);
    bool unregistered = false;
    try {
        co_await serviceUnregister();
        unregistered = true;
    } catch (const Vorix::CancelledError&) {
        co_return;
    } catch (const std::exception&) {
    }
    if (!guard)
        co_return;
    const bool bootedOut = co_await bootoutAutostart();
    if (!guard)
        co_return;
    if (unregistered || bootedOut)
        setState(State { State::Kind::disabled, {} });
    else
        setState(State { State::Kind::error,
            QString::fromLatin1("Couldn't disable local agent (both the service manager and the "
                                "autostart fallback failed). The daemon may still be running.") });
}

QCoro::Task<void> LocalAgentController::approveAgent()
{
    // Stored before the signal and the registration, since serviceRegister reads it through
    // isApproved. With null defaults nothing is kept, and registration ends at awaitingConsent.
    if (m_defaults)
        m_defaults->setValue(QLatin1String(approvalKey()), true);
    Q_EMIT approvalChanged();
    co_await registerAgent();
}
