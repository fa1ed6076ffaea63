// Sending: how stream events grow the reply, the texts of failures and progress, the three ways
// of sending, stopping, queued follow-ups, and a reply bound to the session it was sent from.
#include "ChatControllerFixture.h"

#include "Core/Chat/ChatStreamTexts.h"
#include "Core/Chat/ChatTranscriptBuilder.h"
#include "Core/Chat/ChatStreamingService.h"
#include "Core/Chat/StreamingReply.h"
#include "Core/Chat/TranscriptRows.h"
#include "Core/L10n/VorixL10n.h"

#include "support/TextPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using Payload = QMap<QString, QString>;
using ChatFake::raw;
using ChatFake::session;

// An event as the one-by-one call takes it, type and payload apart. The batch call and the fake
// backend take a Vorix::ChatStreamEvent instead, which streamEvent() builds from the same two
// parts.
struct Event
{
    QString type;
    Payload payload;
};

// The payload comes by value, so adding the type changes this copy and not the caller's map. The
// type then stands twice, as the event's own and under "type", where it replaces an entry the
// caller may have put there.
Vorix::ChatStreamEvent streamEvent(const QString& type, Payload payload = {})
{
    payload.insert(QStringLiteral("type"), type);
    return { type, payload };
}

// The reply as it stands before its first event: no body, no segments, phase thinking. Its id has
// to equal the one handed to the StreamingReply calls, as that is how they find the message.
// Starting in thinking means a case that ends in streaming was moved there by its events.
ChatMessageDisplay streamingMessage()
{
    ChatMessageDisplay m;
    m.id = QStringLiteral("stream_R");
    m.role = ChatRole::assistant;
    m.isStreaming = true;
    m.streamingPhase = StreamingPhase::thinking;
    return m;
}

// Flattens the segments into one string, so that a failed comparison prints both sides in readable
// form. A message without a segment list gives "none", which differs from the empty string of a
// list with nothing in it. Text "x" behind two empty text segments reads "text:|text:|text:x".
QString describe(const std::optional<QList<AssistantSegment>>& segments)
{
    if (!segments)
        return QStringLiteral("none");
    QStringList parts;
    for (const AssistantSegment& s : *segments) {
        // The pointer is null unless the segment is of the kind asked for, so the chain finds the
        // kind by trying one after the other. A tool use without arguments shows "-", which keeps
        // missing arguments apart from empty ones.
        if (const auto* t = s.asText())
            parts.append(QStringLiteral("text:") + t->text);
        else if (const auto* k = s.asThinking())
            parts.append(QStringLiteral("thinking:") + k->text + u'/' + k->providerFormat);
        else if (const auto* u = s.asToolUse())
            parts.append(
                QStringLiteral("tool:%1/%2/%3")
                    .arg(u->toolUseId, u->name, u->argumentsRaw.value_or(QStringLiteral("-"))));
    }
    return parts.join(u'|');
}

// Each case gets a store of its own with one streaming message, applies its events singly and in
// order, and compares the six fields that events can change. A case therefore also fails when an
// event touches a field that the case does not mention.
TEST(StreamingReply, EventSequencesGrowTheMessage)
{
    // Without k the payload has no segment_index at all. Such a delta grows the body and leaves
    // the segments alone, which is why the progress case expects body "a" and segments "none".
    const auto text = [](const char* d, const char* k = nullptr) {
        Payload p { { "text_delta", d } };
        if (k)
            p.insert("segment_index", k);
        return Event { "segment.text.delta", p };
    };
    const auto thinking = [](const char* d, const char* k) {
        return Event { "segment.thinking.delta", { { "text_delta", d }, { "segment_index", k } } };
    };
    // The index is added to a copy of the payload, so each piece of a tool use names its place.
    // The piece built as a bare Event in the table has no index and leaves the segments unchanged.
    const auto tool = [](const char* k, Payload p) {
        p.insert("segment_index", k);
        return Event { "segment.tool_use.delta", p };
    };
    // One row per sequence. In the padding row, "x" at index 2 of an empty list first adds empty
    // text segments at 0 and 1. In the row of number forms, "+1" is read as 1 and puts "a" there
    // behind one empty segment, while " 1", "1.0" and "x" give no index, so "b", "c" and "d" reach
    // just the body, "abcd".
    const struct
    {
        const char* name;
        QList<Event> events;
        QString body;
        QString segments;
        StreamingPhase phase;
        // Unset unless the row says otherwise, so a row that leaves the labels out expects none at
        // the end. An empty pair of braces in a row means the same and serves to reach a later
        // field.
        std::optional<QString> toolLabel = std::nullopt;
        std::optional<QString> progressLabel = std::nullopt;
        QString reasoning = {};
    } cases[] = {
        { "text deltas join", { text("Hel", "0"), text("lo", "0"), text("!", "0") }, "Hello!",
            "text:Hello!", StreamingPhase::streaming },
        { "thinking then answer",
            { thinking("hmm ", "0"), thinking("ok", "0"), text("A", "1"), text("B", "1") }, "AB",
            "thinking:hmm ok/generic|text:AB", StreamingPhase::streaming, {}, {}, "hmm ok" },
        { "an index past the end pads", { text("x", "2") }, "x", "text:|text:|text:x",
            StreamingPhase::streaming },
        { "a plus sign is a number; other forms extend the body only",
            { text("a", "+1"), text("b", " 1"), text("c", "1.0"), text("d", "x") }, "abcd",
            "text:|text:a", StreamingPhase::streaming },
        { "a negative or far index counts as none",
            { text("a", "-1"), text("b", "100000"), thinking("t", "-3") }, "ab", "none",
            StreamingPhase::thinking, {}, {}, "t" },
        { "a text delta replaces a tool use at its index",
            { tool("1", { { "tool_use_id", "u1" }, { "name", "read" } }), text("t", "1") }, "t",
            "text:|text:t", StreamingPhase::streaming },
        { "tool-use pieces gather arguments and keep the first name",
            { tool("0",
                  { { "tool_use_id", "u1" }, { "name", "read" }, { "arguments_delta", "abc" } }),
                tool("0", { { "name", "other" }, { "arguments_delta", "def" } }),
                Event { "segment.tool_use.delta", { { "name", "x" } } } },
            "", "tool:u1/read/abcdef", StreamingPhase::thinking },
        { "progress keeps the phase of an answer",
            { text("a"), Event { "agent.progress", { { "stage", " llm_requesting\n" } } } }, "a",
            "none", StreamingPhase::streaming, {}, QString("Contacting the model…") },
        { "a running tool replaces the progress label",
            { Event { "agent.progress", { { "stage", "SOMETHING" } } },
                Event { "tool_status", { { "tool", "search" }, { "status", "running" } } } },
            "", "none", StreamingPhase::thinking, QString("Running tools…") },
        { "a completed tool clears the labels, a padded status does not",
            { Event { "tool_status", { { "tool", "search" }, { "status", "running" } } },
                Event { "tool_status", { { "status", " completed" } } } },
            "", "none", StreamingPhase::thinking, QString("Running tools…") },
        { "completed clears",
            { Event { "tool_status", { { "tool", "search" }, { "status", "running" } } },
                Event { "tool_status", { { "status", "completed" } } } },
            "", "none", StreamingPhase::thinking },
        { "token is ignored, an unknown type appends its delta",
            { Event { "token", { { "delta", "x" } } }, Event { "custom", { { "delta", "y" } } } },
            "y", "none", StreamingPhase::streaming },
        { "an empty text delta does nothing",
            { Event { "segment.text.delta", { { "text_delta", "" } } } }, "", "none",
            StreamingPhase::thinking },
    };
    for (const auto& c : cases) {
        TranscriptStore store(QStringLiteral("s"), nullptr, { streamingMessage() });
        for (const Event& e : c.events)
            StreamingReply::applyStreamEvent(store, e.type, e.payload, QStringLiteral("stream_R"));
        // Taken after the last event, so no further write to the store can make the reference
        // stale.
        const ChatMessageDisplay& m = store.messages().first();
        EXPECT_EQ(m.body, c.body) << c.name;
        EXPECT_EQ(describe(m.segments), c.segments) << c.name;
        EXPECT_EQ(m.streamingPhase, c.phase) << c.name;
        EXPECT_EQ(m.streamingToolLabel, c.toolLabel) << c.name;
        EXPECT_EQ(m.streamingProgressLabel, c.progressLabel) << c.name;
        EXPECT_EQ(m.liveReasoning, c.reasoning) << c.name;
    }
}

