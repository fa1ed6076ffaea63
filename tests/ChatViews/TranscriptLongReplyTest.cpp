// A long reply in the transcript: shown as pieces of its text, of which only those near the
// viewport are laid out, that read, copy and look as the one document they are cut from.
#include "TranscriptFixtures.h"

#include "VorixUI/Chat/TranscriptBody.h"
#include "VorixUI/Chat/TranscriptReadingText.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Chat/TranscriptView.h"

#include "Core/Chat/MarkdownPieces.h"
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MarkdownSource.h"

#include "support/LongReply.h"
#include "support/RandomMarkdown.h"
#include "support/Screenshot.h"
#include "support/SettledTranscript.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace ChatViewsTest;

namespace {

using Segment = ChatTranscriptItem::AssistantTextSegment;

struct LongReply : ::testing::Test
{
    void SetUp() override
    {
        reply = VorixTest::longMarkdownReply(100 * 1024);
        messages = {
            M("u1", ChatRole::user, 1).body(QStringLiteral("Write up the solver's steps.")),
            M("a1", ChatRole::assistant, 2).turn("T1").body(reply),
        };
        context.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
        view.resize(800, 900);
        view.setRowContext(context);
        view.setEntries(VorixTest::settledEntries(messages));
        view.show();
        QTest::qWait(50);
    }

    // The rows of the reply's text, in order.
    QList<int> pieceRows() const
    {
        QList<int> rows;
        for (int row = 0; row < view.rowCount(); ++row)
            if (view.entry(row).item.as<Segment>())
                rows.append(row);
        return rows;
    }

    QString reply;
    QList<ChatMessageDisplay> messages;
    TranscriptRowContext context;
    TranscriptView view;
};

} // namespace

TEST_F(LongReply, OnlyPiecesNearTheViewportAreLaidOutAndTheyReadAsTheWhole)
{
    const QList<int> pieces = pieceRows();
    ASSERT_GE(pieces.size(), 12);
    EXPECT_TRUE(view.isAtBottom());
    EXPECT_LE(view.layoutCount(), 5) << "of " << view.rowCount() << " rows";

    // Read piece by piece, the rows give the text of the whole reply as one row would read it,
    // and the pieces after the first say that they continue it. Reading lays nothing out in
    // the list.
    const int width = view.viewport()->width();
    const auto entry = ChatTranscriptEntry::fromItem(Segment { "whole", 0, reply });
    const auto whole = TranscriptRowLayout::make(entry, width, context);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    QStringList read;
    QStringList names;
    for (int row : pieces) {
        QAccessibleTextInterface* text = list->child(row)->textInterface();
        ASSERT_NE(text, nullptr);
        read.append(text->text(0, text->characterCount()));
        const QString name = list->child(row)->text(QAccessible::Name);
        EXPECT_LE(name.size(), 200) << "the name is the first line";
        // Each piece says which of the reply's pieces it is, so no two read alike.
        const QString part
            = QStringLiteral("Part %1 of %2, ").arg(pieces.indexOf(row) + 1).arg(pieces.size());
        if (row != pieces.first()) {
            EXPECT_TRUE(name.startsWith(QStringLiteral("Continued, ") + part))
                << name.toStdString();
        } else {
            EXPECT_TRUE(name.startsWith(part)) << name.toStdString();
        }
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.append(name);
    }
    EXPECT_EQ(read.join(u'\n'), TranscriptReadingText::of(*whole, {}).text());
    EXPECT_LE(view.layoutCount(), 5);

    // And as tall: the pieces follow each other with no gap but the blocks' own, each within two
    // roundings to whole pixels (of its height, and of the space above its first block).
    qreal height = 0;
    for (int row : pieces)
        height += TranscriptRowLayout::make(view.entry(row), width, context)->height();
    EXPECT_NEAR(height, whole->height(), 2 * pieces.size());
}

TEST_F(LongReply, TheFirstPieceCopiesTheWholeReply)
{
    const QList<int> pieces = pieceRows();
    ASSERT_GE(pieces.size(), 2);
    const QString first = view.rowID(pieces.first());
    const int width = view.viewport()->width();
    EXPECT_FALSE(
        TranscriptRowLayout::make(view.entry(pieces[0]), width, context)->copyButton().isEmpty());
    EXPECT_TRUE(
        TranscriptRowLayout::make(view.entry(pieces[1]), width, context)->copyButton().isEmpty())
        << "one copy button for the whole reply";
    QGuiApplication::clipboard()->clear();
    view.copyRow(view.rowID(pieces.last()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reply);
    EXPECT_TRUE(view.copyFeedbackShown(first));
    QGuiApplication::clipboard()->clear();
    view.copyRow(first);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reply);
}

