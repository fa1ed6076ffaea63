/*
 * Turns one line of the live session-event stream into a typed ChatSessionEvent, or into nothing
 * when the line is unusable. parseLine cuts off the "data:" prefix and hands the rest to parse,
 * which decodes the JSON object, branches on its "type" and builds the matching variant case. No
 * state is kept between calls, and the clock is only passed on to the message and summary
 * decoders.
 */
#include "ChatSessionEventParser.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ChatSessionEventParser {

using namespace Vorix;

namespace {

// Most members are flat optionals, but runningSince has two levels: no key leaves the outer one
// empty, a null sets the outer one around an empty inner one, and a valid time fills both.
ChatSessionEvent::SessionMetadataUpdated readMetadataUpdate(
    const QJsonObject& object, QString sessionID)
{
    ChatSessionEvent::SessionMetadataUpdated update;
    update.sessionID = std::move(sessionID);
    update.title = RawJsonReading::text(object, QStringLiteral("title"));
    update.lastActiveAt = RawJsonReading::timestamp(object, QStringLiteral("last_active_at"));
    update.messageCount = RawJsonReading::integer(object, QStringLiteral("message_count"));
    update.status = RawJsonReading::text(object, QStringLiteral("status"));
    update.activityCount = RawJsonReading::integer(object, QStringLiteral("activity_count"));
    // Null, or a text that is no valid time, clears the running-since time; other kinds say
    // nothing about it.
    const auto runningSince = object.constFind(QStringLiteral("running_since"));
    // A number such as 5 gets in here but matches neither branch, so it leaves the field as a
    // missing key would.
    if (runningSince != object.constEnd()) {
        if (runningSince->isNull())
            update.runningSince = OptionalSentinel<QDateTime> {};
        else if (runningSince->isString())
            update.runningSince = OptionalSentinel<QDateTime> { RawJsonReading::parseTimestamp(
                runningSince->toString()) };
    }
    return update;
}

} // namespace

std::optional<ChatSessionEvent> parse(const QString& text, const RawJsonReading::Clock& clock)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    // The object check is needed as well: an array such as [1] parses without an error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.isEmpty())
        return std::nullopt;
    const std::optional<QString> type = RawJsonReading::text(object, QStringLiteral("type"));
    if (!type)
        return std::nullopt;
    // An event without a readable session_id is not dropped for that; it carries an empty
    // sessionID.
    QString sessionID
        = RawJsonReading::text(object, QStringLiteral("session_id")).value_or(QString());

    if (*type == QLatin1String("message.appended")) {
        const QJsonValue message = object.value(QStringLiteral("message"));
        if (!message.isObject())
            return std::nullopt;
        // Decoding has to come before the return below, which moves sessionID away.
        std::optional<RawChatMessage> record
            = decodeRawChatMessage(message.toObject(), sessionID, clock);
        if (!record)
            return std::nullopt;
        return ChatSessionEvent { ChatSessionEvent::MessageAppended {
            std::move(sessionID), std::move(*record) } };
    }
    if (*type == QLatin1String("messages.cleared")) {
        // A count of 0 can also mean that no readable count was sent.
        const qint64 count
            = RawJsonReading::integer(object, QStringLiteral("deleted_count")).value_or(0);
        return ChatSessionEvent { ChatSessionEvent::MessagesCleared {
            std::move(sessionID), count } };
    }
    if (*type == QLatin1String("session.metadata_updated"))
        return ChatSessionEvent { readMetadataUpdate(object, std::move(sessionID)) };
    if (*type == QLatin1String("session.lifecycle_changed")) {
        const std::optional<QString> rawPhase
            = RawJsonReading::text(object, QStringLiteral("phase"));
        const auto phase = rawPhase ? chatSessionLifecyclePhaseFromRaw(*rawPhase) : std::nullopt;
        // An unknown phase drops the whole event, while a summary that is no object only leaves
        // the summary empty.
        if (!phase)
            return std::nullopt;
        std::optional<RawChatSessionSummary> summary;
        const QJsonValue summaryValue = object.value(QStringLiteral("summary"));
        if (summaryValue.isObject())
            summary = decodeRawSessionSummary(summaryValue.toObject(), clock);
        return ChatSessionEvent { ChatSessionEvent::SessionLifecycleChanged {
            std::move(sessionID), *phase, std::move(summary) } };
    }
    return std::nullopt;
}

std::optional<ChatSessionEvent> parseLine(QByteArrayView line, const RawJsonReading::Clock& clock)
{
    if (!line.startsWith("data:"))
        return std::nullopt;
    // The prefix test guarantees the five bytes cut off here. Trimming makes "data:{...}" and
    // "data: {...}" read alike.
    const QString data = QString::fromUtf8(line.sliced(5)).trimmed();
    if (data.isEmpty())
        return std::nullopt;
    return parse(data, clock);
}

} // namespace ChatSessionEventParser
