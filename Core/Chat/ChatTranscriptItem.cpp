/*
 * Gives transcript rows their identifiers, equality and hashes, which together let one build's
 * rows be matched with the next's. Each function dispatches on the row's variant case: RowID
 * builds the identifier from identifying fields, while PayloadHash mixes in content as well, so a
 * growing row keeps its identifier but changes its hash. Entries store the identifier beside the
 * item, and their hash covers both. The hashes must stay in step with the equality operators: rows
 * that compare equal have to hash equal.
 */
#include "ChatTranscriptItem.h"

#include "API/RecordHashing.h"

namespace {

// "<prefix><rowID>-<index>", built in one allocation: ids are made for every row of every build.
QString segmentRowID(QLatin1StringView prefix, const QString& rowID, qint64 index)
{
    // The magnitude of a 64-bit number has at most 20 decimal digits, so 24 places are enough.
    char digits[24];
    int length = 0;
    const bool negative = index < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 well defined; its magnitude does
    // not fit in a qint64.
    quint64 magnitude = negative ? quint64(0) - quint64(index) : quint64(index);
    // Digits come out lowest first, so 47 is stored as '7', '4' and the loop below reads them
    // backwards. Testing at the end lets index 0 still give one digit.
    do {
        digits[length++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    QString id;
    // The extra 2 covers the separating dash and a possible minus sign: "txt-", "m1" and 3 give
    // "txt-m1-3", and -3 gives "txt-m1--3".
    id.reserve(prefix.size() + rowID.size() + 2 + length);
    id.append(prefix).append(rowID).append(QLatin1Char('-'));
    if (negative)
        id.append(QLatin1Char('-'));
    while (length > 0)
        id.append(QLatin1Char(digits[--length]));
    return id;
}

struct RowID
{
    QString operator()(const ChatTranscriptItem::AssistantTurnHeader& p) const
    {
        // A turn "T" gives "turn-T" for its first header and "turn-T@M" for one reopened at
        // message "M", so both can stand in one transcript.
        if (p.resumedAtMessageID)
            return QStringLiteral("turn-") + p.turnID + u'@' + *p.resumedAtMessageID;
        return QStringLiteral("turn-") + p.turnID;
    }
    QString operator()(const ChatTranscriptItem::HiddenIndicator& p) const
    {
        return QStringLiteral("hid-") + p.anchorID;
    }
    QString operator()(const ChatTranscriptItem::UserMessage& p) const
    {
        // Piece 0 keeps the unsuffixed identifier, so a message "m1" shown in one row or in
        // several starts with "user-m1"; the next piece is "user-m1#p1".
        if (p.pieceIndex != 0)
            return QStringLiteral("user-") + p.message->id + QLatin1StringView("#p")
                + QString::number(p.pieceIndex);
        return QStringLiteral("user-") + p.message->id;
    }
    QString operator()(const ChatTranscriptItem::SystemMessage& p) const
    {
        return QStringLiteral("sys-") + p.message->id;
    }
    QString operator()(const ChatTranscriptItem::AssistantTextSegment& p) const
    {
        QString id = segmentRowID(QLatin1StringView("txt-"), p.rowID, p.segmentIndex);
        if (p.pieceIndex != 0)
            id += QLatin1StringView("#p") + QString::number(p.pieceIndex);
        return id;
    }
    QString operator()(const ChatTranscriptItem::AssistantThinkingSegment& p) const
    {
        return segmentRowID(QLatin1StringView("thk-"), p.rowID, p.segmentIndex);
    }
    QString operator()(const ChatTranscriptItem::AssistantLiveActivity& p) const
    {
        return QStringLiteral("live-") + p.rowID;
    }
    QString operator()(const ChatTranscriptItem::TaskReportCard& p) const
    {
        return QStringLiteral("task-") + p.message->id;
    }
    QString operator()(const ChatTranscriptItem::ContinuationCard& p) const
    {
        return QStringLiteral("cont-") + p.message->id;
    }
    QString operator()(const ChatTranscriptItem::ContinuationBurstFailedNotice& p) const
    {
        return QStringLiteral("burst-fail-") + p.message->id;
    }
    QString operator()(const ChatTranscriptItem::WorkingMemoryCard& p) const
    {
        return QStringLiteral("wm-") + p.message->id;
    }
    QString operator()(const ChatTranscriptItem::ToolGroup& p) const
    {
        return QStringLiteral("grp-") + p.summary.id;
    }
};

// A payload type without an overload of its own falls to the template at the end, which compiles
// only if the payload has a `message`. A new case without one needs its own overload here.
struct PayloadHash
{
    size_t seed;

    size_t operator()(const ChatTranscriptItem::AssistantTurnHeader& p) const
    {
        using namespace RecordHashing;
        return feed(feed(feed(feed(seed, p.turnID), p.modelDisplayName), p.startedAt),
            p.resumedAtMessageID);
    }
    size_t operator()(const ChatTranscriptItem::HiddenIndicator& p) const
    {
        using namespace RecordHashing;
        return feed(feed(seed, p.count), p.anchorID);
    }
    size_t operator()(const ChatTranscriptItem::AssistantTextSegment& p) const
    {
        using namespace RecordHashing;
        // Hashes the visible stretch rather than `source`, `from` and `to`, because equality
        // compares the stretch too. Hashing the offsets would give equal pieces different hashes.
        size_t h = combine(feed(feed(seed, p.rowID), p.segmentIndex), qHash(p.textView()));
        h = combine(feed(h, p.pieceIndex), size_t(p.morePieces));
        return combine(combine(h, size_t(p.plain)), qHash(p.packed));
    }
    size_t operator()(const ChatTranscriptItem::AssistantThinkingSegment& p) const
    {
        using namespace RecordHashing;
        return feed(feed(feed(seed, p.rowID), p.segmentIndex), p.text);
    }
    size_t operator()(const ChatTranscriptItem::AssistantLiveActivity& p) const
    {
        using namespace RecordHashing;
        size_t h = combine(feed(seed, p.rowID), size_t(p.phase));
        return feed(feed(h, p.toolLabel), p.progressLabel);
    }
    size_t operator()(const ChatTranscriptItem::ToolGroup& p) const
    {
        return qHash(p.summary, seed);
    }
    size_t operator()(const ChatTranscriptItem::UserMessage& p) const
    {
        using namespace RecordHashing;
        // `shown` is compared by equality but left out here; that can only cause extra collisions,
        // not different hashes for equal rows.
        const size_t h = combine(qHash(p.message.get(), seed), size_t(p.morePieces));
        return feed(feed(feed(h, p.pieceIndex), qint64(p.from)), qint64(p.to));
    }
    // Every message and card case.
    template <typename MessagePayload> size_t operator()(const MessagePayload& p) const
    {
        return qHash(p.message.get(), seed);
    }
};

} // namespace

// The pointer leads into the shared copy the row holds, so it must not be used after the last row
// sharing that copy is gone.
const ChatMessageDisplay* ChatTranscriptItem::message() const
{
    // kind() is a cast of the variant's index, so the Kind enumerators must keep the order of the
    // alternatives in Value. Out of step, std::get would throw for the wrong alternative.
    switch (kind()) {
    case Kind::userMessage:
        return &std::get<UserMessage>(value).message.get();
    case Kind::systemMessage:
        return &std::get<SystemMessage>(value).message.get();
    case Kind::taskReportCard:
        return &std::get<TaskReportCard>(value).message.get();
    case Kind::continuationCard:
        return &std::get<ContinuationCard>(value).message.get();
    case Kind::continuationBurstFailedNotice:
        return &std::get<ContinuationBurstFailedNotice>(value).message.get();
    case Kind::workingMemoryCard:
        return &std::get<WorkingMemoryCard>(value).message.get();
    default:
        return nullptr;
    }
}

std::optional<ChatTranscriptItem::Piece> ChatTranscriptItem::piece() const
{
    if (const auto* segment = as<AssistantTextSegment>()) {
        // Index 0 with nothing after it means the whole text is in one row. The last of several
        // pieces also has no follower, but its index is above 0, so it still counts as a piece.
        if (segment->pieceIndex == 0 && !segment->morePieces)
            return std::nullopt;
        // The shared key equals the identifier of piece 0: pieces "txt-m1-0" and "txt-m1-0#p1"
        // both carry "txt-m1-0".
        return Piece { segmentRowID(
                           QLatin1StringView("txt-"), segment->rowID, segment->segmentIndex),
            segment->pieceIndex, segment->morePieces };
    }
    if (const auto* user = as<UserMessage>(); user && user->pieced())
        return Piece { QStringLiteral("user-") + user->message->id, user->pieceIndex,
            user->morePieces };
    return std::nullopt;
}

QString ChatTranscriptItem::id() const { return std::visit(RowID {}, value); }

ChatTranscriptEntry ChatTranscriptEntry::fromItem(ChatTranscriptItem item)
{
    // The identifier must be read before the item is moved into the entry.
    QString id = item.id();
    return ChatTranscriptEntry { std::move(id), std::move(item) };
}

// `from`, `to` and `lines` take no part, so a piece stays equal when the text around it changes:
// the stretch 0 to 2 of "abcd" equals the same stretch of "abxy". The sizes are compared before
// the data pointers because stretches starting at the same address may differ in length; with
// equal sizes, a shared address proves equal text without reading it.
bool ChatTranscriptItem::AssistantTextSegment::operator==(const AssistantTextSegment& other) const
{
    const QStringView text = textView();
    const QStringView otherText = other.textView();
    return rowID == other.rowID && segmentIndex == other.segmentIndex
        && pieceIndex == other.pieceIndex && morePieces == other.morePieces && plain == other.plain
        && text.size() == otherText.size()
        && (packed.constData() == other.packed.constData() || packed == other.packed)
        && (text.data() == otherText.data() || text == otherText);
}

size_t qHash(const ChatTranscriptItem& item, size_t seed)
{
    // Mixing in the case index keeps apart payloads with the same fields, such as a system message
    // and a task report card carrying the same message.
    seed = RecordHashing::combine(seed, size_t(item.value.index()));
    return std::visit(PayloadHash { seed }, item.value);
}

size_t qHash(const ChatTranscriptEntry& entry, size_t seed)
{
    return qHash(entry.item, RecordHashing::feed(seed, entry.id));
}
