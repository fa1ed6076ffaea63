/*
 * Turns a list of chat messages into the rows of a transcript. sortedRefs puts pointers to the
 * messages in order, and a Builder walks them once, holding back tool messages and a count of
 * hidden ones until a visible message of another kind, or the end, releases them as rows. The
 * state between two messages can be saved as a ResumePoint, from which a later build redoes just
 * the last message or the latest turn. Pointers and indexes refer to the caller's list, which must
 * not change during a build.
 */
#include "ChatTranscriptBuilder.h"

#include "Core/Chat/ContinuationCardParser.h"
#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Chat/TaskReportParser.h"
#include "Core/Chat/UserMessagePieces.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace ChatTranscriptBuilder {

namespace {

using Item = ChatTranscriptItem;
using MessageRefs = std::vector<const ChatMessageDisplay*>;

// The order is the priority: appendReasoningRow takes the first key whose value is not blank.
const QString kReasoningKeys[] = { QStringLiteral("reasoning_content"),
    QStringLiteral("thinking_content"), QStringLiteral("reasoning_summary") };

// True when the text holds nothing but white space and line ends; no allocation.
bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// The builder's order key: finished messages before streaming ones, then by creation time. A
// finished reply or failure notice made here carries the request id of the question it answers
// and is ordered at that question's time when its own is earlier, right after the question: the
// backend stamps a question when it stores it, on its own clock, which may be later than the
// moment the reply to it began here.
struct OrderKey
{
    bool streaming;
    qint64 time;
    bool followsQuestion = false;
    // This key sorts after `other`.
    bool after(const OrderKey& other) const
    {
        // When just one of the two is streaming, that one sorts last whatever its time.
        if (streaming != other.streaming)
            return streaming;
        if (time != other.time)
            return time > other.time;
        // Reached only on equal times: a reply moved to its question's time sorts after the
        // question. Two keys equal in this too are not after each other, so the stable sort leaves
        // them in list order.
        return followsQuestion && !other.followsQuestion;
    }
};

// Streaming messages are left out because they sort behind the finished ones anyway and need no
// question's time.
bool answersAQuestion(const ChatMessageDisplay& message)
{
    return !message.isStreaming && message.role != ChatRole::user && message.requestID
        && !message.requestID->isEmpty();
}

// The creation times of the questions that messages of `answers` answer, by request id; empty
// (and nothing looked through) when none answers one.
using QuestionTimes = QHash<QString, qint64>;

// `answersFrom` limits which answers are considered, not where questions are looked for: a
// question may stand before that index, so the second pass covers the whole list.
QuestionTimes questionTimes(const QList<ChatMessageDisplay>& messages, qsizetype answersFrom = 0)
{
    QSet<QString> answered;
    for (qsizetype i = answersFrom; i < messages.size(); ++i) {
        if (answersAQuestion(messages[i]))
            answered.insert(*messages[i].requestID);
    }
    QuestionTimes times;
    if (answered.isEmpty())
        return times;
    for (const ChatMessageDisplay& message : messages) {
        // The first question with a request id sets the time; later ones with the same id are
        // ignored.
        if (message.role == ChatRole::user && message.requestID
            && answered.contains(*message.requestID) && !times.contains(*message.requestID))
            times.insert(*message.requestID, message.createdAt.toMSecsSinceEpoch());
    }
    return times;
}

// Gives the message its own time unless its question is stamped at the same moment or later. With
// a question at 1000, a reply made at 950 gets the key 1000 and followsQuestion, and so lands
// right behind it; a reply made at 1200 keeps 1200.
OrderKey orderKey(const ChatMessageDisplay& message, const QuestionTimes& questions)
{
    OrderKey key { message.isStreaming, message.createdAt.toMSecsSinceEpoch() };
    if (!questions.isEmpty() && answersAQuestion(message)) {
        if (const auto asked = questions.constFind(*message.requestID);
            asked != questions.cend() && *asked >= key.time) {
            key.time = *asked;
            key.followsQuestion = true;
        }
    }
    return key;
}

// The result points into `messages`, so the list must outlive it unchanged. `wasInOrder` tells
// whether list positions and sorted positions are the same, which resume points for a turn depend
// on.
MessageRefs sortedRefs(const QList<ChatMessageDisplay>& messages, bool* wasInOrder = nullptr)
{
    struct Keyed
    {
        OrderKey key;
        const ChatMessageDisplay* message;
    };
    const QuestionTimes questions = questionTimes(messages);
    std::vector<Keyed> keyed;
    keyed.reserve(messages.size());
    bool inOrder = true;
    for (const ChatMessageDisplay& message : messages) {
        Keyed next { orderKey(message, questions), &message };
        // Comparing neighbours is enough, as the order is transitive; a list already in order
        // skips the sort.
        if (!keyed.empty() && keyed.back().key.after(next.key))
            inOrder = false;
        keyed.push_back(next);
    }
    if (!inOrder) {
        std::stable_sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return b.key.after(a.key); });
    }
    if (wasInOrder)
        *wasInOrder = inOrder;
    MessageRefs refs;
    refs.reserve(keyed.size());
    for (const Keyed& entry : keyed)
        refs.push_back(entry.message);
    return refs;
}

