// The chat readers on any text: the message and session pages, the single-row readers and the
// session-event text. A page reads exactly when it is a JSON object with an array of objects as its
// list, and refuses anything else with VorixError (a failed load, never an empty page); the other
// readers never fail. What they read must hold together: one record per message row, the two
// message-row readers agree, segments survive their stored form.
//
// Input: the body, expanded (VorixFuzz::expanded, up to 1 MiB), so that a page of many rows, a
// long text or a nesting as deep as the JSON reader allows costs a few bytes.

#include "FuzzSupport.h"

#include "API/ChatSessionEventParser.h"
#include "API/RawChatDecoding.h"
#include "API/VorixURLSessionAPI.h"

#include "Support/VorixError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

QString text(const QByteArray& body) { return QString::fromUtf8(body); }

// Whether a page reads: a JSON object whose member `key` is an array of objects. Any other body is
// a failed load, never an empty or partial page.
bool isPage(const QJsonDocument& document, bool isJson, const QString& key)
{
    if (!isJson || !document.isObject())
        return false;
    const QJsonValue rows = document.object().value(key);
    if (!rows.isArray())
        return false;
    const QJsonArray array = rows.toArray();
    return std::all_of(
        array.begin(), array.end(), [](const QJsonValue& row) { return row.isObject(); });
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

    std::optional<Vorix::ChatMessagesPage> messages;
    try {
        messages = api.decodeMessagesPage(body);
    } catch (const Vorix::VorixError&) {
    }
    VorixFuzz::check(messages.has_value() == isPage(document, isJson, QStringLiteral("messages")),
        "a messages page reads exactly when it is an object with an array of objects", text(body));
    std::optional<Vorix::ChatSessionsPage> sessions;
    try {
        sessions = api.decodeSessionsPage(body);
    } catch (const Vorix::VorixError&) {
    }
    VorixFuzz::check(sessions.has_value() == isPage(document, isJson, QStringLiteral("sessions")),
        "a sessions page reads exactly when it is an object with an array of objects", text(body));

    const QJsonObject page = document.object();
    if (messages) {
        VorixFuzz::check(
            messages->messages.size() == page.value(QStringLiteral("messages")).toArray().size(),
            "one message record per row", text(body));
        for (const RawChatMessage& message : messages->messages) {
            VorixFuzz::check(message.createdAt.isValid(), "every message has a time", text(body));
            checkSegments(message, text(body));
        }
    }
    if (sessions) {
        VorixFuzz::check(
            sessions->sessions.size() <= page.value(QStringLiteral("sessions")).toArray().size(),
            "at most one session per row", text(body));
        for (const RawChatSession& session : sessions->sessions) {
            VorixFuzz::check(!session.id.isEmpty(), "every session has an id", text(body));
            VorixFuzz::check(session.createdAt.isValid() && session.updatedAt.isValid(),
                "every session has its times", text(body));
        }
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
    const QByteArray body = VorixFuzz::expanded(data, size, qsizetype(1) << 20);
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
