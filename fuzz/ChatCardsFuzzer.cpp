// The readers of a stored message row's metadata, which carries JSON inside texts: the mapping to
// the shown message (model name, tool calls), continuation and working-memory cards, task-report
// cards and attachments. Malformed values must fall back to their defaults, never fail, and give
// the same answer each time.
//
// Input: a JSON object, read as a message row; its "metadata" members (and, for rows without an
// id or role, the object's own members) become the metadata texts the parsers read. The input is
// expanded first (VorixFuzz::expanded, up to 1 MiB), so that many tool calls, long texts and deep
// nesting cost a few bytes.

#include "FuzzSupport.h"

#include "API/RawChatDecoding.h"
#include "Core/Chat/AgentResponseMapper.h"
#include "Core/Chat/ContinuationCardParser.h"
#include "Core/Chat/TaskReportParser.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

void readCards(const ChatMessageDisplay& message, const QString& input)
{
    (void)ContinuationCardParser::isContinuationCard(message);
    (void)ContinuationCardParser::isBurstFailedNotice(message);
    (void)ContinuationCardParser::isWorkingMemoryCard(message);
    for (const bool staff : { false, true }) {
        VorixFuzz::check(ContinuationCardParser::parse(message, staff)
                == ContinuationCardParser::parse(message, staff),
            "a continuation card reads alike each time", input);
    }
    VorixFuzz::check(ContinuationCardParser::workingMemoryItem(message, VorixFuzz::fixedNow)
            == ContinuationCardParser::workingMemoryItem(message, VorixFuzz::fixedNow),
        "a working-memory card reads alike each time", input);

    (void)TaskReportParser::isTaskReport(message);
    VorixFuzz::check(TaskReportParser::parse(message) == TaskReportParser::parse(message),
        "a task report reads alike each time", input);
    for (const QString& value : message.metadata) {
        const qint64 rounds = TaskReportParser::parseRoundCount(value);
        if (rounds != 0) {
            bool ok = false;
            VorixFuzz::check(value.toLongLong(&ok) == rounds && ok,
                "a round count is the text's own number", input);
        }
        for (const QString& tag : TaskReportParser::parseTags(value))
            VorixFuzz::check(!tag.isEmpty() && tag == tag.trimmed(), "tags are trimmed", input);
    }

    VorixFuzz::check(
        message.attachments() == message.attachments(), "attachments read alike each time", input);
    (void)message.reasoningText();
    (void)message.isInterrupted();
    (void)qHash(message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = VorixFuzz::expanded(data, size, qsizetype(1) << 20);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return 0;
    const QJsonObject object = document.object();
    const QString input = QString::fromUtf8(body);

    if (const std::optional<RawChatMessage> row
        = ChatSessionEventParser::decodeRawChatMessage(object, QString(), VorixFuzz::fixedNow)) {
        const ChatMessageDisplay message = AgentResponseMapper::displayMessage(*row);
        // Each mapping gives every tool call a fresh UUID on purpose (the rows carry no usable
        // id), so the two mappings are compared without those ids.
        const auto withoutCallIDs = [](ChatMessageDisplay display) {
            for (ToolCallDisplay& call : display.toolCalls)
                call.id.clear();
            return display;
        };
        VorixFuzz::check(
            withoutCallIDs(message) == withoutCallIDs(AgentResponseMapper::displayMessage(*row)),
            "a row maps to the same message each time", input);
        readCards(message, input);
        (void)AgentResponseMapper::parseToolCalls(row->content, row->role);
    }

    ChatMessageDisplay bare;
    bare.metadata = stringifyObjectValues(object);
    readCards(bare, input);
    return 0;
}