// No row of a message before a user or system message depends on anything after it: a turn
// header looks ahead for its model name only up to the next such message.
bool startsTurn(const ChatMessageDisplay& message)
{
    return message.role == ChatRole::user || message.role == ChatRole::system;
}

bool hasTurn(const ChatMessageDisplay& message)
{
    return message.assistantTurnID && !message.assistantTurnID->isEmpty();
}

// Finds the name for a turn header: the message's own if it has one, else the first one further on
// in the same turn. The name may only be known on a later message, hence the look ahead. Without
// `turnID` the search is bounded by user and system messages alone.
std::optional<QString> modelNameAt(
    qsizetype position, const QString* turnID, const MessageRefs& sorted)
{
    const qsizetype count = qsizetype(sorted.size());
    if (position >= 0 && position < count) {
        const ChatMessageDisplay& here = *sorted[position];
        if (here.modelName && !here.modelName->isEmpty())
            return here.modelName;
    }
    for (qsizetype i = std::max<qsizetype>(position + 1, 0); i < count; ++i) {
        const ChatMessageDisplay& message = *sorted[i];
        if (message.role == ChatRole::user || message.role == ChatRole::system)
            return std::nullopt;
        // With a turn given, a message of another turn or of none ends the search, so a name is
        // not borrowed across turns.
        if (turnID && (!hasTurn(message) || *message.assistantTurnID != *turnID))
            return std::nullopt;
        if (message.modelName && !message.modelName->isEmpty())
            return message.modelName;
    }
    return std::nullopt;
}

// `toolMessages` must not be empty, since the first message gives the group its id and time.
// Messages with calls add one detail per call; those without add one result, provided they name
// their tool.
ToolGroupSummary toolGroupOf(const MessageRefs& toolMessages)
{
    const QString successKey = QStringLiteral("success");
    const QString toolNameKey = QStringLiteral("tool_name");
    const ChatMessageDisplay& first = *toolMessages.front();
    ToolGroupSummary group;
    group.id = QStringLiteral("tools-") + first.id;
    group.createdAt = first.createdAt;
    for (const ChatMessageDisplay* message : toolMessages) {
        const auto success = message->metadata.constFind(successKey);
        const bool hasSuccess = success != message->metadata.cend();
        if (!message->toolCalls.isEmpty()) {
            for (qsizetype k = 0; k < message->toolCalls.size(); ++k) {
                const ToolCallDisplay& call = message->toolCalls[k];
                // Names of calls are listed as often as they occur, whereas a result's name is
                // added only if it is not in the list yet. Two calls of "read" give the name
                // twice, two results of "read" once.
                group.toolNames.append(call.name);
                group.details.append(
                    ToolCallEntry { message->id, k, call.name, call.argsSummary, call.argsJSON });
            }
        } else {
            const auto toolName = message->metadata.constFind(toolNameKey);
            if (toolName != message->metadata.cend() && !toolName->isEmpty()) {
                if (!group.toolNames.contains(*toolName))
                    group.toolNames.append(*toolName);
                group.details.append(ToolResultEntry::make(message->id, *toolName,
                    hasSuccess && *success == QLatin1String("true"), message->body));
            }
        }
        // Counted per message, not per call: one message with three calls and success "true" adds
        // 1 to okCount. A missing or different value adds to neither count.
        if (hasSuccess) {
            if (*success == QLatin1String("true"))
                ++group.okCount;
            else if (*success == QLatin1String("false"))
                ++group.errorCount;
        }
    }
    return group;
}

