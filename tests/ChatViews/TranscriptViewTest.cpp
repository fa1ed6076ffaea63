// The transcript list as a real widget on the offscreen platform: what each row kind shows, the
// copy action, and the scroll rules over a long session.
#include "TranscriptFixtures.h"

#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Chat/TranscriptRows.h"
#include "VorixUI/Chat/JumpToLatestButton.h"
#include "VorixUI/Chat/TranscriptAccessible.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/EmojiGlyphCache.h"
#include "VorixUI/Controls/EmojiMeasuring.h"

#include "support/EmojiTable.h"
#include "support/EventLoopTurns.h"
#include "support/LongReply.h"
#include "support/PaintedRegion.h"
#include "support/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <unicode/uchar.h>

using namespace ChatViewsTest;

namespace {

QDateTime transcriptNow() { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); }

TranscriptRowContext transcriptContext(QList<ChatComposeAttachment> images = {})
{
    TranscriptRowContext value;
    value.modelDisplayNames = { { QStringLiteral("model-a"), QStringLiteral("Model A") } };
    value.composeAttachments = [images](const QString& id) {
        return id == QLatin1String("u2") ? images : QList<ChatComposeAttachment> {};
    };
    value.now = transcriptNow;
    return value;
}

QList<ChatMessageDisplay> longSession(int count)
{
    QList<ChatMessageDisplay> messages;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "m" + QByteArray::number(i);
        const bool user = i % 2 == 0;
        messages.append(M(id.constData(), user ? ChatRole::user : ChatRole::system, i)
                            .body(QStringLiteral("Message %1 ").arg(i).repeated(1 + i % 7)));
    }
    return messages;
}

void settle() { QTest::qWait(30); }

} // namespace

TEST(TranscriptView, EveryRowKindIsShownWithItsTexts)
{
    TranscriptView view;
    view.resize(760, 1500);
    view.setRowContext(transcriptContext(
        { attachment(ChatComposeAttachment::Kind::pastedImage, jpegDataURL(400, 160)) }));
    view.setEntries(ChatTranscriptBuilder::entries(everyRowKind()));
    view.show();
    settle();
    VorixTest::saveScreenshot(&view, QStringLiteral("chat-transcript-every-row-kind"));

    QStringList names;
    for (int row = 0; row < view.rowCount(); ++row)
        names.append(view.rowID(row) + QStringLiteral(" = ") + view.rowAccessibleName(row));
    const QString all = names.join(u'\n');
    // The kinds that MessageRow draws, with their accessibility labels.
    EXPECT_TRUE(all.contains(QStringLiteral("Why does the service restart at night?")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("System, Session resumed after an update.")))
        << all.toStdString();
    EXPECT_TRUE(
        all.contains(QStringLiteral("Agent, model-a, A note whose memory item could not be read.")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Backups run at 02:00 on the NAS.")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("2 hidden messages"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Rotate the backup logs"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Nightly restart"))) << all.toStdString();
}

namespace {

struct LongTranscript : ::testing::Test
{
    void SetUp() override
    {
        messages = longSession(400);
        // Inside a window with room around it, as the list sits in the app. Qt draws thin
        // antialiased lines on a fast path that cuts them where the paint device ends: a rounded
        // frame painted whole and then blitted to the window's edge, and the same frame painted
        // there cut, differ by a shade in a corner pixel, which no reader sees.
        constexpr int room = 24;
        view.setParent(&window);
        view.move(room, room);
        view.resize(700, 600);
        window.resize(700 + 2 * room, 600 + 2 * room);
        view.setRowContext(transcriptContext());
        view.setEntries(ChatTranscriptBuilder::entries(messages));
        window.show();
        settle();
    }
    void append(const QString& body)
    {
        const QByteArray id = "n" + QByteArray::number(messages.size());
        messages.append(M(id.constData(), ChatRole::user, 10000 + messages.size()).body(body));
        view.setEntries(ChatTranscriptBuilder::entries(messages));
    }
    void scrollBy(int pixels)
    {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(bar->value() + pixels);
        settle();
    }
    qint64 end() const { return view.contentHeight() - view.viewport()->height(); }

    QList<ChatMessageDisplay> messages;
    // Before the list: members go in reverse order, so the list leaves the window first.
    QWidget window;
    TranscriptView view;
};

} // namespace

TEST_F(LongTranscript, OpensAtTheEndAndFollowsNewMessagesOnlyNearTheBottom)
{
    EXPECT_TRUE(view.isAtBottom());
    EXPECT_EQ(view.position(), end());
    EXPECT_FALSE(view.jumpButton()->isVisible());

    // Within 40 pixels of the end still counts as the bottom: a new message is followed.
    scrollBy(-30);
    EXPECT_TRUE(view.isAtBottom());
    append(QStringLiteral("new while near the bottom"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.position() == end(); }, 60000))
        << view.position() << " " << end();

    // Scrolled up: nothing moves, and the jump button appears.
    scrollBy(-2000);
    EXPECT_FALSE(view.isAtBottom());
    EXPECT_TRUE(view.jumpButton()->isVisible());
    QTest::mouseMove(view.viewport(), QPoint(600, 300));
    settle();
    VorixTest::saveScreenshot(&view, QStringLiteral("chat-transcript-scrolled-up"));
    const qint64 before = view.position();
    append(QStringLiteral("new while reading older messages"));
    QTest::qWait(350);
    EXPECT_EQ(view.position(), before);
    EXPECT_FALSE(view.isAtBottom());

    // The jump button brings the reader back, and the button leaves.
    QTest::mouseClick(
        view.jumpButton(), Qt::LeftButton, {}, view.jumpButton()->circleRect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.position() == end(); }, 60000))
        << view.position() << " " << end();
    EXPECT_TRUE(view.isAtBottom());
    EXPECT_FALSE(view.jumpButton()->isVisible());
}

