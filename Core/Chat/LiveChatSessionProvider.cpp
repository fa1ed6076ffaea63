/*
 * Carries out each session operation as a coroutine over one of two API clients. Each operation
 * copies its client into a local before awaiting, so the client lives in the coroutine's own frame
 * and does not depend on the provider while the request runs. Title, colour and emoji changes
 * share patch, which sends one field at a time.
 */
#include "LiveChatSessionProvider.h"

#include "API/Generated/Schemas.h"
#include "API/RawChatSession.h"
#include "Support/PathSegment.h"

#include <QJsonObject>

std::optional<QString> normalizedSessionEmoji(const std::optional<QString>& emoji)
{
    if (!emoji)
        return std::nullopt;
    // Narrows the range [begin, end) from both sides: a space, a tab, an emoji of two UTF-16 units
    // and a space give begin 2 and end 4, so two units are kept.
    qsizetype begin = 0;
    qsizetype end = emoji->size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(emoji->at(begin)))
        ++begin;
    while (end > begin && blank(emoji->at(end - 1)))
        --end;
    // An empty text and one of blanks only both end here, the latter because the first loop ran up
    // to end.
    if (begin == end)
        return std::nullopt;
    return emoji->mid(begin, end - begin);
}

LiveChatSessionProvider::LiveChatSessionProvider(
    Vorix::SessionsAPI sessionsAPI, Vorix::VorixURLSessionAPI pager, Vorix::CancelToken lifetime)
    : m_sessionsAPI(std::move(sessionsAPI))
    , m_pager(std::move(pager))
    , m_lifetime(std::move(lifetime))
{
}

QCoro::Task<QList<ChatSessionSummary>> LiveChatSessionProvider::listSessions()
{
    const Vorix::VorixURLSessionAPI pager = m_pager;
    const QList<RawChatSession> raw = co_await pager.listAllSessions(200, 50, 200, m_lifetime);
    QList<ChatSessionSummary> result;
    result.reserve(raw.size());
    for (const RawChatSession& session : raw)
        result.append(ChatSessionSummary::fromRawSession(session));
    co_return result;
}

QCoro::Task<Vorix::ChatMessagesPage> LiveChatSessionProvider::messagesPage(
    QString sessionID, qint64 pageSize, std::optional<QString> cursor)
{
    const Vorix::VorixURLSessionAPI pager = m_pager;
    // The page size and cursor pass through unchanged, so following the cursor from page to page
    // is left to the caller.
    co_return co_await pager.getMessagesPage(sessionID, pageSize, cursor, m_lifetime);
}

QCoro::Task<ChatSessionSummary> LiveChatSessionProvider::createSession()
{
    const Vorix::SessionsAPI api = m_sessionsAPI;
    const auto created = co_await api.createSession(QStringLiteral("topic"));
    co_return ChatSessionSummary::fromSessionResponse(created);
}

QCoro::Task<void> LiveChatSessionProvider::archiveSession(QString sessionID)
{
    // The changes to a session are not given the lifetime token, so cancelling it does not stop
    // them from here.
    const Vorix::SessionsAPI api = m_sessionsAPI;
    co_await api.archiveSession(sessionID);
}

QCoro::Task<void> LiveChatSessionProvider::deleteSession(QString sessionID)
{
    const Vorix::SessionsAPI api = m_sessionsAPI;
    co_await api.deleteSession(sessionID);
}

QCoro::Task<void> LiveChatSessionProvider::cancelSession(QString sessionID)
{
    const Vorix::SessionsAPI api = m_sessionsAPI;
    co_await api.cancelSession(sessionID);
}

QCoro::Task<void> LiveChatSessionProvider::restoreSession(QString sessionID)
{
    const Vorix::SessionsAPI api = m_sessionsAPI;
    co_await api.restoreSession(sessionID);
}

QCoro::Task<void> LiveChatSessionProvider::patch(
    QString sessionID, QString member, QJsonValue value)
{
    const Vorix::VorixURLSessionAPI pager = m_pager;
    const QString path = QStringLiteral("/api/agent/sessions/")
        + QString::fromLatin1(Vorix::PathSegment::encode(sessionID));
    QJsonObject body;
    // To clear a field, callers pass a JSON null, which stays in the body as a member. An
    // undefined value would not do, as QJsonObject::insert removes the member for it.
    body.insert(member, value);
    co_await pager.patchJSON(path, body);
}

QCoro::Task<void> LiveChatSessionProvider::renameSession(QString sessionID, QString title)
{
    co_await patch(sessionID, QStringLiteral("title"), title);
}

QCoro::Task<void> LiveChatSessionProvider::setColorLabel(
    QString sessionID, std::optional<SessionColorLabel> label)
{
    // The value is built before the await: GCC mishandles conditional temporaries inside a
    // co_await expression.
    const QJsonValue value = label ? QJsonValue(toRaw(*label)) : QJsonValue(QJsonValue::Null);
    co_await patch(sessionID, QStringLiteral("color_label"), value);
}

QCoro::Task<void> LiveChatSessionProvider::setEmoji(QString sessionID, std::optional<QString> emoji)
{
    // Normalizing first means that an emoji of blanks only clears the field with null, just as no
    // emoji does, instead of being sent as text.
    const auto normalized = normalizedSessionEmoji(emoji);
    const QJsonValue value = normalized ? QJsonValue(*normalized) : QJsonValue(QJsonValue::Null);
    co_await patch(sessionID, QStringLiteral("emoji"), value);
}