enum class CardKind { none, taskReport, continuation, burstFailed, workingMemory };

// The tests run in this order and the first match wins. A message without metadata is settled
// before a parser is asked.
CardKind cardKind(const ChatMessageDisplay& message)
{
    if (message.metadata.isEmpty())
        return CardKind::none;
    if (TaskReportParser::isTaskReport(message))
        return CardKind::taskReport;
    if (ContinuationCardParser::isContinuationCard(message))
        return CardKind::continuation;
    if (ContinuationCardParser::isBurstFailedNotice(message))
        return CardKind::burstFailed;
    if (ContinuationCardParser::isWorkingMemoryCard(message))
        return CardKind::workingMemory;
    return CardKind::none;
}

// The state of one build.
class Builder
{
public:
    // The builder keeps a reference to `sorted`, so the caller's vector must live until run() is
    // over.
    explicit Builder(const MessageRefs& sorted)
        : m_sorted(sorted)
    {
        reserveRows();
    }

    // Goes on from `point`; `sorted` holds the messages from the point's message on, in order.
    Builder(const MessageRefs& sorted, const QList<ChatMessageDisplay>& messages,
        const ResumePoint& point)
        : m_sorted(sorted)
        , m_hiddenCount(point.hiddenCount)
        , m_currentTurn(point.currentTurn)
        , m_headerPending(point.headerPending)
        , m_messageBase(point.messageIndex)
        , m_rowBase(point.rowCount)
    {
        // A tool group still open at the point has no row yet; its messages are picked up again so
        // that the group comes out whole.
        for (const qsizetype index : point.pendingTools)
            m_pendingTools.push_back(&messages[index]);
        // Points into the caller's resume point, which must therefore stay alive and unchanged
        // while this builder works.
        m_priorTurns = &point.shownTurns;
        reserveRows();
    }

    // `inOrder`: the messages are in the builder's order (so `beforeTurn` can be resumed from).
    QList<Item> run(const QList<ChatMessageDisplay>* messages = nullptr,
        ResumePoint* beforeLast = nullptr, ResumePoint* beforeTurn = nullptr, bool inOrder = false)
    {
        // Takes the messages in order, then releases what is still held back. The rows are moved
        // out at the end, so a builder serves for one run. `messages` is needed only when a resume
        // point is asked for, to turn pointers into indexes.
        const qsizetype count = qsizetype(m_sorted.size());
        // Marks the start first, so there is a point to resume from even if no later message
        // starts a turn.
        if (beforeTurn)
            markTurn(0);
        for (qsizetype p = 0; p < count; ++p) {
            // Noted before the message is taken, so the point describes the state without any row
            // of the last message.
            if (beforeLast && p == count - 1)
                note(*messages, *beforeLast, p);
            if (beforeTurn && p > 0 && startsTurn(*m_sorted[p]))
                markTurn(p);
            take(p, *m_sorted[p]);
        }
        flushToolGroup();
        // No message follows to lend the indicator its id, so a fixed one is used.
        if (m_hiddenCount > 0)
            m_rows.append(Item::HiddenIndicator { m_hiddenCount, QStringLiteral("tail") });
        if (beforeTurn)
            noteTurn(*messages, *beforeTurn, inOrder);
        return std::move(m_rows);
    }

private:
    // The turns shown before this build plus those this build showed, less `exclude`.
    QSet<QString> shownTurnsWithout(const QList<QString>& exclude) const
    {
        // Leaves out turns this build itself showed; turns from before the build stay in the set
        // in either case.
        if (!m_priorTurns) {
            QSet<QString> turns = m_shownTurns;
            for (const QString& turn : exclude)
                turns.remove(turn);
            return turns;
        }
        QSet<QString> turns = *m_priorTurns;
        for (const QString& turn : m_shownTurns) {
            if (!exclude.contains(turn))
                turns.insert(turn);
        }
        return turns;
    }

