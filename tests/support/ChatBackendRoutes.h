#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace VorixTest {
class TestBackend;

// A small chat deployment on the test backend: sessions with their messages, the session
// changes, the live session-event stream and streamed replies with thinking, tool and text
// segments. The demo backend shows it; end-to-end tests drive the real client against it. State
// lives behind a mutex, since the server answers on its own threads.
class ChatBackendRoutes
{
public:
    struct Options
    {
        // Seed a handful of sessions with history.
        bool seed = true;
        // How long one live-event connection stays open before it ends (the client reconnects
        // and picks up what happened meanwhile).
        int liveConnectionMs = 6000;
        // Pause between two pieces of a streamed reply.
        int replyPieceMs = 60;
        // Ticks of background activity sent on each live connection (the agent working).
        bool activity = true;
        // Messages of older history before the main session's seeded turns (a long session to
        // open, for measuring memory and speed). Last: callers list the fields above in order.
        int mainHistory = 0;
    };

    explicit ChatBackendRoutes(Options options);
    ChatBackendRoutes();
    ~ChatBackendRoutes();

    void install(TestBackend& backend);

    // Test controls.
    void addSession(const QJsonObject& session);
    void addMessage(const QString& sessionID, const QJsonObject& message);
    // Another client deletes the session: it leaves the backend, and the live connections say so
    // (unless `tellLive` is false: the event missed, the session is only gone from the list).
    void deleteSession(const QString& sessionID, bool tellLive = true);
    // A raw live event (the JSON object of one "data:" line) for the next live connections.
    void pushLiveEvent(const QJsonObject& event);
    // The reply stream's data lines for the next streamed replies (empty: the usual reply).
    void setReplyScript(const QList<QByteArray>& dataLines, bool dropAfter = false);
    // Session ids in the order the backend lists them, and a session's stored messages.
    QStringList sessionIDs() const;
    QList<QJsonObject> messages(const QString& sessionID) const;
    QJsonObject session(const QString& sessionID) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace VorixTest