TEST_F(LongTranscript, OlderMessagesPutInFrontKeepWhatTheReaderSees)
{
    scrollBy(-3000);
    // Whatever row is at the top of the viewport keeps its place to the pixel.
    QString anchor;
    for (int i = 0; i < view.rowCount(); ++i) {
        if (view.rowRect(view.rowID(i)).bottom() > 0) {
            anchor = view.rowID(i);
            break;
        }
    }
    const int topBefore = view.rowRect(anchor).top();
    const int indexBefore = view.rowIndex(anchor);
    QList<ChatMessageDisplay> older = longSession(0);
    for (int i = 0; i < 60; ++i) {
        const QByteArray id = "old" + QByteArray::number(i);
        older.append(
            M(id.constData(), ChatRole::user, -1000 + i)
                .body(QStringLiteral("An older message, rather long. ").repeated(i % 9 + 1)));
    }
    messages = older + messages;
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    settle();
    EXPECT_EQ(view.rowIndex(anchor), indexBefore + 60);
    EXPECT_EQ(view.rowRect(anchor).top(), topBefore);
    EXPECT_FALSE(view.isAtBottom());
}

TEST_F(LongTranscript, AWidthChangeKeepsTheReaderAsFarThroughTheRowTheyAreReading)
{
    messages[200].body
        = QStringLiteral("A long paragraph that wraps over many lines at any width. ").repeated(60);
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    settle();
    QString reading;
    for (int row = 0; row < view.rowCount() && reading.isEmpty(); ++row) {
        if (view.rowAccessibleName(row).contains(QStringLiteral("A long paragraph")))
            reading = view.rowID(row);
    }
    ASSERT_FALSE(reading.isEmpty());
    const auto through = [&] {
        const QRect rect = view.rowRect(reading);
        return double(-rect.top()) / rect.height();
    };
    // Most of the way through the long row, at the top of the viewport.
    scrollBy(view.rowRect(reading).top());
    scrollBy(view.rowRect(reading).top() + int(view.rowRect(reading).height() * 0.85));
    ASSERT_NEAR(through(), 0.85, 0.02);
    for (const int width : { 1400, 420, 900, 700 }) {
        view.resize(width, 600);
        settle();
        EXPECT_LE(view.rowRect(reading).top(), 0) << width;
        EXPECT_GT(view.rowRect(reading).bottom(), 0) << width << ": still the row at the top";
        EXPECT_NEAR(through(), 0.85, 0.05) << width;
    }
}