// The end of a stream may be reported more than once, so finishing has to be repeatable. Removing
// the duplicate then compares the reply with the other messages: " Hello there " is dropped
// because, once trimmed, it is the beginning of the stored "Hello there, friend". The two texts
// need not be equal.
TEST(StreamingReply, TheEndFinishesAndDropsADuplicate)
{
    ChatMessageDisplay stored;
    stored.id = QStringLiteral("msg_1");
    stored.role = ChatRole::assistant;
    stored.body = QStringLiteral("Hello there, friend");
    ChatMessageDisplay streaming = streamingMessage();
    streaming.body = QStringLiteral(" Hello there ");
    TranscriptStore store(QStringLiteral("s"), nullptr, { stored, streaming });
    // Set up after the store has its messages, so it counts the writes of the two calls below and
    // nothing from the construction.
    QSignalSpy changes(&store, &TranscriptStore::messagesChanged);
    StreamingReply::finishStreamingMessage(store, QStringLiteral("stream_R"));
    StreamingReply::finishStreamingMessage(store, QStringLiteral("stream_R"));
    EXPECT_EQ(changes.count(), 1) << "a finished message is not written again";
    EXPECT_FALSE(store.messages()[1].isStreaming);
    StreamingReply::removeDuplicateStreamingMessage(store, QStringLiteral("stream_R"));
    EXPECT_EQ(store.messages().size(), 1);

    // The counterpart in which nothing may be removed. The other message has the user's role and
    // the streaming one has no body yet, and an empty text must not pass for the beginning of
    // another.
    ChatMessageDisplay userCopy = stored;
    userCopy.role = ChatRole::user;
    TranscriptStore other(QStringLiteral("s"), nullptr, { userCopy, streamingMessage() });
    StreamingReply::removeDuplicateStreamingMessage(other, QStringLiteral("stream_R"));
    EXPECT_EQ(other.messages().size(), 2) << "another role, or an empty body, stays";
}

// Every kind of event the reply's message is grown by, as the stream's consumption tells them
// apart, each made at random: deltas with usable, padded, far, signed, malformed and missing
// indexes, empty deltas, labels that are set, kept or cleared, ends, ignored and unknown types.
QList<Event> randomEvents(std::mt19937& random, int count)
{
    // Draws from the caller's generator by reference, so each call moves the one sequence on and a
    // seed fixes the whole run. Both bounds of the distribution are inclusive, hence the size less
    // one; an empty list would give an invalid range.
    const auto pick = [&random](const QStringList& choices) {
        return choices[std::uniform_int_distribution<qsizetype>(0, choices.size() - 1)(random)];
    };
    // Texts that are awkward to append: nothing, a blank line at the end, a table row, 45
    // characters at once, and an emoji that takes two UTF-16 units in a QString, so that lengths
    // in units and in visible characters differ.
    const auto text = [&] {
        return pick({ "", "a", "word ", "é\n\n", "😀", "| x |\n", "long " + QString(40, u'z') });
    };
    // The empty entry stands for a missing index: withIndex() then leaves the key out instead of
    // storing an empty value.
    const QStringList indexes = { "0", "1", "2", "+1", "-1", "x", "300", "" };
    // Mostly the index a reply's thinking or answer keeps (runs of them grow one segment and the
    // reasoning or the body alike); any other one at times.
    const auto withIndex = [&](Payload payload, const QString& usual = QString()) {
        // With a usual index, three draws in four keep it and the fourth picks among the eight,
        // where the usual one can come up again: 3/4 + 1/4 × 1/8, or 25 in 32. Without one, the
        // first test is false, no number is drawn for the second, and the eight are equally
        // likely.
        const QString index = !usual.isEmpty() && random() % 4 ? usual : pick(indexes);
        if (!index.isEmpty())
            payload.insert("segment_index", index);
        return payload;
    };
    // One maker per kind, drawn evenly from eleven. The text delta is listed twice and so comes up
    // in about two events of eleven, which makes runs of text more frequent. The makers refer to
    // locals of this function and must not be kept beyond it.
    const std::function<Event()> kinds[] = {
        [&] {
            return Event { "segment.text.delta", withIndex({ { "text_delta", text() } }, "1") };
        },
        [&] {
            return Event { "segment.text.delta", withIndex({ { "text_delta", text() } }, "1") };
        },
        [&] {
            return Event { "segment.thinking.delta", withIndex({ { "text_delta", text() } }, "0") };
        },
        [&] {
            // The blank stage belongs here because it yields no label, while the others yield one;
            // a batch can thus hold progress events that do and do not name a label.
            return Event {
                "agent.progress",
                { { "stage", pick({ "context_resolving", "llm_requesting", "SOMETHING", " " }) } }
            };
        },
        [&] {
            Payload payload = withIndex({});
            // Each key is in or out by a toss of its own, so a piece may lack its id, its name or
            // its arguments, or carry none of them, in any order of arrival.
            for (const char* key : { "tool_use_id", "name", "arguments_delta" })
                if (random() % 2)
                    payload.insert(key, text());
            return Event { "segment.tool_use.delta", payload };
        },
        [&] {
            return Event { "segment.complete", withIndex({}) };
        },
        [&] {
            // The padded " completed" is not the same status as "completed": the first leaves the
            // labels as they are, the second clears them. Both are needed to see a batch keep that
            // difference.
            const Payload statuses[] = { { { "tool", "search" }, { "status", "running" } },
                { { "status", "completed" } }, { { "status", " completed" } },
                { { "status", "failed" } } };
            return Event { "tool_status", statuses[random() % std::size(statuses)] };
        },
        [&] {
            return Event { "tool_result", {} };
        },
        [&] {
            return Event { pick({ "done", "error" }), {} };
        },
        [&] {
            return Event { pick({ "token", "thinking" }), { { "delta", text() } } };
        },
        [&] {
            // The key that holds the text is drawn as well, so an event of unknown type is tried
            // with each of the four names its text may come under.
            return Event { "custom",
                { { pick({ "delta", "content", "message", "text" }), text() } } };
        },
    };
    QList<Event> events;
    for (int i = 0; i < count; ++i)
        events.append(kinds[random() % std::size(kinds)]());
    return events;
}