    void note(const QList<ChatMessageDisplay>& messages, ResumePoint& point, qsizetype p) const
    {
        // The point is usable only if the last message in order is also the last in the list:
        // lastMessageRows rebuilds the list's last one, and with a different order that would be
        // another message.
        point.valid = m_sorted.back() == &messages.last();
        point.messageCount = messages.size();
        point.messageIndex = m_messageBase + p;
        point.rowCount = m_rowBase + m_rows.size();
        point.hiddenCount = m_hiddenCount;
        point.currentTurn = m_currentTurn;
        point.headerPending = m_headerPending;
        point.pendingTools.clear();
        // Pointers would dangle once the list is copied or grows, so the point stores positions in
        // the list instead.
        for (const ChatMessageDisplay* tool : m_pendingTools)
            point.pendingTools.append(tool - messages.constData());
        point.shownTurns = shownTurnsWithout({});
    }

    // The state before the latest message that starts a turn, kept until the build ends; the
    // turns shown after it are left out of the point then.
    void markTurn(qsizetype p)
    {
        m_turnMark.position = p;
        m_turnMark.rowCount = m_rows.size();
        m_turnMark.hiddenCount = m_hiddenCount;
        m_turnMark.currentTurn = m_currentTurn;
        m_turnMark.headerPending = m_headerPending;
        // An open tool group is saved along with the row count that does not include it yet. For
        // tool, tool, user, the mark at the user message holds two pending tools, and a build
        // resumed there makes the group row first.
        m_turnMark.pendingTools = m_pendingTools;
        m_turnsSinceMark.clear();
    }

    void noteTurn(const QList<ChatMessageDisplay>& messages, ResumePoint& point, bool inOrder) const
    {
        // The position was counted in sorted order and is used as a list index later, which is
        // right only when both orders agree.
        point.valid = inOrder;
        point.messageCount = messages.size();
        point.messageIndex = m_messageBase + m_turnMark.position;
        point.rowCount = m_rowBase + m_turnMark.rowCount;
        point.hiddenCount = m_turnMark.hiddenCount;
        point.currentTurn = m_turnMark.currentTurn;
        point.headerPending = m_turnMark.headerPending;
        point.pendingTools.clear();
        for (const ChatMessageDisplay* tool : m_turnMark.pendingTools)
            point.pendingTools.append(tool - messages.constData());
        // Turns first shown after the mark are shown anew by a resumed build. If they stayed in
        // the set, their headers would be taken for repeated ones.
        point.shownTurns = shownTurnsWithout(m_turnsSinceMark);
    }