TEST_F(LongTranscript, LoadOlderFiresOncePerAppearanceOfTheTrigger)
{
    int requests = 0;
    QObject::connect(&view, &TranscriptView::loadOlderRequested, [&] { ++requests; });
    view.setLoadOlder(true, false);
    EXPECT_EQ(requests, 0) << "the trigger is far above the viewport";

    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    settle();
    EXPECT_EQ(requests, 1);
    scrollBy(5);
    scrollBy(-5);
    EXPECT_EQ(requests, 1) << "still in view: no second request";

    scrollBy(2000);
    bar->setValue(0);
    settle();
    EXPECT_EQ(requests, 2) << "a new appearance asks again";

    // Loading: the row stays, the spinner turns, and no request goes out while nothing is left.
    view.setLoadOlder(false, true);
    scrollBy(2000);
    bar->setValue(0);
    settle();
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(view.loadOlderRowShown());
    view.setLoadOlder(false, false);
    EXPECT_FALSE(view.loadOlderRowShown());

    // The row came into view while nothing could be asked for (the transcript was loading, or
    // an older page was on its way): once asking is possible, it asks, still in view.
    view.setLoadOlder(true, false, true);
    bar->setValue(0);
    settle();
    EXPECT_EQ(requests, 2) << "not while the transcript loads";
    view.setLoadOlder(true, false, false);
    settle();
    EXPECT_EQ(requests, 3);
    view.setLoadOlder(true, true, false);
    settle();
    view.setLoadOlder(true, false, false);
    settle();
    EXPECT_EQ(requests, 4) << "the page came and the row is still in view";
}

TEST_F(LongTranscript, AStreamingRowStaysPinnedAndOnlyRowsNearTheViewportAreLaidOut)
{
    QString text;
    messages.append(M("live", ChatRole::system, 20000).streaming(StreamingPhase::streaming));
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    // The new row is followed to the end (an animation, however long a loaded machine takes).
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.position() == end(); }, 60000));
    for (int delta = 0; delta < 60; ++delta) {
        text += QStringLiteral("word%1 ").arg(delta);
        messages.last().body = text;
        view.setEntries(ChatTranscriptBuilder::entries(messages));
        EXPECT_EQ(view.position(), end()) << delta;
    }
    // Scroll the whole session: layouts stay bounded however many rows were seen.
    QScrollBar* bar = view.verticalScrollBar();
    for (int value = bar->maximum(); value > 0; value -= 300) {
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    EXPECT_LE(view.layoutCount(), 400);
    EXPECT_GT(view.rowCount(), 400);
}

TEST_F(LongTranscript, RowsLeftFarBehindGiveUpTheirLayoutsAndComeBackTheSame)
{
    const QImage atEnd = view.viewport()->grab().toImage();
    const QString last = view.rowID(view.rowCount() - 1);
    ASSERT_NE(view.rowLayout(last), nullptr);

    // Read up to the top a screen at a time, as a user going back through the session.
    QScrollBar* bar = view.verticalScrollBar();
    while (bar->value() > 0) {
        bar->setValue(bar->value() - bar->pageStep());
        QCoreApplication::processEvents();
    }
    // Once idle, only rows within a few screens of the viewport keep their laid-out text.
    const int height = view.viewport()->height();
    int near = 0;
    for (int row = 0; row < view.rowCount(); ++row) {
        const QRect rect = view.rowRect(view.rowID(row));
        near += rect.bottom() >= -2 * height && rect.top() <= 3 * height ? 1 : 0;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.layoutCount() <= near; }, 60000))
        << view.layoutCount() << " layouts held, " << near << " rows near the viewport";
    EXPECT_EQ(view.rowLayout(last), nullptr);
    EXPECT_NE(view.rowLayout(view.rowID(0)), nullptr);

    // Back at the end, the rows are laid out again and look as they did.
    bar->setValue(bar->maximum());
    settle();
    EXPECT_NE(view.rowLayout(last), nullptr);
    EXPECT_EQ(view.position(), end());
    EXPECT_TRUE(view.viewport()->grab().toImage() == atEnd);
}

