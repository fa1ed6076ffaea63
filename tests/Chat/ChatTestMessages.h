/*
 * Builds chat messages for the tests in one expression. The constructor sets the id, role and
 * time, the setters each return the builder so that calls can be chained, and the conversion at
 * the end lets a chain be passed wherever a message is expected. Setters overwrite earlier values,
 * except that metadata and tool calls accumulate.
 */
#pragma once

#include "Core/Chat/ChatMessageDisplay.h"

#include <QStringList>

// Short builders for the chat tests: M("a1", ChatRole::assistant, 3).turn("T1").body("Hi").
struct M
{
    ChatMessageDisplay message;

    M(const char* id, ChatRole role, qint64 second)
    {
        message.id = QString::fromUtf8(id);
        message.role = role;
        // Times are offsets from a fixed base, so 3 gives 1700000003 and smaller numbers are
        // earlier messages.
        message.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + second, Qt::UTC);
    }
    M& body(const QString& text)
    {
        message.body = text;
        return *this;
    }
    M& turn(const char* id)
    {
        message.assistantTurnID = QString::fromUtf8(id);
        return *this;
    }
    M& model(const char* name)
    {
        message.modelName = QString::fromUtf8(name);
        return *this;
    }
    M& hidden()
    {
        message.isHidden = true;
        return *this;
    }
    M& streaming(StreamingPhase phase)
    {
        message.isStreaming = true;
        message.streamingPhase = phase;
        return *this;
    }
    M& meta(const char* key, const QString& value)
    {
        // Using the same key twice keeps the last value.
        message.metadata.insert(QString::fromUtf8(key), value);
        return *this;
    }
    M& segments(QList<AssistantSegment> list)
    {
        message.segments = std::move(list);
        return *this;
    }
    M& live(const QString& reasoning)
    {
        message.liveReasoning = reasoning;
        return *this;
    }
    M& request(const char* id)
    {
        message.requestID = QString::fromUtf8(id);
        return *this;
    }
    M& call(const char* name)
    {
        ToolCallDisplay call;
        // The id is the call's position, taken before it is appended: the first call gets "0", the
        // second "1".
        call.id = QString::number(message.toolCalls.size());
        call.name = QString::fromUtf8(name);
        message.toolCalls.append(call);
        return *this;
    }
    // Returns a copy, so the result outlives a temporary builder.
    operator ChatMessageDisplay() const { return message; }
};
