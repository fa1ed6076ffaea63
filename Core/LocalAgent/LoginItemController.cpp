/*
 * Switches starting at login on or off by writing or removing an autostart entry, and publishes
 * the outcome as a state with a change signal. The entry is the source of truth: after a change
 * the controller asks it again instead of trusting the requested value, and refresh() does the
 * same without changing anything. Each path ends in one setState() call, which stores the state
 * and then notifies. A failed change is published as an error state carrying the exception's text,
 * and it stays until the next refresh() or setEnabled().
 */
#include "LoginItemController.h"

#include "Support/BundleInfo.h"

#include <QCoreApplication>

#include <exception>

namespace {

// Builds the entry's file name from the bundle identifier. The name has to stay the same between
// runs, because a changed one would make the controller look at a different entry and no longer
// find the one written earlier.
QString entryFileName()
{
    // Without the fallback an empty identifier would give the bare name ".desktop"; with it the
    // result is "com.vorix.vorixClient.desktop".
    const QString identifier = Vorix::BundleInfo::main().bundleIdentifier;
    return (identifier.isEmpty() ? QStringLiteral("com.vorix.vorixClient") : identifier)
        + QStringLiteral(".desktop");
}

} // namespace

// Delegates with the application's own values. The command is a one-element list, the full path of
// the running executable with no arguments. Qt can only supply that path once the QCoreApplication
// object exists, so construct the controller after it.
LoginItemController::LoginItemController(QObject* parent)
    : LoginItemController(XdgAutostartEntry(entryFileName()),
        Vorix::BundleInfo::main().effectiveDisplayName(),
        { QCoreApplication::applicationFilePath() }, parent)
{
}

// Stores the entry, name and command without asking the entry whether it is enabled and without
// emitting. Until the first refresh() or setEnabled(), state() therefore reports the default,
// disabled, even if an entry already exists.
LoginItemController::LoginItemController(
    XdgAutostartEntry entry, QString name, QStringList command, QObject* parent)
    : QObject(parent)
    , m_entry(std::move(entry))
    , m_name(std::move(name))
    , m_command(std::move(command))
{
}

// Emits even when the new state equals the old one, so a slot that cares only about real changes
// has to compare for itself.
void LoginItemController::setState(State state)
{
    // Assigned before the signal, since directly connected slots run inside the emit and would
    // otherwise read the previous value from state().
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// Asks the entry anew on each call and ignores m_state. It yields only enabled or disabled, with
// an empty message, so storing its result clears an earlier error.
LoginItemController::State LoginItemController::currentState() const
{
    return State { m_entry.isEnabled() ? State::Kind::enabled : State::Kind::disabled, {} };
}

// Picks up changes made to the entry outside this object, and notifies observers even if nothing
// changed.
void LoginItemController::refresh() { setState(currentState()); }

// Enabling writes the entry even when one is already there, so the stored name and command are
// written again. If a removal throws, the state becomes error and isEnabled() answers false
// although the entry may still exist; a later refresh() shows what is really there.
void LoginItemController::setEnabled(bool enabled)
{
    // Turns a std::exception from either operation into a state, so callers learn of a failure
    // through state() and the signal and need no handler of their own.
    try {
        if (enabled)
            m_entry.write(m_name, m_command);
        else
            m_entry.remove();
    } catch (const std::exception& error) {
        // The exception's text is decoded as UTF-8 and becomes the state's message, the only place
        // here where a message is filled in.
        setState(State { State::Kind::error, QString::fromUtf8(error.what()) });
        // Leaving here keeps the error visible; falling through would overwrite it at once with
        // the entry's current state and emit a second time.
        return;
    }
    // Read back from the entry rather than derived from the argument, so the published state is
    // what the entry itself reports after the change.
    setState(currentState());
}