TEST(TranscriptView, CopyPutsTheStrippedBodyOnTheClipboardWithFeedback)
{
    TranscriptView view;
    view.resize(700, 400);
    view.setRowContext(transcriptContext());
    view.setEntries(ChatTranscriptBuilder::entries({
        M("u1", ChatRole::user, 1)
            .body(QStringLiteral("keep <!-- hidden\nnote --> this <!-- open")),
    }));
    view.show();
    settle();
    const QString id = view.rowID(0);
    // Read with its author and time, then the stripped body.
    EXPECT_TRUE(view.rowAccessibleName(0).endsWith(QStringLiteral(", keep  this <!-- open")))
        << view.rowAccessibleName(0).toStdString();

    // Hovering shows the copy button; clicking it copies.
    const QRect row = view.rowRect(id);
    QTest::mouseMove(view.viewport(), row.center());
    settle();
    EXPECT_EQ(view.hoveredRowID(), id);
    view.copyRow(id);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep  this <!-- open"));
    EXPECT_TRUE(view.copyFeedbackShown(id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.copyFeedbackShown(id); }, 60000))
        << "the copy feedback stayed";
}

namespace {

// What the window shows (the offscreen backing store, after partial repaints and blits) against
// a full paint of the same state: they must be the same picture.
void expectShownAsPainted(QWidget* window, const char* step)
{
    QCoreApplication::processEvents();
    // A timer that fired meanwhile (the follow animation's step) may have blitted the list and
    // left the strip it uncovered to the paint it posted: the frame is finished first.
    QCoreApplication::sendPostedEvents();
    const QImage shown = window->screen()
                             ->grabWindow(window->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), painted.size()) << step;
    int differing = 0;
    QRect where;
    const size_t line = size_t(shown.width()) * sizeof(QRgb);
    for (int y = 0; y < shown.height(); ++y) {
        if (std::memcmp(shown.constScanLine(y), painted.constScanLine(y), line) == 0)
            continue;
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != painted.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (differing) {
        shown.save(QStringLiteral(VORIX_BUILD_DIR "/screenshots/repaint-shown-%1.png").arg(step));
        painted.save(
            QStringLiteral(VORIX_BUILD_DIR "/screenshots/repaint-painted-%1.png").arg(step));
    }
    EXPECT_EQ(differing, 0) << step << ": differing within " << where.x() << "," << where.y() << " "
                            << where.width() << "x" << where.height();
}

} // namespace

// A streamed reply repaints only from the block a delta changed: after every delta of a reply
// whose markdown opens and closes links, emphasis, formulas, lists, tables and code fences,
// the window shows what a full paint of the same rows shows.
TEST_F(LongTranscript, EveryStreamedDeltaShowsWhatAFullPaintShows)
{
    const QString text = VorixTest::longMarkdownReply(7000);
    ChatMessageDisplay reply = M("live", ChatRole::assistant, 20000).turn("TL").model("model-a");
    reply.isStreaming = true;
    // Without the live row: its pulse moves on its own clock, between a paint and the next.
    reply.streamingPhase = StreamingPhase::idle;
    reply.segments = QList<AssistantSegment> { TextSegment {} };
    messages.append(reply);
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    QTest::qWait(300);
    constexpr int chunk = 47;
    for (qsizetype from = 0; from < text.size(); from += chunk) {
        const QString delta = text.mid(from, chunk);
        ChatMessageDisplay& live = messages.last();
        live.body += delta;
        std::get<TextSegment>(live.segments->last().value).text += delta;
        view.setEntries(ChatTranscriptBuilder::entries(messages));
        const std::string step = "delta at " + std::to_string(from);
        expectShownAsPainted(&window, step.c_str());
        if (HasFailure())
            return;
        // Half way, the reader scrolls up a little: the growing row's end is below the
        // viewport and the rows it pushes down stay where they are.
        if (from / chunk == text.size() / chunk / 2) {
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() - 120);
            QCoreApplication::processEvents();
        }
    }
}

