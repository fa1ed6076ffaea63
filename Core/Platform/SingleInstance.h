#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running client per user session, so every state file has one writer. The first launch
// holds a lock file in the user's runtime folder and listens on a local socket next to it; a
// later launch finds the lock taken, asks the running one through the socket to come to the
// front, and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `folder`: where the lock and the socket live; the user's runtime folder
    // ($XDG_RUNTIME_DIR) when empty.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True: this process is the one instance and now answers later launches. False: another
    // instance runs (it was asked to come to the front, when it could be reached). Waits a few
    // seconds at most, without an event loop: it is called once, before any window exists.
    bool claim();

    QString socketPath() const;

Q_SIGNALS:
    // A later launch asked this instance to come to the front.
    void activationRequested();

private:
    void listen();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
