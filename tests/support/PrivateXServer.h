#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

namespace VorixTest {

// An X server of its own (Xvfb) on a display number the server picks free: what a test shows,
// grabs, redirects or holds there reaches no other test program running at the same time, and a
// window manager, compositing manager or accessibility bus started on it belongs to that test
// alone.
class PrivateXServer
{
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts a server with one screen of `size` in 24-bit colour; on failure says why.
    bool start(QSize size, QString* failure);
    void stop();

    // Ends the server at once, as a crash would, and keeps its display number from any other
    // server until stop(). A server picking a free number takes the first whose socket names are
    // free, so a number is free again the moment its server is gone: a program still on its way
    // to ":N" (one started a moment before, on a busy machine) would then reach another test's
    // server, where no server would be on a desktop.
    void killKeepingDisplay();

    // ":N", for DISPLAY.
    QString display() const { return m_display; }
    // The server's process (to stop it with SIGSTOP, as a machine too busy to run it would, and
    // go on with SIGCONT), or 0.
    qint64 processId() const { return m_server.processId(); }

private:
    QProcess m_server;
    QString m_display;
    int m_heldName = -1;
};

} // namespace VorixTest