// One paint of several separate pieces (the strip a reply grew in beside the place the jump
// button left) draws each pixel once: the translucent tint of a code block's header, crossed
// by both pieces, is not laid twice over the piece painted first.
TEST_F(LongTranscript, APaintInSeparatePiecesShowsWhatAFullPaintShows)
{
    const QString text = QStringLiteral("A block:\n\n```python\nprint(1)\n```\n\nAfter it.");
    ChatMessageDisplay reply = M("code", ChatRole::assistant, 20000).turn("TC").model("model-a");
    reply.body = text;
    TextSegment segment;
    segment.text = text;
    reply.segments = QList<AssistantSegment> { segment };
    messages.append(reply);
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    // The new row is followed to the end.
    ASSERT_TRUE(VorixTest::runAnimationFrames(400));
    ASSERT_TRUE(VorixTest::runPostedWork());
    ASSERT_EQ(view.position(), end());
    expectShownAsPainted(&window, "code block");

    QWidget* viewport = view.viewport();
    const int half = viewport->width() / 2;
    viewport->update(QRect(0, 0, half - 1, viewport->height()));
    viewport->update(QRect(half + 1, 0, viewport->width() - half - 1, viewport->height()));
    expectShownAsPainted(&window, "two pieces");
}

TEST_F(LongTranscript, PartialRepaintsShowWhatAFullPaintShows)
{
    ChatMessageDisplay reply = M("live", ChatRole::assistant, 20000).turn("TL").model("model-a");
    reply.isStreaming = true;
    reply.streamingPhase = StreamingPhase::streaming;
    reply.segments = QList<AssistantSegment> { TextSegment {} };
    messages.append(reply);
    auto stream = [&](int deltas) {
        for (int i = 0; i < deltas; ++i) {
            ChatMessageDisplay& live = messages.last();
            const QString delta
                = i % 12 == 11 ? QStringLiteral("done.\n\n") : QStringLiteral("growing ");
            live.body += delta;
            std::get<TextSegment>(live.segments->last().value).text += delta;
            view.setEntries(ChatTranscriptBuilder::entries(messages));
            QCoreApplication::processEvents();
        }
    };
    stream(1);
    QTest::qWait(300);
    stream(40);
    expectShownAsPainted(&window, "following");

    // Scrolled up so the growing row is half in view: rows below it move, nothing else does.
    scrollBy(-250);
    stream(30);
    expectShownAsPainted(&window, "scrolled");

    QTest::mouseMove(view.viewport(), QPoint(300, 100));
    QTest::qWait(20);
    expectShownAsPainted(&window, "hover");

    for (int step = 0; step < 6; ++step)
        scrollBy(-45);
    expectShownAsPainted(&window, "wheel");

    QList<ChatMessageDisplay> older;
    for (int i = 0; i < 20; ++i) {
        const QByteArray id = "old" + QByteArray::number(i);
        older.append(M(id.constData(), ChatRole::system, -500 + i).body(QStringLiteral("older")));
    }
    messages = older + messages;
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    expectShownAsPainted(&window, "prepend");
}

namespace {

// The rows a view holds, checked against the entries and against themselves: identifiers,
// values, the index by identifier and the offsets (every row starts where the one above ends).
void expectRowsOf(
    const TranscriptView& view, const QList<ChatTranscriptEntry>& entries, const std::string& step)
{
    ASSERT_EQ(view.rowCount(), entries.size()) << step;
    for (int i = 0; i < view.rowCount(); ++i) {
        ASSERT_EQ(view.entry(i), entries[i]) << step << " row " << i;
        ASSERT_EQ(view.rowIndex(entries[i].id), i) << step << " row " << i;
        if (i > 0) {
            const QRect above = view.rowRect(view.rowID(i - 1));
            ASSERT_EQ(view.rowRect(view.rowID(i)).top(),
                above.top() + above.height() + TranscriptRowLayout::gapBelow(view.entry(i - 1)))
                << step << " row " << i;
        }
    }
}

} // namespace

