#pragma once

#include "Core/Platform/XdgAutostartEntry.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Whether the application opens at login: an autostart entry for the application's own command.
// Every operation sets `state` exactly once (observers see each assignment) and never throws.
class LoginItemController : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        enum class Kind { error, unsupported, disabled, enabled, requiresApproval };
        Kind kind = Kind::disabled;
        QString message; // error only

        bool operator==(const State&) const = default;
    };

    // The application's entry ("<desktop file name>.desktop" in the autostart folder, starting
    // this program).
    LoginItemController(QObject* parent = nullptr);
    LoginItemController(
        XdgAutostartEntry entry, QString name, QStringList command, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    bool isSupported() const { return m_state.kind != State::Kind::unsupported; }
    bool isEnabled() const { return m_state.kind == State::Kind::enabled; }

    void refresh();
    void setEnabled(bool enabled);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(State state);
    State currentState() const;

    XdgAutostartEntry m_entry;
    QString m_name;
    QStringList m_command;
    State m_state;
};
