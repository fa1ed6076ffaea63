#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (a logout, a shutdown, a plain `kill`) into an ordinary quit of the application,
// so what the user typed is saved as at any quit instead of going with the process. The signal
// handler only writes a byte to a pipe; the event loop reads it and quits. One per process.
class TerminationQuit : public QObject
{
    Q_OBJECT
public:
    explicit TerminationQuit(QObject* parent = nullptr);
    // Gives SIGTERM its default action back.
    ~TerminationQuit() override;

    // Whether the handler is in place (the pipe could be made).
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // SIGTERM arrived; the application quits right after.
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};