TEST(TranscriptView, RowsPatchedFromTheFirstChangedRowEqualAFreshView)
{
    QRandomGenerator random(7);
    QList<ChatMessageDisplay> messages = longSession(60);
    TranscriptRows rows;
    TranscriptView view;
    view.resize(700, 500);
    view.setRowContext(transcriptContext());
    view.show();
    view.setEntries(rows.entries(), rows.apply(messages, 0));
    // Long replies, shown in pieces, that gain pieces as they grow.
    const QString longReply = VorixTest::longMarkdownReply(30 * 1024);
    int laterPieces = 0;
    int serial = 0;
    for (int step = 0; step < 160; ++step) {
        qsizetype firstChanged = messages.size();
        const QByteArray id = "p" + QByteArray::number(++serial);
        switch (random.bounded(7)) {
        case 6:
            if (messages.last().id.startsWith(u'L')) {
                const qsizetype length = messages.last().body.size();
                messages.last().body += longReply.mid(length, 2500);
            } else {
                messages.append(M(("L" + id).constData(), ChatRole::assistant, 1000 + serial)
                                    .turn("T")
                                    .body(longReply.left(10000)));
            }
            firstChanged = messages.size() - 1;
            break;
        case 0:
            messages.append(
                M(id.constData(), ChatRole::user, 1000 + serial).body(QStringLiteral("sent")));
            firstChanged = messages.size() - 1;
            break;
        case 1:
            messages.append(M(id.constData(), ChatRole::assistant, 1000 + serial)
                                .turn("T")
                                .model("model-a")
                                .body(QStringLiteral("reply")));
            firstChanged = messages.size() - 1;
            break;
        case 2:
        case 3:
            messages.last().body += QStringLiteral("more words ").repeated(1 + step % 5);
            firstChanged = messages.size() - 1;
            break;
        case 4:
            messages.removeLast();
            firstChanged = messages.size();
            break;
        default: {
            const qsizetype at = random.bounded(int(messages.size()));
            messages[at].body += QStringLiteral(" edited");
            firstChanged = at;
            break;
        }
        }
        qsizetype first = rows.apply(messages, firstChanged);
        // A long reply changed is cut off the GUI thread; its rows are built again once its
        // pieces come, as the chat column builds them when told.
        for (qsizetype i = firstChanged; i < messages.size(); ++i) {
            if (MarkdownPieces::cutIntoPieces(messages[i].body)) {
                ASSERT_TRUE(MarkdownPieceWorker::shared().waitUntilIdle(60000));
                first = std::min(first, rows.apply(messages, i));
                break;
            }
        }
        view.setEntries(rows.entries(), first);
        if (step % 7 == 0)
            view.verticalScrollBar()->setValue(
                random.bounded(view.verticalScrollBar()->maximum() + 1));
        QCoreApplication::processEvents();
        const std::string name = "step " + std::to_string(step);
        expectRowsOf(view, ChatTranscriptBuilder::entries(messages), name);

        TranscriptView fresh;
        fresh.resize(700, 500);
        fresh.setRowContext(transcriptContext());
        fresh.setEntries(ChatTranscriptBuilder::entries(messages));
        expectRowsOf(fresh, ChatTranscriptBuilder::entries(messages), name + " fresh");
        if (HasFatalFailure())
            return;
        for (int row = 0; row < view.rowCount(); ++row)
            if (const auto* text
                = view.entry(row).item.as<ChatTranscriptItem::AssistantTextSegment>())
                laterPieces += text->pieceIndex > 0 ? 1 : 0;
    }
    EXPECT_GT(laterPieces, 0) << "the edits reached a reply shown in pieces";
}

TEST_F(LongTranscript, RowsAddedAtTheEndRepaintOnlyWhatChanged)
{
    TranscriptRows rows;
    rows.apply(messages, 0);
    view.setEntries(rows.entries(), 0);
    for (int i = 0; i < 3; ++i) {
        const QByteArray id = "sent" + QByteArray::number(i);
        messages.append(
            M(id.constData(), ChatRole::user, 30000 + i).body(QStringLiteral("A new question")));
        view.setEntries(rows.entries(), rows.apply(messages, messages.size() - 1));
        QTest::qWait(300);
        expectShownAsPainted(&window, "sent");
    }
    messages.removeLast();
    view.setEntries(rows.entries(), rows.apply(messages, messages.size()));
    expectShownAsPainted(&window, "removed");
}

