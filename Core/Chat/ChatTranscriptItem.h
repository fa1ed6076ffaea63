#pragma once

#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ToolGroupSummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// A message carried by a transcript row. Rows are rebuilt on every streamed delta and a message
// is large, so rows share one immutable copy instead of holding the value inline; comparison is
// by value, as for the message itself.
class ChatMessageRef
{
public:
    ChatMessageRef()
        : m_message(std::make_shared<const ChatMessageDisplay>())
    {
    }
    ChatMessageRef(const ChatMessageDisplay& message)
        : m_message(std::make_shared<const ChatMessageDisplay>(message))
    {
    }
    ChatMessageRef(ChatMessageDisplay&& message)
        : m_message(std::make_shared<const ChatMessageDisplay>(std::move(message)))
    {
    }

    const ChatMessageDisplay& get() const { return *m_message; }
    const ChatMessageDisplay& operator*() const { return *m_message; }
    const ChatMessageDisplay* operator->() const { return m_message.get(); }
    operator const ChatMessageDisplay&() const { return *m_message; }

    bool operator==(const ChatMessageRef& other) const
    {
        return m_message == other.m_message || *m_message == *other.m_message;
    }
    bool operator==(const ChatMessageDisplay& other) const { return *m_message == other; }

private:
    std::shared_ptr<const ChatMessageDisplay> m_message;
};

// What one transcript row shows. Its row identifier depends only on the identifying fields, so a
// row keeps its identifier while its content grows (a streaming segment, a growing tool group, a
// hidden indicator whose count changes).
struct ChatTranscriptItem
{
    struct AssistantTurnHeader
    {
        QString turnID;
        std::optional<QString> modelDisplayName;
        QDateTime startedAt;
        // A turn that goes on after a user message gets a header of its own, told apart from the
        // turn's first header by the message it reopens at.
        std::optional<QString> resumedAtMessageID;
        bool operator==(const AssistantTurnHeader&) const = default;
    };
    struct HiddenIndicator
    {
        qint64 count = 0;
        // The message the indicator stands before, or "tail".
        QString anchorID;
        bool operator==(const HiddenIndicator&) const = default;
    };
    // A user's message; a long one is shown as several rows ("pieces", see UserMessagePieces),
    // each laying out its own stretch of the text.
    struct UserMessage
    {
        ChatMessageRef message;
        // The message's text as shown (its body without comments), shared by its pieces; empty
        // for a message shown in one row.
        QString shown;
        qint64 pieceIndex = 0;
        // Another piece of the same message follows this one.
        bool morePieces = false;
        // The piece's stretch of `shown`.
        qsizetype from = 0;
        qsizetype to = 0;
        bool pieced() const { return !shown.isNull(); }
        // The piece's own text (a message shown in one row: none; it shows its body).
        QStringView textView() const { return QStringView(shown).mid(from, to - from); }
        bool operator==(const UserMessage&) const = default;
    };
    struct SystemMessage
    {
        ChatMessageRef message;
        bool operator==(const SystemMessage&) const = default;
    };
    // A long segment is shown as several rows ("pieces", see MarkdownPieces), so only the
    // pieces near the viewport are laid out; a piece shows its own stretch of the text.
    struct AssistantTextSegment
    {
        QString rowID;
        qint64 segmentIndex = 0;
        // The segment's whole text (shared, never copied for a piece).
        QString source;
        qint64 pieceIndex = 0;
        // Another piece of the same segment follows this one.
        bool morePieces = false;
        // The piece's stretch of `source`; `to` -1: to its end.
        qsizetype from = 0;
        qsizetype to = -1;
        // For a text cut into pieces (off the GUI thread): the piece's part of the parsed text,
        // packed (VorixMarkdown::pack). Empty for a text parsed where it is shown.
        QByteArray packed;
        // Shown as written: the text waits for its parse.
        bool plain = false;
        // The lines of the piece's text, when counted as it was cut (-1: not).
        int lines = -1;
        // The piece's own text.
        QStringView textView() const
        {
            return to < 0 ? QStringView(source) : QStringView(source).mid(from, to - from);
        }
        QString text() const { return to < 0 ? source : textView().toString(); }
        // Compared by the piece's text, not the whole one's.
        bool operator==(const AssistantTextSegment& other) const;
    };
    struct AssistantThinkingSegment
    {
        QString rowID;
        qint64 segmentIndex = 0;
        QString text;
        bool operator==(const AssistantThinkingSegment&) const = default;
    };
    struct AssistantLiveActivity
    {
        QString rowID;
        StreamingPhase phase = StreamingPhase::idle;
        std::optional<QString> toolLabel;
        std::optional<QString> progressLabel;
        bool operator==(const AssistantLiveActivity&) const = default;
    };
    struct TaskReportCard
    {
        ChatMessageRef message;
        bool operator==(const TaskReportCard&) const = default;
    };
    struct ContinuationCard
    {
        ChatMessageRef message;
        bool operator==(const ContinuationCard&) const = default;
    };
    struct ContinuationBurstFailedNotice
    {
        ChatMessageRef message;
        bool operator==(const ContinuationBurstFailedNotice&) const = default;
    };
    struct WorkingMemoryCard
    {
        ChatMessageRef message;
        bool operator==(const WorkingMemoryCard&) const = default;
    };
    struct ToolGroup
    {
        ToolGroupSummary summary;
        bool operator==(const ToolGroup&) const = default;
    };

