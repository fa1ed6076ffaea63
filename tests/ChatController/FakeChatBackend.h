/*
 * Answers the controller's calls from public fields that a test fills in beforehand or while a
 * call is held. List, page, mutation and plain-reply calls are logged first, then suspend on a
 * gate or a short sleep, and only then read their error and result, so a test can look at the
 * controller in the middle of a request. Live events take another path: the test pushes items into
 * a queue that the subscribed stream polls and drains. Nothing here locks, so the test and the
 * coroutines have to share one thread.
 */
#pragma once

// A scriptable backend behind the chat controller's six services, for the controller's own
// behaviour (ordering, merging, rollbacks) without HTTP. The end-to-end tests use the loopback
// test backend instead.

#include "API/Generated/Schemas.h"
#include "Core/Chat/ChatBackendProtocols.h"
#include "Support/AsyncKit.h"
#include "Support/VorixError.h"

#include <QCoroSignal>
#include <QObject>
#include <QQueue>

#include <memory>
#include <variant>

namespace ChatFake {

// A gate a fake answer waits on until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen = false;
    void open()
    {
        // Nothing here closes a gate again: one open() releases the coroutines already waiting and
        // lets later calls straight through. To hold a later call, a test puts in a new gate.
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Polls rather than awaiting the signal: a signal awaiter resumed twice by queued emissions
// would touch a finished frame.
inline QCoro::Task<void> pass(std::shared_ptr<Gate> gate, Vorix::CancelToken cancel = {})
{
    // A null gate counts as open, so a field left unset holds nothing up. The gate is taken by
    // value, which keeps it alive in the coroutine frame even if the test replaces the field it
    // came from.
    while (gate && !gate->isOpen)
        co_await Vorix::sleepFor(std::chrono::milliseconds(2), cancel);
}

// What the live-event stream delivers next.
struct StreamEnd
{
};
struct StreamFailure
{
    QString text;
};
using LiveItem = std::variant<Vorix::ChatSessionEvent, StreamEnd, StreamFailure>;

// A first-in, first-out queue between the test and the event stream. Items pushed before anyone
// subscribes wait for the next subscriber, and an item taken by one stream is not seen by another.
class Channel : public QObject
{
    Q_OBJECT
public:
    QQueue<LiveItem> items;
    void push(LiveItem item)
    {
        items.enqueue(std::move(item));
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

inline Vorix::ChatSessionEvent appended(const QString& sessionID, const RawChatMessage& message)
{
    return { Vorix::ChatSessionEvent::MessageAppended { sessionID, message } };
}

inline RawChatMessage raw(const QString& id, const QString& role, const QString& content,
    const QDateTime& at, std::optional<QString> requestID = std::nullopt)
{
    // The second argument is fixed at "s", whatever key the message is later filed under in
    // `pages`.
    RawChatMessage message(id, QStringLiteral("s"), role, content, at);
    message.requestID = std::move(requestID);
    return message;
}

inline ChatSessionSummary session(const QString& id, const QString& title,
    const QString& type = QStringLiteral("topic"), const QString& status = QStringLiteral("active"))
{
    ChatSessionSummary summary;
    summary.id = id;
    summary.title = title;
    summary.type = type;
    summary.status = status;
    // Both dates are the same fixed moment, so sessions built here tie on time; a test about order
    // by date has to set its own values.
    summary.createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    summary.updatedAt = summary.createdAt;
    return summary;
}

class Backend : public ChatSessionProviding,
                public ChatSessionMutating,
                public ChatSessionEventStreaming,
                public AgentMessaging,
                public AgentStreaming,
                public MultimodalMessaging
{
public:
    // Sessions.
    QList<ChatSessionSummary> sessions;
    std::optional<QString> listError;
    std::shared_ptr<Gate> listGate;
    int listCalls = 0;
    // Pages by session id; an entry of `pageErrors` makes that session's page fail.
    QMap<QString, QList<RawChatMessage>> pages;
    QMap<QString, QString> pageErrors;
    QMap<QString, std::shared_ptr<Gate>> pageGates;
    QStringList pageRequests;
    // Mutations: every call as "verb id [value]"; `mutationError` makes them fail.
    QStringList mutations;
    std::optional<QString> mutationError;
    // Live events.
    std::shared_ptr<Channel> channel = std::make_shared<Channel>();
    QList<std::optional<QString>> subscriptions;
    int failSubscriptions = 0;

    QCoro::Task<QList<ChatSessionSummary>> listSessions() override
    {
        // Counted before the gate, so the number includes calls still held and calls that go on to
        // fail.
        ++listCalls;
        co_await pass(listGate);
        if (listError)
            throw Vorix::VorixError(*listError);
        // A copy: QCoro moves a non-const lvalue given to co_return, even a member.
        const QList<ChatSessionSummary> copy = sessions;
        co_return copy;
    }

    QCoro::Task<Vorix::ChatMessagesPage> messagesPage(
        QString sessionID, qint64 pageSize, std::optional<QString> cursor) override
    {
        // A first page is logged as the bare id and a later one with its cursor, as in "s@20".
        pageRequests.append(sessionID + (cursor ? QStringLiteral("@") + *cursor : QString()));
        // A session without an entry yields a null pointer here, and so no wait.
        co_await pass(pageGates.value(sessionID));
        if (pageErrors.contains(sessionID))
            throw Vorix::VorixError(pageErrors.value(sessionID));
        Vorix::ChatMessagesPage page;
        QList<RawChatMessage> all = pages.value(sessionID);
        // Newest last; a cursor is the count of messages already delivered.
        const qsizetype delivered = cursor ? cursor->toLongLong() : 0;
        // With 5 messages and a page size of 2, the first call takes indexes 3 and 4 and returns
        // cursor "2". That cursor gives end 3 and begin 1, so indexes 1 and 2 and cursor "4". The
        // last call has end 1, begin is held at 0, and the page has one message, no more to come
        // and no cursor.
        const qsizetype end = all.size() - delivered;
        const qsizetype begin = std::max<qsizetype>(0, end - pageSize);
        page.messages = all.mid(begin, end - begin);
        page.hasMore = begin > 0;
        if (page.hasMore)
            page.cursor = QString::number(delivered + (end - begin));
        co_return page;
    }

    // The call is logged before the sleep, so failed mutations are in the list too. The error
    // comes only after a suspension, which leaves the caller time to show an optimistic change
    // before it has to roll back.
    QCoro::Task<void> mutate(QString call)
    {
        mutations.append(call);
        co_await Vorix::sleepFor(std::chrono::milliseconds(1));
        if (mutationError)
            throw Vorix::VorixError(*mutationError);
    }

    QCoro::Task<ChatSessionSummary> createSession() override
    {
        co_await mutate(QStringLiteral("create"));
        // The number counts all mutations so far, this one included: a create that follows one
        // rename gives "new-2". A failing create throws in the line above and adds no session.
        ChatSessionSummary created = session(QStringLiteral("new-%1").arg(mutations.size()), {});
        sessions.prepend(created);
        co_return created;
    }
    QCoro::Task<void> archiveSession(QString id) override
    {
        // This only logs. Like the mutations below, it leaves `sessions` as it was, so a test that
        // lists again afterwards edits that list itself.
        co_await mutate(QStringLiteral("archive ") + id);
    }
    QCoro::Task<void> deleteSession(QString id) override
    {
        co_await mutate(QStringLiteral("delete ") + id);
    }
    QCoro::Task<void> cancelSession(QString id) override
    {
        co_await mutate(QStringLiteral("cancel ") + id);
    }
    QCoro::Task<void> restoreSession(QString id) override
    {
        co_await mutate(QStringLiteral("restore ") + id);
    }
    QCoro::Task<void> renameSession(QString id, QString title) override
    {
        const QString call = QStringLiteral("rename %1 [%2]").arg(id, title);
        co_await mutate(call);
    }
    QCoro::Task<void> setColorLabel(QString id, std::optional<SessionColorLabel> label) override
    {
        // Built before the await: GCC destroys a temporary of a conditional inside a co_await
        // expression twice.
        const QString call
            = QStringLiteral("color %1 %2").arg(id, label ? toRaw(*label) : QStringLiteral("null"));
        co_await mutate(call);
    }
    QCoro::Task<void> setEmoji(QString id, std::optional<QString> emoji) override
    {
        const QString call
            = QStringLiteral("emoji %1 [%2]").arg(id, emoji.value_or(QStringLiteral("null")));
        co_await mutate(call);
    }

    QCoro::AsyncGenerator<Vorix::ChatSessionEvent> sessionEventStream(
        std::optional<QString> sessionID, Vorix::CancelToken cancel,
        std::function<void()> onAccepted) override
    {
        subscriptions.append(sessionID);
        // Counts down with each attempt: with 2, the first two subscriptions throw and the third
        // is accepted. A refused attempt is still logged but does not run onAccepted.
        if (failSubscriptions > 0) {
            --failSubscriptions;
            throw Vorix::VorixError(QStringLiteral("refused"));
        }
        if (onAccepted)
            onAccepted();
        // The stream holds on to the channel it started with; replacing the field affects later
        // subscriptions only.
        const std::shared_ptr<Channel> feed = channel;
        while (true) {
            if (feed->items.isEmpty()) {
                co_await Vorix::sleepFor(std::chrono::milliseconds(2), cancel);
                continue;
            }
            // Taken out before it is examined, so an end or a failure is delivered once, and what
            // is queued behind it waits for the next subscription.
            LiveItem item = feed->items.dequeue();
            if (std::holds_alternative<StreamEnd>(item))
                co_return;
            if (const auto* failure = std::get_if<StreamFailure>(&item))
                throw Vorix::VorixError(failure->text);
            Vorix::ChatSessionEvent event = std::get<Vorix::ChatSessionEvent>(item);
            co_yield event;
        }
    }

    // Sending (scripted by the sending tests).
    QList<Vorix::ChatStreamEvent> streamScript;
    int streamEventDelayMs = 0;
    std::optional<QString> streamFailure;
    std::shared_ptr<Gate> streamGate;
    QStringList streamRequests;
    QStringList plainRequests;
    std::optional<QString> plainError;
    std::optional<QString> plainReply = QStringLiteral("plain reply");
    std::shared_ptr<Gate> plainGate;

    QCoro::AsyncGenerator<Vorix::ChatStreamEvent> streamMessage(QString message,
        QList<ChatComposeAttachment> attachments, std::optional<QString> sessionID, bool,
        QString requestID, Vorix::CancelToken cancel) override
    {
        // A send of "hi" without a session or attachments, under request r1, is logged as
        // "-|hi|0|r1".
        streamRequests.append(QStringLiteral("%1|%2|%3|%4")
                                  .arg(sessionID.value_or(QStringLiteral("-")), message)
                                  .arg(attachments.size())
                                  .arg(requestID));
        // The script and its settings are copied before the first wait, so a test can set up the
        // next send while this one is running.
        const QList<Vorix::ChatStreamEvent> script = streamScript;
        const int delay = streamEventDelayMs;
        const std::optional<QString> failure = streamFailure;
        const std::shared_ptr<Gate> gate = streamGate;
        for (Vorix::ChatStreamEvent event : script) {
            co_await Vorix::sleepFor(std::chrono::milliseconds(delay), cancel);
            co_yield event;
        }
        // Held after the last event, so a test can keep a fully delivered reply open. A scripted
        // failure comes after the gate and so after all scripted events; to break off early,
        // script fewer events.
        co_await pass(gate, cancel);
        if (failure)
            throw Vorix::VorixError(*failure);
    }

    QCoro::Task<AgentMessageReply> reply(QString line)
    {
        plainRequests.append(line);
        co_await Vorix::sleepFor(std::chrono::milliseconds(1));
        co_await pass(plainGate);
        if (plainError)
            throw Vorix::VorixError(*plainError);
        // With plainReply set to nullopt, the send succeeds but its answer carries no message.
        AgentMessageReply answer;
        answer.message = plainReply;
        co_return answer;
    }

    QCoro::Task<AgentMessageReply> sendMessage(QString message, bool, QString requestID) override
    {
        co_return co_await reply(QStringLiteral("plain|%1|%2").arg(message, requestID));
    }

    QCoro::Task<AgentMessageReply> sendMultimodalMessage(
        QString message, QList<ChatComposeAttachment> attachments, bool, QString requestID) override
    {
        co_return co_await reply(QStringLiteral("multimodal|%1|%2|%3")
                                     .arg(message)
                                     .arg(attachments.size())
                                     .arg(requestID));
    }
};

} // namespace ChatFake