TEST(TranscriptView, RowsAreListItemsForAssistiveTechnology)
{
    TranscriptView view;
    view.resize(700, 300);
    view.setRowContext(transcriptContext());
    QList<ChatMessageDisplay> messages = longSession(30);
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    view.show();
    settle();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), view.rowCount());
    QAccessibleInterface* last = list->child(view.rowCount() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->role(), QAccessible::ListItem);
    EXPECT_EQ(last->text(QAccessible::Name), view.rowAccessibleName(view.rowCount() - 1));
    EXPECT_EQ(list->indexOfChild(last), view.rowCount() - 1);
    EXPECT_EQ(list->child(view.rowCount() - 1), last) << "one element per row, kept";
    EXPECT_FALSE(last->state().offscreen);
    EXPECT_TRUE(list->child(0)->state().offscreen);
    EXPECT_EQ(list->childAt(last->rect().center().x(), last->rect().center().y()), last);

    // Its copy action copies the row; the element goes with its row.
    ASSERT_NE(last->actionInterface(), nullptr);
    last->actionInterface()->doAction(TranscriptRowAccessible::copyActionName());
    EXPECT_EQ(QApplication::clipboard()->text(), messages.last().body);
    messages.removeLast();
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    EXPECT_EQ(list->childCount(), view.rowCount());

    // Up and Down move the keyboard's row and keep it in view.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Up);
    const QString current = view.currentRowID();
    EXPECT_FALSE(current.isEmpty());
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(&view, Qt::Key_Up);
    const QRect shown = view.rowRect(view.currentRowID());
    EXPECT_TRUE(view.viewport()->rect().contains(shown.topLeft())) << "moved into view";
    EXPECT_FALSE(view.isAtBottom());
}

namespace {

// `count` emoji, each once, between spaces.
QString distinctEmoji(int count)
{
    QString text;
    int found = 0;
    for (char32_t c = 0x1F300; c < 0x1FAFF && found < count; ++c) {
        if (!u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION))
            continue;
        text += QString::fromUcs4(&c, 1) + u' ';
        ++found;
    }
    return text;
}

// Pixels of strong colour: emoji, not text or a placeholder's grey.
int colourPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += std::max({ qRed(p), qGreen(p), qBlue(p) })
                    - std::min({ qRed(p), qGreen(p), qBlue(p) })
                > 80;
        }
    return count;
}

// `count` emoji, each once, as markdown that lays its emoji out at once (a paragraph) or draws
// them only when painted (a code block with a line too wide for the view, and the rows of a
// table past its cell bound, which are drawn as code).
QString distinctEmojiMarkdown(const QString& shape, int count)
{
    const QStringList emoji = distinctEmoji(count).split(u' ', Qt::SkipEmptyParts);
    QString text;
    if (shape == u"paragraph")
        return emoji.join(u' ');
    if (shape == u"code") {
        text = QStringLiteral("```\n");
        for (qsizetype i = 0; i < emoji.size(); i += 12)
            text += emoji.mid(i, 12).join(u' ') + u'\n';
        // One line wider than the view: the block scrolls sideways by its measured width.
        return text + emoji.mid(0, 60).join(QString()) + QStringLiteral("\n```\n");
    }
    text = QStringLiteral(
        "| a | b | c | d | e | f | g | h | i | j |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (qsizetype i = 0; i < emoji.size(); i += 10)
        text += QStringLiteral("| ") + emoji.mid(i, 10).join(QStringLiteral(" | "))
            + QStringLiteral(" |\n");
    return text;
}

} // namespace

// Rows out of view are laid out in idle time, never in a turn that already held the thread for a
// frame (rows laid out in view): the two together would hold input for both.
TEST(TranscriptView, RowsOutOfViewWaitForATurnOfTheirOwn)
{
    QList<ChatMessageDisplay> messages;
    for (int i = 0; i < 120; ++i) {
        ChatMessageDisplay message = M("m", i % 2 ? ChatRole::assistant : ChatRole::user, i)
                                         .body(QStringLiteral("Message %1, a few words.").arg(i));
        message.id = QStringLiteral("m%1").arg(i);
        messages.append(message);
    }
    TranscriptView view;
    view.resize(760, 900);
    view.setRowContext(transcriptContext());
    view.show();
    ASSERT_TRUE(VorixTest::runPostedWork());
    int laidOut = -1;
    VorixTest::runTurnWith([&] {
        view.setEntries(ChatTranscriptBuilder::entries(messages));
        VorixTest::holdTheThread(40);
        laidOut = view.layoutCount();
    });
    ASSERT_GT(laidOut, 0);
    EXPECT_EQ(view.layoutCount(), laidOut);
    // Later, the rows a screen above the view are.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.layoutCount() > laidOut; }, 60000))
        << view.layoutCount();
}

