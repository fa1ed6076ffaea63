/*
 * Turns stored message rows and finished replies into the messages the chat shows. A row goes
 * through displayMessage, which settles the role, the model name and the tool calls separately and
 * then builds segments for assistant rows only. Each tool call in turn gets a one-line summary and
 * an indented JSON text from the same arguments value. A finished reply skips all of this and
 * fills only a few fields. The functions share no mutable state, so they can be called in any
 * order.
 */
#include "AgentResponseMapper.h"

#include "Core/Chat/ChatText.h"

#include "API/Generated/Schemas.h"
#include "API/MessageJSONStringifier.h"
#include "API/RawChatMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

namespace AgentResponseMapper {

namespace {

// In order of preference: assistantSegments stops at the first of these keys that the metadata
// holds.
const QString kReasoningKeys[] = { QStringLiteral("reasoning_content"),
    QStringLiteral("thinking_content"), QStringLiteral("reasoning_summary") };

// Fresh on each call, so mapping the same row twice gives its tool calls different ids.
QString upperCaseUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Member names in code point order (UTF-16 order differs above the surrogate range).
bool codePointLess(const QString& a, const QString& b)
{
    // UCS-4 joins surrogate pairs: U+1F600 starts with the unit D83D and would sort before U+FF5E
    // by UTF-16 units, but comes after it here.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

std::optional<QList<AssistantSegment>> assistantSegments(const RawChatMessage& message)
{
    // Stored blocks win outright: metadata and content are then not looked at, and blank blocks
    // are not filtered out.
    if (message.contentBlocks && !message.contentBlocks->isEmpty())
        return message.contentBlocks;
    QList<AssistantSegment> segments;
    for (const QString& key : kReasoningKeys) {
        const auto it = message.metadata.constFind(key);
        if (it == message.metadata.cend())
            continue;
        // The first present key decides, even when it is blank.
        if (!QStringView(*it).trimmed().isEmpty())
            segments.append(ThinkingSegment { *it, std::nullopt, QStringLiteral("generic") });
        break;
    }
    // Looked at, not copied: a reply may be megabytes.
    if (!QStringView(message.content).trimmed().isEmpty())
        segments.append(TextSegment { message.content });
    // A result that is present therefore holds at least one segment.
    if (segments.isEmpty())
        return std::nullopt;
    return segments;
}

} // namespace

ChatRole chatRole(const QString& rawRole)
{
    const QString lowered = rawRole.toLower();
    if (lowered == QLatin1String("tool_call"))
        return ChatRole::tool;
    return chatRoleFromRaw(lowered).value_or(ChatRole::system);
}

std::optional<QString> modelName(const QMap<QString, QString>& metadata)
{
    const auto routing = metadata.constFind(QStringLiteral("routing"));
    if (routing != metadata.cend() && !routing->isEmpty()) {
        // Text that does not parse gives a null document, whose object() is empty, so the lookup
        // falls through to the plain key below.
        const QJsonDocument document = QJsonDocument::fromJson(routing->toUtf8());
        const QJsonValue used = document.object().value(QStringLiteral("model_used"));
        if (document.isObject() && used.isString() && !used.toString().isEmpty())
            return used.toString();
    }
    const auto used = metadata.constFind(QStringLiteral("model_used"));
    if (used != metadata.cend() && !used->isEmpty())
        return *used;
    return std::nullopt;
}

QList<ToolCallDisplay> parseToolCalls(const QString& content, const QString& rawRole)
{
    // Tests the raw role, not the mapped one: a row whose role text is "tool" gets no calls even
    // if its content is a JSON array.
    if (rawRole.toLower() != QLatin1String("tool_call"))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    if (!document.isArray())
        return {};
    const QJsonArray array = document.array();
    QList<ToolCallDisplay> calls;
    calls.reserve(array.size());
    for (const QJsonValue& element : array) {
        // One element of another type discards the calls already built too: [{"tool":"a"}, 5]
        // gives no calls, not one.
        if (!element.isObject())
            return {};
        calls.append(toolCallDisplay(element.toObject()));
    }
    return calls;
}

ToolCallDisplay toolCallDisplay(const QJsonObject& call)
{
    const QJsonValue tool = call.value(QStringLiteral("tool"));
    QString name = tool.isString() ? tool.toString() : QStringLiteral("unknown");
    // "files__read_text" becomes "files.read_text"; single underscores stay.
    name.replace(QStringLiteral("__"), QStringLiteral("."));

    QJsonValue arguments = call.value(QStringLiteral("arguments"));
    // Only a missing "arguments" falls back to "args". An explicit null counts as present and is
    // summarized as "null".
    if (arguments.isUndefined())
        arguments = call.value(QStringLiteral("args"));

    const QString summary = argumentsSummary(arguments);
    return ToolCallDisplay { upperCaseUuid(), name, QStringLiteral("called"), summary, summary,
        argumentsJSON(arguments) };
}

QString argumentsSummary(const QJsonValue& arguments)
{
    if (arguments.isUndefined())
        return QString();
    if (!arguments.isObject())
        return argumentValueSummary(arguments);
    const QJsonObject object = arguments.toObject();
    QStringList names = object.keys();
    // keys() comes in Qt's own order, so the names are sorted again by code point.
    std::sort(names.begin(), names.end(), codePointLess);
    QStringList parts;
    for (const QString& name : std::as_const(names)) {
        // An empty value drops its name as well, while null stays:
        // {"tags":["x","y"],"path":"a.txt","note":""} gives "path=a.txt · tags=[2]".
        const QString value = argumentValueSummary(object.value(name));
        if (!value.isEmpty())
            parts.append(name + QLatin1Char('=') + value);
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString argumentValueSummary(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::String: {
        const QString text = value.toString();
        // size() counts UTF-16 units. A text of 40 stays whole; 41 plain letters become 37 and
        // three dots, which is 40 again.
        if (text.size() <= 40)
            return text;
        return ChatText::leadingCharacters(text, 37) + QStringLiteral("...");
    }
    case QJsonValue::Bool:
    case QJsonValue::Double:
        return MessageJSONStringifier::stringify(value);
    case QJsonValue::Array: {
        // Containers show only their element count, without descending into them, so a large
        // nested argument stays short: [7,8,9] gives "[3]".
        const qsizetype count = value.toArray().size();
        return count == 0 ? QStringLiteral("[]")
                          : QLatin1Char('[') + QString::number(count) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        const qsizetype count = value.toObject().size();
        return count == 0 ? QStringLiteral("{}")
                          : QLatin1Char('{') + QString::number(count) + QLatin1Char('}');
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    }
    // Reached only for a type outside the cases above.
    return QString();
}

QString argumentsJSON(const QJsonValue& arguments)
{
    // Qt keeps object members sorted and never escapes "/".
    if (arguments.isObject())
        return QString::fromUtf8(
            QJsonDocument(arguments.toObject()).toJson(QJsonDocument::Indented));
    // A QJsonDocument has an object or an array at its root, so a bare text or number ends up
    // empty here although argumentsSummary still shows it.
    if (arguments.isArray())
        return QString::fromUtf8(
            QJsonDocument(arguments.toArray()).toJson(QJsonDocument::Indented));
    return QString();
}

ChatMessageDisplay displayMessage(const RawChatMessage& message)
{
    ChatMessageDisplay display;
    display.id = message.id;
    display.role = chatRole(message.role);
    display.body = message.content;
    display.modelName = modelName(message.metadata);
    display.createdAt = message.createdAt;
    display.toolCalls = parseToolCalls(message.content, message.role);
    // Only the exact text "true" hides a message; "True", "1" or a missing key leave it visible.
    display.isHidden = message.metadata.value(QStringLiteral("hidden")) == QLatin1String("true");
    display.metadata = message.metadata;
    display.assistantTurnID = message.assistantTurnID;
    // Carried so that a stored user message can acknowledge the pending row it answers.
    display.requestID = message.requestID;
    // Other roles keep their segments unset, and their text is in the body alone.
    if (display.role == ChatRole::assistant)
        display.segments = assistantSegments(message);
    return display;
}

ChatMessageDisplay assistantMessage(
    const std::optional<QString>& message, const std::optional<QString>& modelUsed)
{
    ChatMessageDisplay display;
    display.id = upperCaseUuid();
    display.role = ChatRole::assistant;
    display.body = message.value_or(QString());
    // An empty name leaves modelName unset, as modelName() does for stored rows.
    if (modelUsed && !modelUsed->isEmpty())
        display.modelName = modelUsed;
    display.createdAt = QDateTime::currentDateTimeUtc();
    return display;
}

ChatMessageDisplay assistantMessage(
    const VorixAPI::Components::Schemas::AgentMessageResponse& response)
{
    // Delegates, so both overloads treat absent and empty values alike.
    return assistantMessage(response.message, response.modelUsed);
}

} // namespace AgentResponseMapper