    // Adds the rows of one message. Tool messages and hidden ones are only collected; other
    // messages first release the group, then the hidden count, and then add their own rows.
    void take(qsizetype p, const ChatMessageDisplay& message)
    {
        // Returns before the flush, so a hidden message does not split a tool group: tool, hidden,
        // tool, user gives one group, an indicator for 1, then the user's row.
        if (message.isHidden) {
            ++m_hiddenCount;
            return;
        }
        if (message.role == ChatRole::tool) {
            // The header is added now and the group's row only at the flush, which puts the header
            // above the group it opens.
            applyTurnRule(p, message);
            m_pendingTools.push_back(&message);
            return;
        }
        flushToolGroup();
        if (m_hiddenCount > 0) {
            // The indicator takes the id of the visible message after it and stands before that
            // message's rows.
            m_rows.append(Item::HiddenIndicator { m_hiddenCount, message.id });
            m_hiddenCount = 0;
        }

        // A card replaces the rows its role would give, but the turn rules still hold: an
        // assistant's card can open a turn and a user's card ends one.
        const CardKind card = cardKind(message);
        if (card != CardKind::none) {
            if (message.role == ChatRole::assistant)
                applyTurnRule(p, message);
            switch (card) {
            case CardKind::taskReport:
                m_rows.append(Item::TaskReportCard { message });
                break;
            case CardKind::continuation:
                m_rows.append(Item::ContinuationCard { message });
                break;
            case CardKind::burstFailed:
                m_rows.append(Item::ContinuationBurstFailedNotice { message });
                break;
            default:
                m_rows.append(Item::WorkingMemoryCard { message });
                break;
            }
            if (message.role == ChatRole::user)
                resetTurn();
            return;
        }

        switch (message.role) {
        case ChatRole::system:
            // Unlike a user message, a system message leaves the turn state alone: the same turn
            // goes on below it without a second header.
            m_rows.append(Item::SystemMessage { message });
            break;
        case ChatRole::user:
            appendUserRows(message);
            resetTurn();
            break;
        case ChatRole::assistant:
            applyTurnRule(p, message);
            appendContentRows(message);
            // The activity row comes after the content, so it stays at the bottom of the growing
            // reply.
            if (message.isStreaming && message.streamingPhase != StreamingPhase::idle) {
                m_rows.append(Item::AssistantLiveActivity { message.id, message.streamingPhase,
                    message.streamingToolLabel, message.streamingProgressLabel });
            }
            break;
        case ChatRole::tool:
            break;
        }
    }

    void flushToolGroup()
    {
        // toolGroupOf needs at least one message.
        if (m_pendingTools.empty())
            return;
        m_rows.append(Item::ToolGroup { toolGroupOf(m_pendingTools) });
        m_pendingTools.clear();
    }

    // Makes the next assistant or tool message show a header, even when it goes on with the turn
    // seen before.
    void resetTurn()
    {
        m_currentTurn.clear();
        m_headerPending = true;
    }

    // Decides whether a header goes before this message. After a user message, turns A, A, B give
    // a header for A, nothing, then a header for B. It must run before the message's own rows are
    // added.
    void applyTurnRule(qsizetype p, const ChatMessageDisplay& message)
    {
        // Without a turn id, a header is shown only if one is due, under an id made from the
        // message's. In the middle of a turn such a message changes nothing.
        if (!hasTurn(message)) {
            if (m_headerPending) {
                emitHeader(p, message, QStringLiteral("aturn_legacy_") + message.id,
                    modelNameAt(p, nullptr, m_sorted));
            }
            return;
        }
        const QString& turn = *message.assistantTurnID;
        if (m_currentTurn.isEmpty()) {
            // An empty current turn with no header due means that a message without a turn id
            // already got the header. The first turn id after it is taken over silently, so the
            // reply does not get two headers.
            if (m_headerPending)
                emitHeader(p, message, turn, modelNameAt(p, &turn, m_sorted));
            else
                m_currentTurn = turn;
            return;
        }
        if (turn != m_currentTurn)
            emitHeader(p, message, turn, modelNameAt(p, &turn, m_sorted));
    }