    // The cases in their fixed order; the position is the case index hashed first.
    using Value = std::variant<AssistantTurnHeader, HiddenIndicator, UserMessage, SystemMessage,
        AssistantTextSegment, AssistantThinkingSegment, AssistantLiveActivity, TaskReportCard,
        ContinuationCard, ContinuationBurstFailedNotice, WorkingMemoryCard, ToolGroup>;

    enum class Kind {
        assistantTurnHeader,
        hiddenIndicator,
        userMessage,
        systemMessage,
        assistantTextSegment,
        assistantThinkingSegment,
        assistantLiveActivity,
        taskReportCard,
        continuationCard,
        continuationBurstFailedNotice,
        workingMemoryCard,
        toolGroup,
    };

    Value value;

    template <typename Payload>
    requires(
        !std::is_same_v<Payload, ChatTranscriptItem> && std::is_constructible_v<Value, Payload>)
        ChatTranscriptItem(Payload payload)
        : value(std::move(payload))
    {
    }

    Kind kind() const { return static_cast<Kind>(value.index()); }
    template <typename Payload> const Payload* as() const { return std::get_if<Payload>(&value); }
    // The message of a message or card row, else null.
    const ChatMessageDisplay* message() const;

    // A row that is one of several pieces of a long text (a reply's text segment, a user's
    // message): which text (a key its pieces share), the piece's place and whether one follows.
    struct Piece
    {
        QString text;
        qint64 index = 0;
        bool more = false;
    };
    std::optional<Piece> piece() const;

    // The row identifier: the kind's prefix ("turn-", "hid-", "user-", "sys-", "txt-", "thk-",
    // "live-", "task-", "cont-", "burst-fail-", "wm-", "grp-") and the identifying fields; a
    // text segment's later pieces add "#p<n>".
    QString id() const;

    bool operator==(const ChatTranscriptItem&) const = default;
};

// One transcript row: its identifier and what it shows.
struct ChatTranscriptEntry
{
    QString id;
    ChatTranscriptItem item;

    static ChatTranscriptEntry fromItem(ChatTranscriptItem item);

    bool operator==(const ChatTranscriptEntry&) const = default;
};

size_t qHash(const ChatTranscriptItem& item, size_t seed = 0);
size_t qHash(const ChatTranscriptEntry& entry, size_t seed = 0);