// Keeps the order, since the same events in another order would build another reply.
QList<Vorix::ChatStreamEvent> streamEvents(const QList<Event>& events)
{
    QList<Vorix::ChatStreamEvent> result;
    for (const Event& e : events)
        result.append(streamEvent(e.type, e.payload));
    return result;
}

// What arrives together is applied as one change: after every batch, the reply and its rows are
// the ones its events build applied one by one (each growing every text it names), and the ones a
// fresh build of every event so far gives; the store tells its readers once for the batch, and
// only when an event on its own would have told them, naming the reply. The reply is the last
// message, or one that a later message follows (a message that came in while it streamed): its
// readers redo its rows, wherever it is.
TEST(StreamingReply, EventsAppliedTogetherBuildWhatTheyBuildOneByOne)
{
    const QString id = QStringLiteral("stream_R");
    ChatMessageDisplay question;
    question.id = QStringLiteral("msg_q");
    question.role = ChatRole::user;
    question.body = QStringLiteral("question");
    ChatMessageDisplay reply = streamingMessage();
    // Fixed times instead of the clock's: the reply is at one second and the later message at two,
    // so sorting by time keeps the reply in front of it in both variants.
    reply.createdAt = QDateTime::fromSecsSinceEpoch(1, Qt::UTC);
    ChatMessageDisplay later;
    later.id = QStringLiteral("msg_later");
    later.role = ChatRole::user;
    later.body = QStringLiteral("meanwhile");
    later.createdAt = QDateTime::fromSecsSinceEpoch(2, Qt::UTC);
    // The reply's place in either starting list, right behind the question. A later message comes
    // after it and does not shift it.
    constexpr qsizetype at = 1;
    for (const bool followed : { false, true }) {
        SCOPED_TRACE(followed ? "a later message follows the reply" : "the reply is last");
        const QList<ChatMessageDisplay> start = followed
            ? QList<ChatMessageDisplay> { question, reply, later }
            : QList<ChatMessageDisplay> { question, reply };
        // The trace names the seed, so a failing run can be repeated by itself. Each seed gives
        // 300 events, and both variants go through the same forty seeds.
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(seed);
            // Events and batch sizes both come from this generator, the events first. The sequence
            // belongs to the seed on one standard library; another may map the same numbers to
            // other choices, as the distributions are not fixed by the standard.
            std::mt19937 random(seed);
            const QList<Event> events = randomEvents(random, 300);
            // Two stores with the same start, one fed in batches and one event by event. The rows
            // belong to the batched one and live through the whole run, so their step-by-step
            // update is tested, not just a first build.
            TranscriptStore batched(QStringLiteral("s"), nullptr, start);
            TranscriptStore oneByOne(QStringLiteral("s"), nullptr, start);
            TranscriptRows rows(&batched);
            QSignalSpy batchedChanges(&batched, &TranscriptStore::messagesChanged);
            QSignalSpy singleChanges(&oneByOne, &TranscriptStore::messagesChanged);
            // The loop has no step of its own; the body moves the position on by what the batch
            // really holds. At 290 of 300, a drawn size of 40 yields the 10 events left, and the
            // position becomes 300 and ends the loop. Adding the drawn size would overshoot.
            for (qsizetype from = 0; from < events.size();) {
                const qsizetype size = std::uniform_int_distribution<qsizetype>(1, 40)(random);
                const QList<Event> batch = events.mid(from, size);
                from += batch.size();
                // The single store's count runs on through all batches, so the count before this
                // batch is kept to compare against. The batched spy is cleared instead and holds
                // one batch at a time.
                const qsizetype toldBefore = singleChanges.count();
                batchedChanges.clear();
                StreamingReply::applyStreamEvents(batched, streamEvents(batch), id);
                for (const Event& e : batch) {
                    // Its texts in memory of their own: each event grows every text it names.
                    {
                        // Swapping the buffers is no change a reader should hear of, and counting
                        // it would spoil the comparison below. The blocker ends with this scope,
                        // so the signals are back on before the event is applied.
                        const QSignalBlocker quiet(&oneByOne);
                        // QString shares its buffer between copies, so a plain assignment would
                        // not do. Building from pointer and length copies the characters, and the
                        // contents stay equal.
                        oneByOne.editMessage(at, [](ChatMessageDisplay& m) {
                            m.body = QString(m.body.constData(), m.body.size());
                            m.liveReasoning
                                = QString(m.liveReasoning.constData(), m.liveReasoning.size());
                        });
                    }
                    // A copy by value, since the event is about to change the message in place and
                    // a reference would show the new state on both sides of the comparison.
                    const ChatMessageDisplay before = oneByOne.messages()[at];
                    const qsizetype told = singleChanges.count();
                    StreamingReply::applyStreamEvent(oneByOne, e.type, e.payload, id);
                    // Every change is told; a label's or phase's write only when it changed
                    // something.
                    const bool changed = !(oneByOne.messages()[at] == before);
                    // The types that append text are allowed to tell without a visible change, as
                    // with an empty delta. For other types, a signal without a change counts as an
                    // error.
                    const bool growsText
                        = (e.type.startsWith("segment.") && e.type.endsWith(".delta"))
                        || e.type == "custom";
                    // Two rules in one: a changed reply must have been told at least once, and an
                    // unchanged one must not have been told, unless its event is of a text-growing
                    // type. It is checked per event, so the message names the type that broke it.
                    ASSERT_TRUE(changed ? singleChanges.count() > told
                                        : growsText || singleChanges.count() == told)
                        << e.type.toStdString();
                }
                TranscriptStore fresh(QStringLiteral("s"), nullptr, start);
                // The position already includes this batch, so after batches of 10 and 7 the fresh
                // store receives all 17 events in a single call. This shows that the result does
                // not depend on where the batches were cut.
                StreamingReply::applyStreamEvents(fresh, streamEvents(events.first(from)), id);

                const ChatMessageDisplay& grown = batched.messages()[at];
                const ChatMessageDisplay& expected = oneByOne.messages()[at];
                // Body and segments come first because they print what differs; the whole-list
                // comparisons after them say just true or false. These are ASSERTs, as later
                // batches would build on the difference and fail again without telling more.
                ASSERT_EQ(grown.body, expected.body) << "after event " << from;
                ASSERT_EQ(describe(grown.segments), describe(expected.segments)) << from;
                ASSERT_TRUE(batched.messages() == oneByOne.messages()) << "after event " << from;
                ASSERT_TRUE(fresh.messages() == oneByOne.messages()) << "after event " << from;
                // The expected count is one or none, whatever the size of the batch. A batch whose
                // events changed nothing and told nothing when applied singly has to stay silent
                // too.
                ASSERT_EQ(batchedChanges.count(), singleChanges.count() > toldBefore ? 1 : 0)
                    << from;
                if (!batchedChanges.isEmpty()) {
                    // The first argument of the signal is the index of the changed message.
                    // Readers redo their rows from it, so a wrong index would leave the reply's
                    // rows outdated even though the store is right.
                    ASSERT_EQ(batchedChanges.last().first().value<qsizetype>(), at)
                        << "the change names the reply, after event " << from;
                }
                // Comes after the batch has been applied, and its result must equal the rows built
                // from scratch out of the same messages.
                rows.update();
                ASSERT_EQ(rows.entries(), ChatTranscriptBuilder::entries(batched.messages()))
                    << from;
            }
        }
    }
}

