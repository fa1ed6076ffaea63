#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the desktop's requests to end the application (SIGTERM at a logout, a shutdown or a plain
// `kill`; SIGHUP when its terminal closes; SIGINT for Ctrl+C) into an end of the application that
// runs the quit-time saves, so what the user typed is kept instead of going with the process.
// It ends the event loops whatever window is open: a sheet that refuses to be closed by anything
// but its own buttons cannot keep the process alive. The signal handler only writes a byte to a
// pipe; the event loop reads it. One per process.
class TerminationQuit : public QObject
{
    Q_OBJECT
public:
    explicit TerminationQuit(QObject* parent = nullptr);
    // Gives the signals their default action back.
    ~TerminationQuit() override;

    // Whether the handler is in place (the pipe could be made).
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // One of the signals arrived; the application ends right after.
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};
