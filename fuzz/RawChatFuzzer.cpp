// The tolerant chat readers on any JSON text: the message and session pages, the single-row
// readers and the session-event text. None may fail on a body that is JSON (only the message
// page refuses text that is not JSON, with its own error), and what they read must hold together:
// one record per message row, the two message-row readers agree, segments survive their stored
// form.

#include "FuzzSupport.h"

#include "API/ChatSessionEventParser.h"
#include "API/RawChatDecoding.h"
#include "API/VorixURLSessionAPI.h"

#include "Support/VorixError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString text(const QByteArray& body) { return QString::fromUtf8(body); }

// The rows of a page member: an array of objects, or nothing at all when any element is not one.
qsizetype objectRowCount(const QJsonObject& page, const QString& key)
{
    const QJsonValue value = page.value(key);
    if (!value.isArray())
        return 0;
    const QJsonArray rows = value.toArray();
    for (const QJsonValue& row : rows) {
        if (!row.isObject())
            return 0;
    }
    return rows.size();
}

void checkSegments(const RawChatMessage& message, const QString& input)
{
    if (!message.contentBlocks)
        return;
    for (const AssistantSegment& segment : *message.contentBlocks) {
        const QJsonObject stored = segment.toJson();
        VorixFuzz::check(AssistantSegment::fromJson(stored) == segment,
            "a segment reads back from its stored form", input);
        VorixFuzz::check(AssistantSegment::decode(stored).has_value(),
            "a stored segment is a usable wire block", input);
    }
}

void readPages(
    const QByteArray& body, const QJsonParseError& parseError, const QJsonDocument& document)
{
    const Vorix::VorixURLSessionAPI api(QUrl(QStringLiteral("http://127.0.0.1:9")));
    const bool isJson = parseError.error == QJsonParseError::NoError;

    Vorix::ChatMessagesPage messages;
    try {
        messages = api.decodeMessagesPage(body);
        VorixFuzz::check(isJson, "a messages page that is not JSON is refused", text(body));
    } catch (const Vorix::VorixError&) {
        VorixFuzz::check(!isJson, "a JSON messages page is never refused", text(body));
    }
    const Vorix::ChatSessionsPage sessions = api.decodeSessionsPage(body);

    if (!document.isObject()) {
        VorixFuzz::check(
            messages == Vorix::ChatMessagesPage {}, "no object, empty page", text(body));
        VorixFuzz::check(
            sessions == Vorix::ChatSessionsPage {}, "no object, empty page", text(body));
        return;
    }
    const QJsonObject page = document.object();
    VorixFuzz::check(messages.messages.size() == objectRowCount(page, QStringLiteral("messages")),
        "one message record per row", text(body));
    for (const RawChatMessage& message : messages.messages) {
        VorixFuzz::check(message.createdAt.isValid(), "every message has a time", text(body));
        checkSegments(message, text(body));
    }
    VorixFuzz::check(sessions.sessions.size() <= objectRowCount(page, QStringLiteral("sessions")),
        "at most one session per row", text(body));
    for (const RawChatSession& session : sessions.sessions) {
        VorixFuzz::check(!session.id.isEmpty(), "every session has an id", text(body));
        VorixFuzz::check(session.createdAt.isValid() && session.updatedAt.isValid(),
            "every session has its times", text(body));
    }
}

void readRow(const QJsonObject& row, const QString& input)
{
    const std::optional<RawChatMessage> message
        = ChatSessionEventParser::decodeRawChatMessage(row, QString(), VorixFuzz::fixedNow);
    const RawChatMessage pageRow = Vorix::decodeMessagesPageRow(row, 0, VorixFuzz::fixedNow);
    const bool readable = !row.isEmpty() && row.value(QStringLiteral("id")).isString()
        && row.value(QStringLiteral("role")).isString();
    VorixFuzz::check(message.has_value() == readable,
        "a message row reads exactly when it has a text id and role", input);
    if (message) {
        VorixFuzz::check(*message == pageRow, "both message-row readers read a row alike", input);
        checkSegments(*message, input);
        (void)qHash(*message);
    } else {
        VorixFuzz::check(pageRow.role == QLatin1String("system")
                && pageRow.content == kUnsupportedMessageFormatText,
            "an unreadable page row becomes the placeholder", input);
    }

    if (const auto session = decodeRawChatSession(row, VorixFuzz::fixedNow)) {
        VorixFuzz::check(!session->id.isEmpty(), "a session has an id", input);
        VorixFuzz::check(!session->title
                || (!session->title->isEmpty() && *session->title == session->title->trimmed()),
            "a session title is trimmed and not blank", input);
        (void)qHash(*session);
    }
    (void)ChatSessionEventParser::decodeRawSessionSummary(row, VorixFuzz::fixedNow);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = VorixFuzz::bytes(data, size);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);

    readPages(body, parseError, document);
    (void)ChatSessionEventParser::parse(text(body), VorixFuzz::fixedNow);

    if (document.isObject()) {
        const QJsonObject object = document.object();
        readRow(object, text(body));
        // A page's rows, and the message inside a session event, are rows too.
        for (const QString& key : { QStringLiteral("messages"), QStringLiteral("sessions") }) {
            for (const QJsonValue& row : object.value(key).toArray()) {
                if (row.isObject())
                    readRow(row.toObject(), text(body));
            }
        }
        if (object.value(QStringLiteral("message")).isObject())
            readRow(object.value(QStringLiteral("message")).toObject(), text(body));
    }
    return 0;
}