TEST(ChatStreamTexts, FailureAndProgressTexts)
{
    // What the backend sent, and what the user reads. Case and surrounding blanks do not matter
    // for the known codes. The second row holds two of them, and the launch text wins over the
    // credits text, so the order of the checks counts. An unknown text is trimmed and quoted,
    // which leaves empty quotes for blanks, while a single word joined by underscores gives the
    // general text.
    const QList<std::pair<QString, QString>> backend = {
        { "  Error 402: INSUFFICIENT_CREDITS ",
            "You're out of credits for this period. Open Settings → Credits to top up, or "
            "subscribe in Settings → Billing for a monthly allowance." },
        { "blocked_unlaunched insufficient_credits",
            "Your account isn't enabled for the public launch yet. If you have an invite, contact "
            "support; otherwise open Settings → Billing to subscribe." },
        { "Monthly spending limit reached",
            "You've hit your monthly spending limit. Raise it in Settings → Credits, or wait for "
            "the next billing period." },
        { "429 Too Many Requests", "Too many requests in a short window. Try again in a moment." },
        { "Unexpected TOOL_USE_ID in message 7",
            "This conversation's history has a structural inconsistency that prevents the agent "
            "from continuing here. Please start a new chat to keep going." },
        { "Budget cap hit",
            "You've hit a spending cap for this period. Raise it in Settings → Credits (or wait "
            "for the next window). If this looks wrong, the diagnostic is: Budget cap hit" },
        { "budget cap hit for test:synthetic_owner",
            "Stream failed: backend(\"budget cap hit for test:synthetic_owner\")" },
        { "   ", "Stream failed: backend(\"\")" },
        // A bare code is never shown as it came.
        { " wm_item_not_found ",
            "Stream failed: " + VorixL10n::text(VorixL10n::Key::errorUnexpected) },
        { "Context_Window_Exceeded",
            "Stream failed: " + VorixL10n::text(VorixL10n::Key::errorUnexpected) },
    };
    // The type of the error decides how its text is read: a ChatStreamError is searched for the
    // backend's codes. The VorixError below contains insufficient_credits as well and still gets
    // the general text. Inside this loop, raw is the table's text and hides the helper of that
    // name.
    for (const auto& [raw, expected] : backend)
        EXPECT_EQ(ChatStreamTexts::streamErrorText(ChatStreamError(raw)), expected)
            << raw.toStdString();
    // Any other failure says what happened in plain words, never the error's own text.
    EXPECT_EQ(ChatStreamTexts::streamErrorText(Vorix::VorixError("insufficient_credits lost")),
        "Stream failed: " + VorixL10n::text(VorixL10n::Key::errorUnexpected));
    // The text of such an error still picks the wording: a 502 in it leads to the server message
    // in place of the general one.
    EXPECT_EQ(ChatStreamTexts::streamErrorText(Vorix::VorixError("HTTP 502 bad gateway")),
        "Stream failed: " + VorixL10n::text(VorixL10n::Key::errorServer));

    // Stages are matched with their case: "LLM_REQUESTING" falls back to "Working…", whereas
    // "llm_requesting" gives "Contacting the model…" in the table of event sequences. A blank
    // stage counts as a missing one and gives no label.
    const QList<std::pair<Payload, std::optional<QString>>> progress = {
        { { { "stage", "context_resolving" } }, QString("Gathering context…") },
        { { { "stage", "tokens_counting" } }, QString("Checking message size…") },
        { { { "stage", "LLM_REQUESTING" } }, QString("Working…") },
        { { { "stage", "  " } }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const auto& [payload, expected] : progress)
        EXPECT_EQ(ChatStreamTexts::progressLabel(payload), expected);
    // A running status makes a label only together with a tool. The next check has the tool but
    // writes "Running", which does not match because the case counts here too.
    EXPECT_EQ(ChatStreamTexts::toolStatusLabel({ { "status", "running" } }), std::nullopt);
    EXPECT_EQ(ChatStreamTexts::toolStatusLabel({ { "tool", "x" }, { "status", "Running" } }),
        std::nullopt);
    // Twenty nines exceed the largest 64-bit number, about 1.8 × 10^19. Such an index has to count
    // as missing, not wrap round to some small position.
    EXPECT_EQ(StreamingReply::segmentIndex({ { "segment_index", "99999999999999999999" } }),
        std::nullopt);
}

// Joins the test framework with the controller fixture. Setting up prepares just the backend; the
// controller comes with launch() or make(), so a test can put its script, gates and stored pages
// in place before anything is read from them.
class ChatSendingTest : public ::testing::Test, public ChatControllerFixture
{
protected:
    void SetUp() override
    {
        backend->sessions = { session("A", "Alpha", "main"), session("B", "Beta") };
        backend->streamEventDelayMs = 1;
    }
    // Both switches default to the usual streamed agent reply. Calling it again after the
    // controller was reset acts as a restart, with whatever the fixture has kept on record.
    void launch(bool streaming = true, bool agent = true)
    {
        make(streaming, agent);
        run(controller->loadAtLaunch());
    }
    // The last message of the session being shown, which need not be the one a reply was sent
    // from. There must be a message. It is looked up anew on each call, so it can be polled while
    // a reply grows.
    const ChatMessageDisplay& last() { return active().messages().last(); }
    // Reads the composer's mark for the key, not the streaming service's registry. Tests wait on
    // this mark for the end of a turn and check the registry separately.
    bool streamingSet(const QString& key) { return controller->composerStore()->isStreaming(key); }
    // The messages of the backend's recorded requests, in the order they came.
    static QStringList texts(const QStringList& requests)
    {
        // A streamed request is recorded as session, message and further fields between bars, so
        // part 1 of "A|hello|0|msg_…" is "hello". A message with a bar in it would be cut short.
        QStringList result;
        for (const QString& request : requests)
            result.append(request.section(u'|', 1, 1));
        return result;
    }
    // A snapshot by value: a row kept from before a step does not follow later changes, so it has
    // to be fetched again. The session defaults to A whichever one is shown. Without rows it gives
    // a default row instead of reading past the end.
    PendingMessageStore::PendingRow pendingRow(const QString& session = "A")
    {
        const auto rows = controller->pendingStore()->snapshot(session).optimisticRows;
        return rows.isEmpty() ? PendingMessageStore::PendingRow {} : rows.last();
    }
};

TEST_F(ChatSendingTest, AStreamedReplyGrowsAndSettles)
{
    // The thinking goes to segment 0 and the answer to segment 1. The end carries the full text,
    // "Hi there", which takes the place of the "Hi" streamed so far; the check of the body below
    // rests on that.
    backend->streamScript = { streamEvent("segment.thinking.delta",
                                  { { "text_delta", "plan" }, { "segment_index", "0" } }),
        streamEvent("segment.text.delta", { { "text_delta", "Hi" }, { "segment_index", "1" } }),
        streamEvent("done", { { "message", "Hi there" } }) };
    launch();
    controller->composerStore()->setDraft("  hello \n");
    // The draft goes out trimmed, as "hello", and the composer is emptied by the time the call
    // returns. The reply is already marked as streaming then, before the request has necessarily
    // reached the backend.
    run(controller->sendDraft("  hello \n", {}));
    EXPECT_EQ(controller->composerStore()->draft(), QString());
    EXPECT_TRUE(streamingSet("A"));
    // It leaves once it is on record as going out.
    QTRY_COMPARE_WITH_TIMEOUT(backend->streamRequests.size(), 1, 60000);
    // Four fields: session, message, a "0", and the request's id. The id is the link between the
    // question shown here, its pending row and the copy the backend will store.
    const QStringList request = backend->streamRequests.last().split(u'|');
    EXPECT_EQ(request.mid(0, 3), QStringList({ "A", "hello", "0" }));
    // The prefix is followed by 36 hexadecimal digits and hyphens, the length of a UUID written
    // without braces.
    EXPECT_TRUE(QRegularExpression("^msg_[0-9a-f-]{36}$").match(request[3]).hasMatch());
    QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
    const auto& messages = active().messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].body, QString("hello"));
    // The question keeps the id it was given here and carries the request's id beside it, so a
    // stored copy with another message id can still be recognised as the same question.
    EXPECT_TRUE(messages[0].id.startsWith("stream_"));
    EXPECT_EQ(messages[0].requestID, request[3]);
    EXPECT_EQ(messages[1].body, QString("Hi there"));
    // The reasoning gathered while streaming outlives the end of the reply.
    EXPECT_EQ(messages[1].liveReasoning, QString("plan"));
    EXPECT_FALSE(messages[1].isStreaming);
    EXPECT_EQ(messages[1].modelName, QString("Auto"));
    EXPECT_NE(messages[1].id, messages[0].id);
    // The end of the reply does not settle the question's row: it still stands as sending. A
    // failed turn would have turned it to failed.
    EXPECT_EQ(pendingRow().status, PendingMessageStore::SendStatus::sending);
    EXPECT_EQ(controller->streamingService()->count(), 0);
}