// A cut in the middle of the viewport, next to the same part of the reply drawn as one document.
TEST_F(LongReply, ACutLooksLikeTheSpaceBetweenTwoBlocks)
{
    const QList<int> pieces = pieceRows();
    ASSERT_GE(pieces.size(), 4);
    const QString below = view.rowID(pieces[2]);
    QScrollBar* bar = view.verticalScrollBar();
    for (int i = 0; i < 3; ++i) {
        bar->setValue(int(bar->value() + view.rowRect(below).top() - 450));
        QTest::qWait(30);
    }
    ASSERT_NEAR(view.rowRect(below).top(), 450, 2);
    VorixTest::saveScreenshot(&view, QStringLiteral("chat-transcript-long-reply-cut"));

    // The whole reply drawn from the same offset, where the first two pieces end.
    const int width = view.viewport()->width();
    qint64 cut = 0;
    for (int i = 0; i < 2; ++i)
        cut += TranscriptRowLayout::make(view.entry(pieces[i]), width, context)->height();
    const auto whole = TranscriptRowLayout::make(
        ChatTranscriptEntry::fromItem(Segment { "whole", 0, reply }), width, context);
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(view.viewport()->grab().toImage().pixel(5, 5));
    QPainter painter(&image);
    painter.translate(0, 450 - qreal(cut));
    whole->paint(painter, {});
    painter.end();
    image.save(QDir(QStringLiteral(VORIX_BUILD_DIR "/screenshots"))
                   .filePath(QStringLiteral("chat-transcript-long-reply-uncut.png")));

    // Around the cut, the pieces paint what the whole reply paints. Each piece's height is
    // rounded to whole pixels, so a line of pixels may sit up to 2 px from where the whole
    // document has it; a gap at the cut that differs by more moves every line below it.
    const QImage shown = view.viewport()->grab().toImage().convertToFormat(image.format());
    ASSERT_EQ(shown.size(), image.size());
    const int top = 350;
    const int bottom = 550;
    int differing = 0;
    for (int y = top; y < bottom; ++y) {
        int best = image.width();
        for (int shift = -2; shift <= 2; ++shift) {
            int count = 0;
            for (int x = 0; x < image.width(); ++x)
                count += shown.pixel(x, y) != image.pixel(x, y + shift) ? 1 : 0;
            best = std::min(best, count);
        }
        differing += best;
    }
    EXPECT_LT(differing, image.width() * (bottom - top) / 100)
        << "pixels around the cut that the whole reply paints otherwise";
}

TEST_F(LongReply, StreamedInItStaysPinnedToTheBottom)
{
    // The reply begins as the real one does: a new row, followed to the end.
    messages.last().isStreaming = true;
    messages.last().streamingPhase = StreamingPhase::streaming;
    messages.last().body = reply.left(200);
    view.setEntries(ChatTranscriptBuilder::entries(messages.mid(0, 1)));
    QTest::qWait(300);
    view.setEntries(ChatTranscriptBuilder::entries(messages));
    QTest::qWait(300);
    for (qsizetype length = 1700; length < reply.size() + 1500; length += 1500) {
        messages.last().body = reply.left(length);
        view.setEntries(ChatTranscriptBuilder::entries(messages));
        QCoreApplication::processEvents();
        EXPECT_EQ(view.position(), view.contentHeight() - view.viewport()->height()) << length;
    }
    view.setEntries(VorixTest::settledEntries(messages));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isAtBottom(); }, 60000));
    EXPECT_LE(view.layoutCount(), 8);
    EXPECT_GE(pieceRows().size(), 12);
}

namespace {

// Whether "[the docs][ref]" is a link in the text read whole (its definition there, and read as
// one).
bool resolvesInWhole(const QString& text)
{
    const auto parsed = VorixMarkdown::parse(VorixMarkdown::withoutComments(text));
    std::vector<const VorixMarkdown::Block*> open { &parsed->root };
    while (!open.empty()) {
        const VorixMarkdown::Block* block = open.back();
        open.pop_back();
        for (const VorixMarkdown::Span& span : block->spans)
            if (span.text == QStringLiteral("the docs") && !span.link.isEmpty())
                return true;
        for (const VorixMarkdown::Block& child : block->children)
            open.push_back(&child);
    }
    return false;
}

} // namespace