// A reply of emoji never seen before shows at once, its emoji past the first few as placeholders
// while they are measured in slices, wherever the view meets them (laying text out, or painting
// code lines) and in every shape of table a parser reads (with or without spaces, alignment
// colons, an escaped bar beside each emoji, ragged rows); then what showed placeholders is laid
// out or painted again and shows what a view shows that met every emoji measured.
TEST(TranscriptView, EmojiNeverSeenBeforeAreMeasuredAwayFromTheViewAndThenShown)
{
    struct Case
    {
        std::string shape;
        QString reply;
    };
    QList<Case> cases {
        { "paragraph", distinctEmojiMarkdown(QStringLiteral("paragraph"), 300) },
        { "code", distinctEmojiMarkdown(QStringLiteral("code"), 300) },
        // 600 cells in the table, the rest in rows drawn as code: the view shows the rows at the
        // reply's end.
        { "table", distinctEmojiMarkdown(QStringLiteral("table"), 900) },
    };
    for (const auto& [tableShape, name] : VorixTest::emojiTableShapes())
        cases.append(
            { std::string("emoji table, ") + name, VorixTest::emojiTable(300, tableShape) });
    for (const Case& shape : cases) {
        SCOPED_TRACE(shape.shape);
        const QString& reply = shape.reply;
        QList<ChatMessageDisplay> messages {
            M("a1", ChatRole::assistant, 1)
                .model("model-a")
                .body(reply)
                .segments({ TextSegment { reply } }),
        };
        // A reply of its own: two shapes that parse alike would share the body laid out before,
        // its emoji measured already.
        messages.front().id = QString::fromStdString(shape.shape);
        EmojiGlyphCache::clear();
        // What came before in the process leaves no measuring behind.
        ASSERT_TRUE(EmojiMeasuring::shared().waitUntilIdle(120000));
        QCoreApplication::processEvents();
        QSignalSpy measured(&EmojiMeasuring::shared(), &EmojiMeasuring::measured);
        TranscriptView view;
        view.resize(760, 900);
        view.setRowContext(transcriptContext());
        view.setEntries(ChatTranscriptBuilder::entries(messages));
        view.show();
        // What the viewport paints after the last measure.
        VorixTest::PaintedRegion watch;
        view.viewport()->installEventFilter(&watch);
        QObject::connect(&EmojiMeasuring::shared(), &EmojiMeasuring::measured, &watch,
            [&watch] { watch.painted = QRegion(); });
        // Laid out, not yet told of any measure: the event loop has not turned.
        const QImage first = view.grab().toImage();
        // A reply cut into pieces has the pieces out of view laid out in idle time, which queues
        // their emoji in turn: measuring rests once a round of posted work and idle turns queues
        // nothing more.
        quint64 before = 0;
        do {
            before = EmojiMeasuring::generation();
            ASSERT_TRUE(EmojiMeasuring::shared().waitUntilIdle(120000));
            ASSERT_TRUE(VorixTest::runPostedWork());
            ASSERT_TRUE(EmojiMeasuring::shared().waitUntilIdle(120000));
        } while (before != EmojiMeasuring::generation());
        QCoreApplication::processEvents();
        EXPECT_FALSE(measured.isEmpty());
        // The screen shows it too: the view is painted again.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return watch.painted.contains(view.viewport()->rect()); }, 60000));
        const QImage shown = view.grab().toImage();

        TranscriptView measuredBefore;
        measuredBefore.resize(760, 900);
        measuredBefore.setRowContext(transcriptContext());
        measuredBefore.setEntries(ChatTranscriptBuilder::entries(messages));
        measuredBefore.show();
        // Its scroll bar, shown for the rows' first estimate, goes once the event loop turns.
        QCoreApplication::processEvents();
        const QImage fresh = measuredBefore.grab().toImage();

        EXPECT_LT(colourPixels(first), colourPixels(fresh) / 4);
        EXPECT_GT(colourPixels(fresh), 200 * 50);
        EXPECT_TRUE(shown == fresh);
    }
}