TEST_F(ChatSendingTest, StreamFailuresAreShownInTheirSession)
{
    // The script is played first, then the failure, if there is one, breaks the stream off. Body
    // and role describe the last message that should be shown.
    struct Case
    {
        const char* name;
        QList<Vorix::ChatStreamEvent> script;
        std::optional<QString> failure;
        QString body;
        ChatRole role;
    };
    // What arrived before the failure decides what is shown. Without text, a system message gives
    // the reason. After "partial", the partial reply stays last with the assistant's role and no
    // notice below it, while the session's last error is set in each case. The wording "connection
    // lost" never reaches the transcript.
    const QList<Case> cases = {
        { "error before text", { streamEvent("error", { { "error", "insufficient_credits" } }) },
            {}, ChatStreamTexts::backendErrorText("insufficient_credits"), ChatRole::system },
        { "error without text", { streamEvent("error") }, {},
            "Stream failed: " + VorixL10n::text(VorixL10n::Key::errorUnexpected),
            ChatRole::system },
        { "error after text",
            { streamEvent("segment.text.delta", { { "text_delta", "partial" } }),
                streamEvent("error", { { "error", "rate_limited" } }) },
            {}, "partial", ChatRole::assistant },
        { "dropped stream", {}, QString("connection lost"),
            "Stream failed: " + VorixL10n::text(VorixL10n::Key::errorUnexpected),
            ChatRole::system },
    };
    // One controller serves the four cases and their messages pile up in the same session, so the
    // checks look at the last message and the last pending row, never at a count.
    launch();
    for (const Case& c : cases) {
        backend->streamScript = c.script;
        backend->streamFailure = c.failure;
        run(controller->send("question", {}, QString("A")));
        QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
        EXPECT_EQ(last().body, c.body) << c.name;
        EXPECT_EQ(last().role, c.role) << c.name;
        EXPECT_FALSE(last().isStreaming) << c.name;
        EXPECT_TRUE(active().lastError().has_value()) << c.name;
        EXPECT_EQ(pendingRow().status, PendingMessageStore::SendStatus::failed) << c.name;
    }
}

TEST_F(ChatSendingTest, NonStreamedSendsAndTheLocalEcho)
{
    launch(false);
    // Blank text without an attachment stops before anything is added. That is why the question of
    // the next send is at index 0 below.
    run(controller->send(" ", {}, QString("A")));
    EXPECT_TRUE(active().messages().isEmpty()) << "nothing to send";
    const ChatComposeAttachment image { QUuid::createUuid(),
        ChatComposeAttachment::Kind::pastedImage, "data:image/png;base64,AA" };
    // An attachment makes the blank text worth sending. "[image]" then stands in for the text,
    // both in the request and in the transcript.
    run(controller->send("  ", { image }, QString("A")));
    EXPECT_EQ(backend->plainRequests.last().section(u'|', 0, 1), QString("plain|[image]"))
        << "without a multimodal service the images are not sent";
    EXPECT_EQ(active().messages()[0].body, QString("[image]"));
    EXPECT_EQ(last().body, QString("plain reply"));
    EXPECT_FALSE(streamingSet("A"));

    backend->plainError = QString("HTTP 500");
    run(controller->send("again", {}, QString("A")));
    // The same wording appears in three places: the transcript puts "Send failed: " in front,
    // while the session's last error and the pending row keep it bare.
    const QString serverText = VorixL10n::text(VorixL10n::Key::errorServer);
    EXPECT_EQ(last().body, "Send failed: " + serverText);
    EXPECT_EQ(last().role, ChatRole::system);
    EXPECT_EQ(active().lastError(), serverText);
    EXPECT_EQ(pendingRow().status, PendingMessageStore::SendStatus::failed);
    EXPECT_EQ(pendingRow().lastError, serverText);

    // A second fixture, since the first one's controller was made with the agent on. With both
    // switches off nothing is requested, and the answer is put together here from the text: "ping"
    // gives "Echo placeholder: ping".
    ChatControllerFixture echoOnly;
    echoOnly.make(false, false);
    run(echoOnly.controller->send("ping", {}, std::nullopt));
    EXPECT_EQ(echoOnly.bodies(), QStringList({ "ping", "Echo placeholder: ping" }));
}

