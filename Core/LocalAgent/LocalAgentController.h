#pragma once

#include "Core/Platform/CommandRunner.h"
#include "Core/Platform/XdgAutostartEntry.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace Vorix {
class UserDefaults;
}

// Keeps the local agent daemon registered for the signed-in user, as a systemd user unit
// ("systemctl --user"), and where no user service manager answers, as an autostart entry that
// the desktop starts at login (started at once as well). The daemon is registered only once the
// user has approved it in the application (kept per user); until then the service reports that
// it waits for approval. Every operation sets `state` exactly once and never throws.
class LocalAgentController : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        enum class Kind { notInstalled, error, notRegistered, awaitingConsent, running, disabled };
        Kind kind = Kind::notRegistered;
        // The reason (notInstalled) or the message (error); empty otherwise.
        QString text;

        bool operator==(const State&) const = default;
    };

    // What the service manager says about the unit.
    enum class ServiceStatus { notRegistered, enabled, requiresApproval, notFound, other };
    struct ServiceAnswer
    {
        ServiceStatus status = ServiceStatus::notFound;
        // The manager's own word for `other` ("masked"...).
        QString detail;
    };

    // Where everything lies. `applicationPath` is the running program; `expectedInstallPath` the
    // only folder from which the agent may be registered.
    struct Locations
    {
        QString unitName; // "vorix-agent.service"
        QString packagedUnit; // the unit file shipped with the application
        QString userUnitFolder; // where systemd reads the user's units
        QString daemonProgram; // what the autostart entry starts
        QString applicationPath;
        QString expectedInstallPath;
        std::optional<QString> autostartFolder;
    };

    // The installed application's locations: the unit shipped in <prefix>/lib/systemd/user,
    // the daemon in <prefix>/libexec/vorix, the user's units in $XDG_CONFIG_HOME/systemd/user.
    static Locations installedLocations(const QString& expectedInstallPath);

    LocalAgentController(Locations locations, CommandRunner* runner, Vorix::UserDefaults* defaults,
        QObject* parent = nullptr);
    ~LocalAgentController() override;

    const State& state() const { return m_state; }
    bool isRunning() const { return m_state.kind == State::Kind::running; }
    const Locations& locations() const { return m_locations; }
    // The unit name without its extension.
    QString label() const;

    QCoro::Task<void> refreshStatus();
    QCoro::Task<void> registerAgent();
    // The bootstrap's name for registering.
    QCoro::Task<void> requestEnable() { return registerAgent(); }
    QCoro::Task<void> unregisterAgent();
    // The user allowed the agent to run: kept for this user, then the agent is registered.
    QCoro::Task<void> approveAgent();
    bool isApproved() const;

    // A message when the agent may not be registered from here (another install location, or
    // the unit is not shipped), else none.
    std::optional<QString> checkInstallLocation() const;
    static State mapServiceStatus(const ServiceAnswer& answer);

    // The service manager's side.
    QCoro::Task<ServiceAnswer> serviceStatus();
    // Throws Vorix::VorixError when the manager refuses or does not answer.
    QCoro::Task<void> serviceRegister();
    QCoro::Task<void> serviceUnregister();

    // The fallback's side: the unit is active, or the autostart entry is in place and the
    // daemon program runs.
    QCoro::Task<bool> isLoaded();
    // False with `problem` set when the daemon program is missing, cannot start or stops at
    // once.
    QCoro::Task<bool> bootstrapWithAutostart(QString* problem = nullptr);
    QCoro::Task<bool> bootoutAutostart();

    static const char* approvalKey() { return "vorix.localAgent.approved.v1"; }

Q_SIGNALS:
    // Every assignment, also of an equal value.
    void stateChanged();
    // The user's approval of the agent was given (see isApproved).
    void approvalChanged();

private:
    void setState(State state);
    QCoro::Task<CommandResult> systemctl(QStringList arguments);

    Locations m_locations;
    CommandRunner* m_runner;
    Vorix::UserDefaults* m_defaults;
    XdgAutostartEntry m_autostart;
    State m_state;
};

QString toRaw(LocalAgentController::State::Kind kind);
