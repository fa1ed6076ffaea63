/*
 * Turns one line of the message stream into a ChatStreamEvent, keeping nothing between lines. The
 * byte overload converts from UTF-8 and calls the string overload, which flattens a JSON object
 * into a map of texts.
 */
#include "ChatStreamParser.h"

#include "MessageJSONStringifier.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Vorix::ChatStreamParser {

std::optional<ChatStreamEvent> parseLine(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const QString data = QStringView(trimmed).mid(5).trimmed().toString();
    // Tested before the JSON parsing, because [DONE] is not valid JSON and would otherwise come
    // out as an error event.
    if (data == QLatin1String("[DONE]"))
        return ChatStreamEvent { QStringLiteral("done"), {} };

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return ChatStreamEvent { QStringLiteral("error"),
            { { QStringLiteral("error"), QStringLiteral("invalid_sse_json") },
                { QStringLiteral("raw"), data } } };
    }
    ChatStreamEvent event;
    const QJsonObject object = document.object();
    for (auto member = object.constBegin(); member != object.constEnd(); ++member)
        event.payload.insert(member.key(), MessageJSONStringifier::stringify(member.value()));
    // The type is looked up among the stringified members, so a "type" that is not a string still
    // names the event by its rendered text.
    const auto type = event.payload.constFind(QStringLiteral("type"));
    event.type = type != event.payload.constEnd() ? *type : QStringLiteral("event");
    return event;
}

std::optional<ChatStreamEvent> parseLine(QByteArrayView line)
{
    return parseLine(QString::fromUtf8(line));
}

} // namespace Vorix::ChatStreamParser