// Stop drops the queue, nothing of it is sent, and its text is the user's again: in the empty
// composer, or after what is being typed there, the follow-ups joined with blank lines.
TEST_F(ChatSendingTest, StoppingKeepsTheTextAndGivesTheQueueBack)
{
    backend->streamScript = { streamEvent("segment.text.delta", { { "text_delta", "so far" } }) };
    // Holds the stream open after its one delta. It is never opened in this test, so the reply can
    // end through the stop alone.
    backend->streamGate = std::make_shared<ChatFake::Gate>();
    launch();
    // Two rounds on the same controller, first with an empty composer and then with a text in it.
    // Messages from the first round remain, so the second counts from where it started.
    for (const QString& typed : { QString(), QString("half a thought") }) {
        SCOPED_TRACE(typed.toStdString());
        // Cleared so that the count at the end is this round's: exactly one request, the first
        // question's.
        backend->streamRequests.clear();
        const qsizetype shown = active().messages().size();
        run(controller->send("first", {}, QString("A")));
        // The reply must be under way before the next two sends, for that is what makes them wait
        // in the queue. It also gives the stop some text to keep.
        QTRY_COMPARE_WITH_TIMEOUT(last().body, QString("so far"), 60000);
        run(controller->send("queued", {}, QString("A")));
        run(controller->send("and more", {}, QString("A")));
        // The queue is held twice, in the composer for display and in the pending store on record.
        // The two have to agree, and the stop has to empty the recorded one as well.
        EXPECT_EQ(controller->composerStore()->followUpQueue(QString("A")).size(), 2);
        EXPECT_EQ(controller->pendingStore()->snapshot("A").queue.size(), 2);
        controller->composerStore()->setDraft(typed);
        // Created after the queue was filled, so it counts what the stop does. Two follow-ups are
        // dropped, yet readers are told once.
        QSignalSpy queueChanges(
            controller->composerStore(), &ComposerStore::queuedFollowUpsChanged);
        run(controller->stopStreaming("A"));
        EXPECT_EQ(queueChanges.count(), 1);
        // In the second round the composer ends up with "half a thought", a blank line, "queued",
        // a blank line and "and more": what was being typed stays in front, and the follow-ups
        // keep their order.
        const QString given = "queued\n\nand more";
        EXPECT_EQ(
            controller->composerStore()->draft(), typed.isEmpty() ? given : typed + "\n\n" + given);
        QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
        // A follow-up that is wrongly sent would come a little later, and its absence cannot be
        // waited for as an event, so the test allows it some time before it counts.
        QTest::qWait(30);
        EXPECT_EQ(last().body, QString("so far"));
        EXPECT_FALSE(last().isStreaming);
        // The round adds two messages, the question and its partial reply; a follow-up that went
        // out would add more.
        EXPECT_EQ(active().messages().size(), shown + 2) << "no follow-up was sent";
        EXPECT_TRUE(controller->pendingStore()->snapshot("A").queue.isEmpty());
        // Stopping is no failure, so the row keeps its status.
        EXPECT_EQ(pendingRow().status, PendingMessageStore::SendStatus::sending);
        EXPECT_EQ(backend->streamRequests.size(), 1);
        // The text is in the session's draft on record too, for a restart.
        controller->composerStore()->saveWaitingDraftNow();
        EXPECT_EQ(
            controller->pendingStore()->snapshot("A").draft, controller->composerStore()->draft());
    }
}