    void emitHeader(qsizetype, const ChatMessageDisplay& message, const QString& turnID,
        std::optional<QString> modelName)
    {
        Item::AssistantTurnHeader header { turnID, std::move(modelName), message.createdAt, {} };
        // Row identifiers must stay unique: a turn shown again gets its own.
        if (m_shownTurns.contains(turnID) || (m_priorTurns && m_priorTurns->contains(turnID))) {
            // The message id tells the repeated header apart from the first one of the same turn.
            header.resumedAtMessageID = message.id;
        } else {
            m_shownTurns.insert(turnID);
            m_turnsSinceMark.append(turnID);
        }
        m_rows.append(std::move(header));
        // Taken from the message and not from `turnID`, which may be the id made up for a message
        // without a turn; that must not count as the current turn.
        m_currentTurn = message.assistantTurnID.value_or(QString());
        m_headerPending = false;
    }

    void appendReasoningRow(const ChatMessageDisplay& message)
    {
        const QString* reasoning = nullptr;
        // Live reasoning wins over the stored kind; metadata is looked at only when it is blank.
        if (!isBlank(message.liveReasoning)) {
            reasoning = &message.liveReasoning;
        } else if (!message.metadata.isEmpty()) {
            for (const QString& key : kReasoningKeys) {
                const auto it = message.metadata.constFind(key);
                if (it != message.metadata.cend() && !isBlank(*it)) {
                    reasoning = &*it;
                    break;
                }
            }
        }
        // The index -1 marks reasoning that is not one of the message's segments, whose indexes
        // start at 0.
        if (reasoning)
            m_rows.append(Item::AssistantThinkingSegment { message.id, -1, *reasoning });
    }

    // Segments, when there are some, stand in for the body, which is then not read at all;
    // otherwise the body is shown as segment 0.
    void appendContentRows(const ChatMessageDisplay& message)
    {
        if (message.segments && !message.segments->isEmpty()) {
            bool sawThinking = false;
            const QList<AssistantSegment>& segments = *message.segments;
            for (qsizetype j = 0; j < segments.size(); ++j) {
                const AssistantSegment& segment = segments[j];
                if (const TextSegment* text = segment.asText()) {
                    // Empty segments give no row but keep their place in the numbering: if segment
                    // 0 is empty, the next one is still 1.
                    if (!text->text.isEmpty())
                        appendTextRows(message.id, j, text->text);
                } else if (const ThinkingSegment* thinking = segment.asThinking()) {
                    sawThinking = true;
                    m_rows.append(Item::AssistantThinkingSegment { message.id, j, thinking->text });
                }
            }
            // Separate reasoning is added only when no segment carried thinking, so it is not
            // shown twice.
            if (!sawThinking)
                appendReasoningRow(message);
            return;
        }
        appendReasoningRow(message);
        if (!isBlank(message.body))
            appendTextRows(message.id, 0, message.body);
    }

    // One row for a user's message; one per piece of a long one (UserMessagePieces), all
    // sharing one copy of the message.
    void appendUserRows(const ChatMessageDisplay& message)
    {
        // Up to twice the piece length the body is left whole and the cutting is skipped.
        if (message.body.size() <= 2 * UserMessagePieces::pieceLength) {
            m_rows.append(Item::UserMessage { message });
            return;
        }
        const UserMessagePieces::Cut cut = UserMessagePieces::cut(message.id, message.body);
        if (cut.cuts.isEmpty()) {
            m_rows.append(Item::UserMessage { message });
            return;
        }
        const ChatMessageRef shared(message);
        // Three cuts make four rows, so three free places are too few; hence <= here.
        if (m_rows.capacity() - m_rows.size() <= cut.cuts.size())
            m_rows.reserve(std::max(m_rows.size() + cut.cuts.size() + 1, 2 * m_rows.capacity()));
        qsizetype from = 0;
        // Runs one step past the cuts for the last piece. Cuts at 100 and 200 in a shown text of
        // 250 give 0–100, 100–200 and 200–250, with the flag for a further piece false on the
        // last.
        for (qsizetype i = 0; i <= cut.cuts.size(); ++i) {
            const qsizetype to = i < cut.cuts.size() ? cut.cuts[i] : cut.shown.size();
            m_rows.append(
                Item::UserMessage { shared, cut.shown, i, i < cut.cuts.size(), from, to });
            from = to;
        }
    }

