#pragma once

#include <QObject>

#include <chrono>
#include <memory>

// Turns the desktop's requests to end the application (SIGTERM at a logout, a shutdown or a plain
// `kill`; SIGHUP when its terminal closes; SIGINT for Ctrl+C) into an end of the application that
// runs the quit-time saves, so what the user typed is kept instead of going with the process.
// It ends the event loops whatever window is open: a sheet that refuses to be closed by anything
// but its own buttons cannot keep the process alive.
//
// The invariant: once such a signal arrives, the process ends within `endBound` whatever the GUI
// thread is doing. The signal handler only writes a byte to a pipe, and a watcher thread of its
// own reads it, never the GUI thread: it asks the GUI thread for the orderly quit and, when the
// process has not ended by `orderlyBound` (the GUI thread held by a long step, or the quit itself
// stuck), ends it with what other threads keep for the disk written (ProcessEnd::endNow). What
// was already saved stays whole: every file is written beside its target and renamed over it.
// The bound holds for as long as this object lives; the application keeps it until its window
// and controllers are gone. One per process.
class TerminationQuit : public QObject
{
    Q_OBJECT
public:
    // How long the GUI thread has for the orderly quit, and how long the flushes of the other
    // threads have after it: within two seconds in all.
    static constexpr std::chrono::milliseconds orderlyBound { 1200 };
    static constexpr std::chrono::milliseconds flushBound { 500 };

    explicit TerminationQuit(QObject* parent = nullptr);
    // Gives the signals their default action back and stops the watcher.
    ~TerminationQuit() override;

    // Whether the handler is in place (the pipe could be made).
    bool isInstalled() const { return m_watcher != nullptr; }

Q_SIGNALS:
    // One of the signals arrived; the application ends right after.
    void terminationRequested();

private:
    class Watcher;
    void quitInOrder();

    std::unique_ptr<Watcher> m_watcher;
};