// The backend stamps a question when it stores it, a moment after the reply to it began here:
// a reply that ended here before the backend stored one of its own (stopped, or failed after or
// before its first words) stays under its question, in the transcript and in the rows built from
// it, when the session is left and opened again, and when the list is reloaded.
TEST(ChatSendingOrder, AReplyEndedHereStaysUnderItsQuestion)
{
    struct Case
    {
        const char* name;
        QList<Vorix::ChatStreamEvent> script;
        bool stop;
        QString reply;
    };
    const Case cases[] = {
        { "stopped", { streamEvent("segment.text.delta", { { "text_delta", "so far" } }) }, true,
            "so far" },
        { "failed after text",
            { streamEvent("segment.text.delta", { { "text_delta", "so far" } }),
                streamEvent("error", { { "error", "rate_limited" } }) },
            false, "so far" },
        { "failed before text", { streamEvent("error", { { "error", "insufficient_credits" } }) },
            false, ChatStreamTexts::backendErrorText("insufficient_credits") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture of its own for each case, so no transcript or pending row carries over.
        // Sessions, script and gate are set before make(), as in the fixture class above.
        ChatControllerFixture fixture;
        ChatFake::Backend& backend = *fixture.backend;
        backend.sessions = { session("A", "Alpha", "main"), session("B", "Beta") };
        backend.streamScript = c.script;
        backend.streamEventDelayMs = 1;
        backend.streamGate = std::make_shared<ChatFake::Gate>();
        ChatController& controller = fixture.make();
        fixture.run(controller.loadAtLaunch());
        fixture.run(controller.send("question", {}, QString("A")));
        if (c.stop) {
            // Asks with value(), which gives an empty string while there is no second message yet,
            // so polling can start before the reply appears.
            QTRY_COMPARE_WITH_TIMEOUT(fixture.bodies().value(1), c.reply, 60000);
            fixture.run(controller.stopStreaming("A"));
        } else {
            backend.streamGate->open();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!controller.composerStore()->isStreaming(QString("A")), 60000);
        const QStringList expected = { "question", c.reply };
        // In the transcript, and in the rows the chat pane is built from.
        const auto shown = [&] {
            // Returns one list if the transcript and the sorted rows agree, otherwise both with
            // "/" between them. A transcript of question and reply with rows the other way round
            // gives five entries, which can never equal the expected two, and the failure prints
            // both orders.
            QStringList rows;
            for (const ChatMessageDisplay& m :
                ChatTranscriptBuilder::sorted(fixture.active().messages()))
                rows.append(m.body);
            return fixture.bodies() == rows ? rows : fixture.bodies() + QStringList { "/" } + rows;
        };
        ASSERT_EQ(shown(), expected);
        const QString requestID
            = controller.pendingStore()->snapshot("A").optimisticRows.value(0).requestID;
        // The backend's time for the question is put 40 ms after the local reply began. Sorting by
        // time alone would now place the question below its own reply, which is the situation
        // under test.
        const QDateTime storedAt = fixture.active().messages().last().createdAt.addMSecs(40);
        backend.pages["A"] = { raw("q1", "user", "question", storedAt, requestID) };

        // Leaving and coming back makes the session take in the page stored above. The id "q1" at
        // the front then proves that the stored question took the local one's place and was not
        // added beside it.
        fixture.run(controller.selectSession("B"));
        fixture.run(controller.selectSession("A"));
        EXPECT_EQ(shown(), expected) << "after a switch";
        EXPECT_EQ(fixture.active().messages().value(0).id, QString("q1"));
        fixture.run(controller.reloadSessionList(false));
        EXPECT_EQ(shown(), expected) << "after a reload";
        fixture.run(controller.reloadSessionList(true));
        EXPECT_EQ(shown(), expected) << "after a refresh";
    }
}

// This machine's clock is an hour and three minutes behind the backend's. Once the backend's
// copy of the question is in, the question has the backend's time and sits right above its
// reply, under what the backend stamped before it; so it does before that copy comes.
TEST_F(ChatSendingTest, TheBackendsTimePlacesTheQuestionWhateverThisClockSays)
{
    // 63 minutes are 3780 seconds. Taking off 123 ms leaves a time that is not a whole number of
    // seconds away, so the exact comparison further down also notices lost milliseconds. The two
    // earlier messages still lie about an hour ahead of this clock, so a question placed by local
    // time would end up above them.
    const QDateTime backendNow = QDateTime::currentDateTimeUtc().addSecs(63 * 60).addMSecs(-123);
    backend->pages["A"] = { raw("e1", "user", "earlier", backendNow.addSecs(-120)),
        raw("e2", "assistant", "earlier answer", backendNow.addSecs(-60)) };
    // The end alone brings the answer, without a delta before it.
    backend->streamScript = { streamEvent("done", { { "message", "the answer" } }) };
    launch();
    const auto shown = [&] {
        QStringList rows;
        for (const ChatMessageDisplay& m : ChatTranscriptBuilder::sorted(active().messages()))
            rows.append(m.body);
        return rows;
    };
    const QStringList expected = { "earlier", "earlier answer", "question", "the answer" };
    run(controller->send("question", {}, QString("A")));
    QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
    EXPECT_EQ(shown(), expected) << "before the backend's copy";

    // Read before the backend's copies are pushed. It goes into the stored question and ties it to
    // the one shown here, although their message ids differ.
    const QString requestID = pendingRow().requestID;
    backend->channel->push(
        ChatFake::appended("A", raw("q1", "user", "question", backendNow, requestID)));
    backend->channel->push(
        ChatFake::appended("A", raw("r1", "assistant", "the answer", backendNow.addSecs(4))));
    // Index 3 lies behind two earlier messages and the question. If the locally streamed reply had
    // stayed in front of the stored one, the index would be 4.
    QTRY_COMPARE_WITH_TIMEOUT(active().indexOfMessage("r1"), 3, 60000);
    const qsizetype question = active().indexOfMessage("q1");
    ASSERT_GE(question, 0);
    EXPECT_EQ(active().messages()[question].createdAt, backendNow);
    EXPECT_EQ(shown(), expected) << "with the backend's copies";
    // The refresh reads the page, so the page must hold what the channel already announced;
    // otherwise the two sources would disagree about the session.
    backend->pages["A"].append({ raw("q1", "user", "question", backendNow, requestID),
        raw("r1", "assistant", "the answer", backendNow.addSecs(4)) });
    run(controller->reloadSessionList(true));
    EXPECT_EQ(shown(), expected) << "after a refresh";
}

TEST_F(ChatSendingTest, FollowUpsGoOutOnePerFinishedReply)
{
    backend->streamScript = { streamEvent("segment.text.delta", { { "text_delta", "answer" } }) };
    // Keeps the first reply from ending, so the next two sends find it streaming and are queued.
    backend->streamGate = std::make_shared<ChatFake::Gate>();
    launch();
    run(controller->send("one", {}, QString("A")));
    run(controller->send("two", {}, QString("A")));
    run(controller->send("three", {}, QString("A")));
    // Position 5 does not exist in a queue of two. The call must leave the queue as it is, which
    // the size below confirms.
    controller->removeQueuedFollowUp("A", 5);
    EXPECT_EQ(controller->composerStore()->followUpQueue(QString("A")).size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(backend->streamRequests.size(), 1, 60000);
    // The user goes on typing while the queue drains.
    controller->composerStore()->setDraft(QStringLiteral("still typing"));
    // Opened once, it lets the three replies pass one after another, each built from the same
    // script.
    backend->streamGate->open();
    QTRY_COMPARE_WITH_TIMEOUT(backend->streamRequests.size(), 3, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
    EXPECT_EQ(texts(backend->streamRequests), QStringList({ "one", "two", "three" }));
    // The alternation is the proof of the order: had a follow-up gone out before the reply ahead
    // of it was finished, two questions would stand next to each other.
    EXPECT_EQ(bodies(), QStringList({ "one", "answer", "two", "answer", "three", "answer" }));
    EXPECT_TRUE(controller->pendingStore()->snapshot("A").queue.isEmpty());
    EXPECT_EQ(controller->composerStore()->draft(), QStringLiteral("still typing"))
        << "a follow-up going out leaves what is being typed alone";
}

// A reply that is not streamed ends its turn as a streamed one does: what was queued while it
// was awaited goes out after it, in order, instead of waiting for a streamed reply that may
// never come.
TEST_F(ChatSendingTest, FollowUpsQueuedBehindANonStreamedReplyGoOutAfterIt)
{
    // Holds back the answer to the first question, which is how the next two come to be sent while
    // it is awaited.
    backend->plainGate = std::make_shared<ChatFake::Gate>();
    launch(false);
    // A send without streaming lasts until its reply is there. Waiting for it here would never
    // end, as the gate is opened further down, so it is started and left to run.
    Vorix::startDetached(
        controller.get(), [this] { return controller->send("one", {}, QString("A")); });
    run(controller->send("two", {}, QString("A")));
    run(controller->send("three", {}, QString("A")));
    EXPECT_EQ(controller->composerStore()->followUpQueue(QString("A")).size(), 2);
    backend->plainGate->open();
    QTRY_COMPARE_WITH_TIMEOUT(backend->plainRequests.size(), 3, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
    EXPECT_EQ(texts(backend->plainRequests), QStringList({ "one", "two", "three" }));
    EXPECT_TRUE(controller->pendingStore()->snapshot("A").queue.isEmpty());
}

TEST_F(ChatSendingTest, ASecondSendWithoutSessionTakesOverTheKey)
{
    backend->streamScript = { streamEvent("segment.text.delta", { { "text_delta", "x" } }) };
    backend->streamGate = std::make_shared<ChatFake::Gate>();
    // No launch, so no session is loaded or chosen, and both sends share the one key that stands
    // for having none.
    make();
    run(controller->send("first", {}, std::nullopt));
    // Under this key a second send is not queued behind the first: it cancels the first reply and
    // starts its own.
    run(controller->send("second", {}, std::nullopt));
    // Gives the cancelled reply time to run its own ending. That ending must not clear the mark or
    // the registry entry, which by now belong to the second reply.
    QTest::qWait(50);
    EXPECT_TRUE(streamingSet(ChatController::noSessionKey))
        << "the first reply's end leaves the second one streaming";
    EXPECT_EQ(controller->streamingService()->count(), 1);
    const auto& messages = active().messages();
    // Two questions with a reply each: the cancelled one at index 1, finished, and the running one
    // at index 3.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_FALSE(messages[1].isStreaming) << "the cancelled reply is finished";
    EXPECT_TRUE(messages[3].isStreaming);
    backend->streamGate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!streamingSet(ChatController::noSessionKey), 60000);
    EXPECT_EQ(controller->streamingService()->count(), 0);
}

TEST_F(ChatSendingTest, AReplyStaysWithTheSessionItWasSentFrom)
{
    backend->streamScript = { streamEvent("segment.text.delta", { { "text_delta", "for A" } }) };
    backend->streamGate = std::make_shared<ChatFake::Gate>();
    launch();
    run(controller->send("to A", {}, QString("A")));
    run(controller->selectSession("B"));
    // The request has to have left before the script is emptied below. The reply still ends as
    // "for A", so this stream no longer depends on the backend's current script.
    QTRY_COMPARE_WITH_TIMEOUT(backend->streamRequests.size(), 1, 60000);
    backend->streamScript = {};
    backend->streamGate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
    // Asked from the registry by its key, since the active store is now that of B.
    TranscriptStore* a = controller->registry()->store("A");
    ASSERT_EQ(a->messages().size(), 2);
    EXPECT_EQ(a->messages()[1].body, QString("for A"));
    EXPECT_FALSE(a->messages()[1].isStreaming) << "finished although another session is shown";
    EXPECT_TRUE(active().messages().isEmpty());
}

TEST_F(ChatSendingTest, AFailureWhileAnotherSessionIsShownIsThereOnReturnAndAfterARestart)
{
    backend->streamScript = { streamEvent("error", { { "error", "insufficient_credits" } }) };
    backend->streamGate = std::make_shared<ChatFake::Gate>();
    launch();
    run(controller->send("to A", {}, QString("A")));
    // Read from A's pending row before the switch; it later identifies both the question and the
    // notice about it.
    const QString requestID = pendingRow().requestID;
    run(controller->selectSession("B"));
    backend->streamGate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
    EXPECT_EQ(pendingRow().status, PendingMessageStore::SendStatus::failed);

    // Checks for exactly two messages, so a notice added again on each return would be found. An
    // ASSERT inside the lambda leaves just the lambda, and the test itself goes on.
    const auto expectFailureShown = [&](const QString& notice, const char* when) {
        const QList<ChatMessageDisplay>& messages = active().messages();
        ASSERT_EQ(messages.size(), 2) << when;
        EXPECT_EQ(messages[0].body, QString("to A")) << when;
        EXPECT_EQ(messages[0].requestID, requestID) << when;
        EXPECT_EQ(messages[1].role, ChatRole::system) << when;
        EXPECT_EQ(messages[1].body, notice) << when;
        EXPECT_EQ(messages[1].requestID, requestID) << when << ": the notice names its message";
    };
    run(controller->selectSession("A"));
    expectFailureShown(ChatStreamTexts::backendErrorText("insufficient_credits"), "on return");
    run(controller->selectSession("B"));
    run(controller->selectSession("A"));
    expectFailureShown(ChatStreamTexts::backendErrorText("insufficient_credits"), "twice");

    // The stored message without a reply after it: the failure still stands.
    backend->pages["A"] = { raw("m1", "user", "to A", at(1), requestID) };
    run(controller->selectSession("B"));
    run(controller->selectSession("A"));
    // Still two messages: the stored question has replaced the local one, and the notice stays
    // below it. The ASSERT guards the index reads that follow.
    ASSERT_EQ(active().messages().size(), 2);
    EXPECT_EQ(active().messages()[0].id, QString("m1"));
    EXPECT_EQ(active().messages()[1].role, ChatRole::system);
    // ... until a reply follows it.
    backend->pages["A"].append(raw("m2", "assistant", "done after all", at(2)));
    run(controller->selectSession("B"));
    run(controller->selectSession("A"));
    EXPECT_EQ(bodies(), QStringList({ "to A", "done after all" }));

    // A restart shows a restored failed row with the reason it failed.
    backend->pages["A"] = {};
    run(controller->send("again", {}, QString("A")));
    QTRY_VERIFY_WITH_TIMEOUT(!streamingSet("A"), 60000);
    // A copy by value, because the controller it comes from is destroyed a few lines on, while its
    // reason and request id are still needed for comparison.
    const PendingMessageStore::PendingRow failed = pendingRow();
    ASSERT_EQ(failed.status, PendingMessageStore::SendStatus::failed);
    ASSERT_TRUE(failed.lastError.has_value());
    // The old controller is gone before a new one is made, so what is shown afterwards can come
    // only from what was kept outside it.
    controller.reset();
    launch();
    ASSERT_EQ(selected(), QString("A"));
    const QList<ChatMessageDisplay>& restored = active().messages();
    ASSERT_EQ(restored.size(), 2);
    EXPECT_EQ(restored[0].body, QString("again"));
    EXPECT_EQ(restored[1].role, ChatRole::system);
    // A notice built from the record has the form "Send failed: " and the recorded reason, unlike
    // the one shown live for the same backend error, which is the credits text by itself.
    EXPECT_EQ(restored[1].body, "Send failed: " + *failed.lastError);
    EXPECT_EQ(restored[1].requestID, failed.requestID);
}

TEST(ChatStreamingService, ARegistryEntryIsRemovedOnlyByItsOwnTask)
{
    ChatStreamingService service;
    auto gate = std::make_shared<ChatFake::Gate>();
    int ended = 0;
    // The lambda is a coroutine: its captures are read through the lambda object and refer to
    // locals, so both have to outlive a task that is still running. The task waits at the gate
    // until it is opened or its token is cancelled.
    const auto operation = [&](Vorix::CancelToken cancel) -> QCoro::Task<void> {
        co_await ChatFake::pass(gate, cancel);
        ++ended;
    };
    const auto first = service.start("k", operation);
    // Starting under a key in use cancels the task there and puts the new one in its place, so the
    // count stays at one.
    const auto second = service.start("k", operation);
    EXPECT_EQ(service.count(), 1);
    // Lets the cancelled first task come to its end. If it removed the entry by key without
    // comparing ids, the second task's entry would vanish here while that task still runs.
    QTest::qWait(20);
    EXPECT_TRUE(first.cancel.isCancelled());
    EXPECT_EQ(service.task("k")->id, second.id) << "the cancelled first task left the newer entry";
    // Cancelling a key nobody uses does nothing; the second task is still there to be ended by the
    // gate.
    service.cancel("none");
    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(service.count(), 0, 60000);
    service.start("a", operation);
    service.start("b", operation);
    // The registry is empty as soon as the call returns. Nothing is waited for, so the entries are
    // taken out at once and not when their tasks get round to ending.
    service.cancelAll();
    EXPECT_EQ(service.count(), 0);
    EXPECT_TRUE(service.activeKeys().isEmpty());
}

} // namespace