    // One row per piece of a long text; one row for the whole of any other. A long text is cut
    // off the GUI thread: until its pieces come, it shows as the pieces it had, or as plain text.
    void appendTextRows(const QString& messageID, qint64 segmentIndex, const QString& text)
    {
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieceWorker::shared().pieces(
            MarkdownPieceWorker::key(messageID, segmentIndex), text);
        // A single piece that is neither packed nor plain needs no range: the row carries the
        // whole text.
        if (pieces.size() == 1 && pieces.front().packed.isEmpty() && !pieces.front().plain) {
            m_rows.append(Item::AssistantTextSegment { messageID, segmentIndex, text });
            return;
        }
        // A reply of megabytes has thousands of pieces: room for them at once, not grown row by
        // row.
        if (m_rows.capacity() - m_rows.size() < pieces.size())
            m_rows.reserve(std::max(m_rows.size() + pieces.size(), 2 * m_rows.capacity()));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const MarkdownPieces::Piece& piece = pieces[i];
            // The rows share the message and segment ids and differ by piece index; the flag after
            // the index is false on the last piece only.
            m_rows.append(Item::AssistantTextSegment { messageID, segmentIndex, text, i,
                i + 1 < pieces.size(), piece.from, piece.to, piece.packed, piece.plain,
                piece.lines });
        }
    }

    const MessageRefs& m_sorted;
    // Most messages give one or two rows; reserving for two avoids moving rows while growing (a
    // session opened resumes from its empty start, so this is also the whole session's build).
    void reserveRows() { m_rows.reserve(2 * qsizetype(m_sorted.size()) + 8); }

    QList<Item> m_rows;
    MessageRefs m_pendingTools;
    // Hidden messages met since the last indicator row.
    qint64 m_hiddenCount = 0;
    QString m_currentTurn;
    // True from the start, so a transcript that opens with an assistant or tool message gets a
    // header too.
    bool m_headerPending = true;
    QSet<QString> m_shownTurns;
    // The turns shown before the point a resumed build goes on from.
    const QSet<QString>* m_priorTurns = nullptr;
    // Where a resumed build's first message and first row sit in the whole list.
    qsizetype m_messageBase = 0;
    // Added to positions counted in this build, so that saved points refer to the whole list and
    // not to the resumed part.
    qsizetype m_rowBase = 0;
    // A copy of the walking state at one message. Position and row count are relative to this
    // build; noteTurn adds the bases.
    struct TurnMark
    {
        qsizetype position = 0;
        qsizetype rowCount = 0;
        qint64 hiddenCount = 0;
        QString currentTurn;
        bool headerPending = true;
        MessageRefs pendingTools;
    };
    TurnMark m_turnMark;
    // Turns whose first header came after the mark; noteTurn takes them out of the shown turns.
    QList<QString> m_turnsSinceMark;
};

} // namespace

QList<ChatTranscriptItem> build(const QList<ChatMessageDisplay>& messages)
{
    if (messages.isEmpty())
        return {};
    const MessageRefs sorted = sortedRefs(messages);
    return Builder(sorted).run();
}

// Builds everything and fills the points that lastMessageRows and rowsFromTurn go on from. With an
// empty list `beforeLast` stays reset, as there is no last message to redo.
QList<ChatTranscriptItem> build(
    const QList<ChatMessageDisplay>& messages, ResumePoint& beforeLast, ResumePoint* beforeTurn)
{
    beforeLast = {};
    if (beforeTurn) {
        // An empty list resumes from its start.
        *beforeTurn = {};
        beforeTurn->valid = true;
    }
    if (messages.isEmpty())
        return {};
    bool inOrder = false;
    const MessageRefs sorted = sortedRefs(messages, &inOrder);
    return Builder(sorted).run(&messages, &beforeLast, beforeTurn, inOrder);
}