// Long generated replies of every kind streamed in: after each delta, every piece of the reply is
// bounded and its row (updated in place from the row before) is drawn exactly as a row made
// fresh for the same piece.
TEST(LongReplyPieces, StreamedPiecesAreBoundedAndDrawnAsFreshOnes)
{
    TranscriptRowContext context;
    context.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
    constexpr int width = 700;
    const auto picture = [](const TranscriptRowLayout& layout) {
        QImage image(width, layout.height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        layout.paint(painter, {});
        return image;
    };
    int fresh = 0;
    int resolved = 0;
    for (quint32 seed = 1; seed <= 2; ++seed) {
        QRandomGenerator random(seed);
        const QString reply = VorixTest::randomMarkdownReply(random, 30000);
        qsizetype mostPieces = 0;
        for (qsizetype length = 1000;;
             length = std::min(length + 1500 + random.bounded(900), reply.size())) {
            QList<ChatMessageDisplay> messages {
                M("a1", ChatRole::assistant, 2).turn("T1").body(reply.left(length))
            };
            const auto entries = VorixTest::settledEntries(messages);
            qsizetype pieces = 0;
            for (const ChatTranscriptEntry& entry : entries) {
                const auto* piece = entry.item.as<Segment>();
                if (!piece)
                    continue;
                ++pieces;
                ASSERT_LE(piece->textView().size(), 2 * MarkdownPieces::defaultPieceLength + 200)
                    << "seed " << seed << " length " << length;
                const auto streamed = TranscriptRowLayout::make(entry, width, context);
                Segment alone = *piece;
                alone.rowID = QStringLiteral("fresh%1").arg(++fresh);
                const auto made = TranscriptRowLayout::make(
                    ChatTranscriptEntry::fromItem(alone), width, context);
                ASSERT_EQ(streamed->height(), made->height())
                    << "seed " << seed << " length " << length << " piece " << piece->pieceIndex;
                ASSERT_TRUE(picture(*streamed) == picture(*made))
                    << "seed " << seed << " length " << length << " piece " << piece->pieceIndex;
                // A reference defined in another piece reads as its link text, as it does in the
                // whole reply.
                if (piece->textView().contains(QLatin1StringView("[the docs][ref]"))
                    && !piece->textView().contains(QLatin1StringView("[ref]:"))
                    && resolvesInWhole(reply.left(length))) {
                    ++resolved;
                    EXPECT_FALSE(TranscriptRowLayout::accessibleName(entry, context)
                                     .contains(QLatin1StringView("[the docs]")));
                }
            }
            mostPieces = std::max(mostPieces, pieces);
            if (length == reply.size())
                break;
        }
        EXPECT_GE(mostPieces, 4) << "seed " << seed;
    }
    EXPECT_GT(resolved, 0);
}

// The later pieces of a long reply are named "Continued" and their first line as a reader hears
// it: a list item with its bullet, formulas without dollar signs, no emphasis marks.
TEST(LongReplyPieces, ContinuedPiecesAreNamedFromTheirReadingText)
{
    TranscriptRowContext context;
    context.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
    const QString text = VorixTest::longMarkdownReply(40 * 1024);
    const auto entries = VorixTest::settledEntries({ M("a1", ChatRole::assistant, 2)
                                                         .turn("T1")
                                                         .body(text)
                                                         .segments({ TextSegment { text } }) });
    QStringList names;
    for (const ChatTranscriptEntry& entry : entries) {
        const auto* piece = entry.item.as<Segment>();
        if (!piece || piece->pieceIndex == 0)
            continue;
        const QString name = TranscriptRowLayout::accessibleName(entry, context);
        EXPECT_TRUE(name.startsWith(QStringLiteral("Continued, "))) << name.toStdString();
        for (const char* raw : { "$", "**", "`", "](" })
            EXPECT_FALSE(name.contains(QLatin1StringView(raw))) << name.toStdString();
        names.append(name);
    }
    ASSERT_GE(names.size(), 3);
}

// A code block longer than a piece is cut between pieces; the copy control on its first part
// copies the whole block.
TEST(LongReplyPieces, ACodeBlockCutBetweenPiecesCopiesWhole)
{
    QString code;
    for (int i = 0; i < 1500; ++i)
        code += QStringLiteral("let value%1 = compute(%1);\n").arg(i);
    code.chop(1);
    const QString reply
        = QStringLiteral("The code:\n\n```rust\n") + code + QStringLiteral("\n```\n\nDone.\n");
    TranscriptRowContext context;
    context.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
    TranscriptView view;
    view.resize(800, 900);
    view.setRowContext(context);
    view.setEntries(VorixTest::settledEntries(
        { M("a1", ChatRole::assistant, 2).turn("T1").body(reply).message }));
    int parts = 0;
    for (int row = 0; row < view.rowCount(); ++row)
        parts += view.entry(row).item.as<Segment>() ? 1 : 0;
    ASSERT_GE(parts, 4);
    const QString first = QStringLiteral("txt-a1-0");
    ASSERT_GE(view.rowIndex(first), 0);
    QGuiApplication::clipboard()->clear();
    view.copyCode(first, 0, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
}

// A table too long for one piece is cut between its rows: no piece lays out more than a share of
// its cells, and its pieces read one after the other as the whole table does (no header row
// repeated) and stand as tall.
TEST(LongReplyPieces, ATableCutBetweenPiecesReadsAsTheWholeTable)
{
    TranscriptRowContext context;
    context.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
    constexpr int width = 700;
    QString reply = QStringLiteral("The findings, one row each:\n\n| step | what | why | note |\n"
                                   "|---|---|---|---|\n");
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 4; ++c)
            reply += QStringLiteral("| %1 %2 ")
                         .arg(r * 4 + c)
                         .arg(QStringLiteral("word ").repeated(60))
                + (c == 3 ? QStringLiteral("|\n") : QString());
    reply += QStringLiteral("\nThat is all.\n");
    const QList<ChatMessageDisplay> messages {
        M("a1", ChatRole::assistant, 2).turn("T1").body(reply)
    };
    QStringList read;
    qreal height = 0;
    int pieces = 0;
    for (const ChatTranscriptEntry& entry : VorixTest::settledEntries(messages)) {
        const auto* piece = entry.item.as<Segment>();
        if (!piece)
            continue;
        ++pieces;
        ASSERT_FALSE(piece->plain);
        ASSERT_LE(piece->textView().size(), 4 * MarkdownPieces::defaultPieceLength);
        const auto layout = TranscriptRowLayout::make(entry, width, context);
        read.append(TranscriptReadingText::of(*layout, {}).text());
        height += layout->height();
    }
    ASSERT_GE(pieces, 6);
    const auto whole = TranscriptRowLayout::make(
        ChatTranscriptEntry::fromItem(Segment { "whole", 0, reply }), width, context);
    EXPECT_EQ(read.join(u'\n'), TranscriptReadingText::of(*whole, {}).text());
    EXPECT_NEAR(height, whole->height(), 2 * pieces);
}

namespace {

// `text` with `count` edits of every kind spread through it at random: spaces added at line ends,
// line ends written "\r\n", words changed, added and removed, lines added and removed.
QString editedThroughout(QString text, quint32 seed, int count)
{
    QRandomGenerator random(seed);
    const QStringList words { QStringLiteral("restart"), QStringLiteral("backup"),
        QStringLiteral("x"), QStringLiteral("the health check"), QStringLiteral("42") };
    for (int i = 0; i < count; ++i) {
        qsizetype at = qsizetype(random.bounded(quint32(text.size())));
        const qsizetype lineEnd = text.indexOf(u'\n', at);
        const qsizetype lineStart = text.lastIndexOf(u'\n', std::max<qsizetype>(0, at - 1)) + 1;
        switch (random.bounded(6)) {
        case 0: // two spaces at a line's end
            if (lineEnd >= 0)
                text.insert(lineEnd, QStringLiteral("  "));
            break;
        case 1: // the line end written "\r\n"
            if (lineEnd > 0 && text[lineEnd - 1] != u'\r')
                text.insert(lineEnd, u'\r');
            break;
        case 2: { // a word changed
            const qsizetype space = text.indexOf(u' ', at);
            const qsizetype next = space < 0 ? -1 : text.indexOf(u' ', space + 1);
            if (next > space + 1 && text.mid(space, next - space).indexOf(u'\n') < 0)
                text.replace(space + 1, next - space - 1, words[random.bounded(5)]);
            break;
        }
        case 3: // a word added
            if (const qsizetype space = text.indexOf(u' ', at); space >= 0)
                text.insert(space, u' ' + words[random.bounded(5)]);
            break;
        case 4: // a line added
            text.insert(lineStart, words[random.bounded(5)] + QStringLiteral(" added.\n\n"));
            break;
        default: // a line removed
            if (lineEnd > lineStart)
                text.remove(lineStart, lineEnd + 1 - lineStart);
            break;
        }
    }
    return text;
}

} // namespace

// A long reply streamed and shown parsed, then replaced by a text of it that is not the streamed
// text plus more, under its own identifier (loaded again) or another (the stored copy): rows of
// its text as written (plain pieces) are never shown, at every turn of the event loop while the
// new text is cut, and once it is, the rows are those of a fresh cut of the new text. The copies
// differ in one place (a trimmed end, a word) or throughout: every line end in "\r\n", two
// spaces added after every sentence-ending line or dropped, and edits of every kind at random
// spread through the text.
TEST(LongReplyPieces, AStoredCopyUnlikeTheStreamedTextNeverShowsItAsWritten)
{
    const auto same = [](const QString& text) { return text; };
    const auto lastLineEndTrimmed = [](const QString& text) { return text.trimmed(); };
    const auto windowsLineEnds
        = [](QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); };
    const auto oneWordChanged = [](QString text) {
        const qsizetype at = text.indexOf(QLatin1Char(' '), text.size() / 2);
        return text.insert(at, QStringLiteral(" changed"));
    };
    const auto sentenceEndsSpaced = [](QString text) {
        static const QRegularExpression sentenceEnd(QStringLiteral("([.!?:])\n"));
        return text.replace(sentenceEnd, QStringLiteral("\\1  \n"));
    };
    const struct
    {
        const char* name;
        std::function<QString(QString)> streamed;
        std::function<QString(QString)> stored;
    } copies[] = {
        { "last line break trimmed", same, lastLineEndTrimmed },
        { "CRLF line ends", same, windowsLineEnds },
        { "one word changed", same, oneWordChanged },
        { "two spaces after every sentence-ending line", same, sentenceEndsSpaced },
        { "the spaces after every sentence-ending line dropped", sentenceEndsSpaced, same },
        { "edits of every kind throughout", same,
            [](const QString& text) { return editedThroughout(text, 7, 400); } },
        { "other edits of every kind throughout", same,
            [](const QString& text) { return editedThroughout(text, 1042, 1500); } },
    };
    TranscriptRowContext context;
    context.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
    int run = 0;
    for (const auto& copy : copies) {
        for (const bool sameID : { false, true }) {
            SCOPED_TRACE(std::string(copy.name) + (sameID ? ", loaded again" : ", stored copy"));
            ++run;
            // Its own text each run: the pieces of a text are kept for the whole process.
            const QString written = QStringLiteral("Run %1.\n\n").arg(run)
                + VorixTest::longMarkdownReply(300 * 1024) + QStringLiteral("\n\n");
            const QString streamed = copy.streamed(written);
            const QString stored = copy.stored(written);
            ASSERT_NE(stored, streamed);
            const QString streamID = QStringLiteral("stream_%1").arg(run);
            const auto session = [](const QString& id, const QString& body, bool streaming) {
                M reply = M("a", ChatRole::assistant, 2).turn("T1").body(body);
                if (streaming)
                    reply.streaming(StreamingPhase::streaming);
                reply.message.id = id;
                return QList<ChatMessageDisplay> {
                    M("u1", ChatRole::user, 1).body(QStringLiteral("Write it up.")), reply
                };
            };
            const auto messages
                = session(sameID ? streamID : QStringLiteral("msg_%1").arg(run), stored, false);

            TranscriptView view;
            view.resize(800, 900);
            view.setRowContext(context);
            view.show();
            view.setEntries(VorixTest::settledEntries(session(streamID, streamed, true)));
            QCoreApplication::processEvents();

            const QList<MarkdownPieces::Piece> fresh = MarkdownPieces::pieces(stored);
            ASSERT_GE(fresh.size(), 4);
            const auto shownPieces = [&view] {
                QList<const Segment*> pieces;
                for (int row = 0; row < view.rowCount(); ++row)
                    if (const auto* piece = view.entry(row).item.as<Segment>())
                        pieces.append(piece);
                return pieces;
            };
            const auto isFresh = [&] {
                const QList<const Segment*> shown = shownPieces();
                if (shown.size() != fresh.size())
                    return false;
                for (qsizetype i = 0; i < shown.size(); ++i)
                    if (shown[i]->packed != fresh[i].packed
                        || shown[i]->textView()
                            != QStringView(stored).mid(fresh[i].from, fresh[i].to - fresh[i].from))
                        return false;
                return true;
            };
            QElapsedTimer waited;
            waited.start();
            int steps = 0;
            for (bool done = false; !done;) {
                done = isFresh();
                view.setEntries(ChatTranscriptBuilder::entries(messages));
                ++steps;
                QString joined;
                for (const Segment* piece : shownPieces()) {
                    ASSERT_FALSE(piece->plain) << "step " << steps << ", piece "
                                               << piece->pieceIndex << " shown as written";
                    joined += piece->textView();
                }
                // The rows hold the new text, whole, from the first build.
                ASSERT_EQ(joined, stored) << "step " << steps;
                ASSERT_LT(waited.elapsed(), 120000) << "the copy was never cut";
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            EXPECT_GE(steps, 2);
        }
    }
}