// Redoes the rows from the saved turn on and moves both points forward; the result does not hold
// the earlier rows. On nullopt neither point has been changed and a full build is needed.
std::optional<QList<ChatTranscriptItem>> rowsFromTurn(
    const QList<ChatMessageDisplay>& messages, ResumePoint& beforeTurn, ResumePoint& beforeLast)
{
    const qsizetype first = beforeTurn.messageIndex;
    // An index equal to the list's size is accepted: no message is left to take, and only what the
    // point held back is released.
    if (!beforeTurn.valid || first < 0 || first > messages.size())
        return std::nullopt;
    MessageRefs refs;
    refs.reserve(size_t(messages.size() - first));
    // Starts one message early because the key of the message before the point is needed for the
    // first comparison.
    const QuestionTimes questions = questionTimes(messages, std::max<qsizetype>(first - 1, 0));
    std::optional<OrderKey> previous;
    if (first > 0)
        previous = orderKey(messages[first - 1], questions);
    for (qsizetype i = first; i < messages.size(); ++i) {
        const OrderKey key = orderKey(messages[i], questions);
        // A message that belongs further up would change rows outside the resumed part, so
        // resuming is given up.
        if (previous && previous->after(key))
            return std::nullopt;
        previous = key;
        refs.push_back(&messages[i]);
    }
    // Copied because the builder reads the old point while the run writes the new one into
    // `beforeTurn`.
    const ResumePoint start = beforeTurn;
    beforeLast = {};
    return Builder(refs, messages, start).run(&messages, &beforeLast, &beforeTurn, true);
}

// Builds only the last message's rows, with the state saved before it, so a growing reply does not
// cost a full build. The caller must see to it that the point is valid and the earlier messages
// are unchanged; neither is checked here.
QList<ChatTranscriptItem> lastMessageRows(
    const QList<ChatMessageDisplay>& messages, const ResumePoint& beforeLast)
{
    if (messages.isEmpty())
        return {};
    const MessageRefs last { &messages.last() };
    ResumePoint point = beforeLast;
    // The index follows the current list rather than the saved point.
    point.messageIndex = messages.size() - 1;
    return Builder(last, messages, point).run();
}

QList<ChatTranscriptEntry> entries(const QList<ChatMessageDisplay>& messages)
{
    QList<ChatTranscriptItem> items = build(messages);
    QList<ChatTranscriptEntry> result;
    result.reserve(items.size());
    for (ChatTranscriptItem& item : items)
        result.append(ChatTranscriptEntry::fromItem(std::move(item)));
    return result;
}

// Puts the messages into one group in the order given, without sorting them or looking at their
// roles.
std::optional<ToolGroupSummary> makeToolGroup(const QList<ChatMessageDisplay>& toolMessages)
{
    if (toolMessages.isEmpty())
        return std::nullopt;
    MessageRefs refs;
    refs.reserve(toolMessages.size());
    for (const ChatMessageDisplay& message : toolMessages)
        refs.push_back(&message);
    return toolGroupOf(refs);
}

// `sortedMessages` must already be in order, as the search runs forward from `position`. A
// negative position starts at the first message; one past the end gives nullopt.
std::optional<QString> turnModelName(qsizetype position, const std::optional<QString>& turnID,
    const QList<ChatMessageDisplay>& sortedMessages)
{
    MessageRefs refs;
    refs.reserve(sortedMessages.size());
    for (const ChatMessageDisplay& message : sortedMessages)
        refs.push_back(&message);
    return modelNameAt(position, turnID ? &*turnID : nullptr, refs);
}

// Copies the messages in the order the rows are built in.
QList<ChatMessageDisplay> sorted(const QList<ChatMessageDisplay>& messages)
{
    QList<ChatMessageDisplay> result;
    result.reserve(messages.size());
    for (const ChatMessageDisplay* message : sortedRefs(messages))
        result.append(*message);
    return result;
}

} // namespace ChatTranscriptBuilder
