// A user's long message in the transcript: held as the composer holds a long paragraph, in
// pieces of bounded length, each a row of its own, so that only those near the viewport are laid
// out whatever the message's shape; together they read, copy and look as the one bubble.
#include "TranscriptFixtures.h"

#include "Core/Chat/UserMessagePieces.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "support/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace ChatViewsTest;

namespace {

using UserMessage = ChatTranscriptItem::UserMessage;

// A run of hex digits with no place to break (a pasted key or hash dump).
QString hexRun(qsizetype length)
{
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text += QLatin1Char("0123456789abcdef"[(i * 7 + i / 16) % 16]);
    return text;
}

// The shapes a long message takes: one run without a break, a log of short lines, paragraphs of
// prose longer and shorter than a piece, and a long paragraph of mixed scripts and emoji (cut
// between graphemes, never inside a flag or a letter with its marks).
struct MessageShape
{
    const char* name;
    QString text;
};

QList<MessageShape> messageShapes()
{
    QString log;
    for (int i = 0; log.size() < 300 * 1024; ++i)
        log += QStringLiteral("\n2026-01-0%1T02:00:%2Z backup[%3]: rotated segment %4 of the "
                              "nightly archive, 4 MiB written")
                   .arg(i % 9 + 1)
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(1000 + i % 37)
                   .arg(i);
    QString prose;
    const QString sentence = QStringLiteral(
        "The restart comes from the health check, which times out while the backup holds the "
        "disk. ");
    for (int i = 0; prose.size() < 200 * 1024; ++i)
        prose += QStringLiteral("\n\n") + sentence.repeated(10 + (i * 37) % 90);
    QString mixed;
    const QString words = QStringLiteral("A: ދިވެހި ބަސް and x 🇩🇪👍🏽 שלום مرحبا नमस्ते "
                                         "e\u0301 ");
    while (mixed.size() < 40 * 1024)
        mixed += words;
    return {
        { "one run of a megabyte", hexRun(1024 * 1024) },
        { "a log of short lines", log.mid(1) },
        { "paragraphs of prose", prose.mid(2) },
        { "mixed scripts and emoji", mixed },
    };
}

struct LongUserMessage : ::testing::Test
{
    void show(const QString& text)
    {
        message = text;
        context.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
        view.resize(800, 900);
        view.setRowContext(context);
        view.setSessionIdentity(text.left(16));
        view.setEntries(ChatTranscriptBuilder::entries(
            { M("a0", ChatRole::assistant, 1).turn("T0").body(QStringLiteral("Paste it here.")),
                M("u1", ChatRole::user, 2).body(text) }));
        view.show();
        QTest::qWait(50);
    }

    // The rows of the message, in order.
    QList<int> pieceRows() const
    {
        QList<int> rows;
        for (int row = 0; row < view.rowCount(); ++row)
            if (view.entry(row).item.as<UserMessage>())
                rows.append(row);
        return rows;
    }

    QString message;
    TranscriptRowContext context;
    TranscriptView view;
};

} // namespace

// Every shape of long message: no row lays out more than two pieces' text, the rows near the
// viewport alone are laid out, each row is named as a part of the message, and selected from its
// first piece to its last the rows copy as the message as written.
TEST_F(LongUserMessage, EveryShapeIsHeldInBoundedPiecesThatCopyAsTheWhole)
{
    for (const MessageShape& shape : messageShapes()) {
        SCOPED_TRACE(shape.name);
        show(shape.text);
        const QList<int> pieces = pieceRows();
        ASSERT_GE(pieces.size(), shape.text.size() / (2 * UserMessagePieces::pieceLength));
        EXPECT_TRUE(view.isAtBottom());
        EXPECT_LE(view.layoutCount(), 6) << "of " << view.rowCount() << " rows";
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
        for (int row : pieces) {
            QAccessibleTextInterface* text = list->child(row)->textInterface();
            ASSERT_NE(text, nullptr);
            EXPECT_LE(text->characterCount(), 2 * UserMessagePieces::pieceLength);
            const QString name = list->child(row)->text(QAccessible::Name);
            const QString part
                = QStringLiteral("Part %1 of %2, ").arg(pieces.indexOf(row) + 1).arg(pieces.size());
            EXPECT_TRUE(name.startsWith(
                (row == pieces.first() ? QString() : QStringLiteral("Continued, ")) + part))
                << name.toStdString();
            EXPECT_LE(name.size(), 240) << "the name is the first line";
        }
        TranscriptSelection selection;
        selection.start({ view.rowID(pieces.first()), TranscriptSelection::beforeRow, 0 });
        selection.extend({ view.rowID(pieces.last()), TranscriptSelection::afterRow, 0 });
        view.setSelection(selection);
        const QString copied = view.selectedText();
        EXPECT_EQ(copied.size(), shape.text.size());
        EXPECT_TRUE(copied == shape.text);
        EXPECT_LE(view.layoutCount(), 6);
    }
}

// Any piece copies the whole message, its first piece showing that it did; only the first holds
// the copy button and the time.
TEST_F(LongUserMessage, AnyPieceCopiesTheWholeMessage)
{
    show(messageShapes()[2].text);
    const QList<int> pieces = pieceRows();
    ASSERT_GE(pieces.size(), 3);
    const int width = view.viewport()->width();
    EXPECT_FALSE(
        TranscriptRowLayout::make(view.entry(pieces[0]), width, context)->copyButton().isEmpty());
    for (int row : pieces.mid(1))
        EXPECT_TRUE(
            TranscriptRowLayout::make(view.entry(row), width, context)->copyButton().isEmpty());
    for (int row : { pieces[1], pieces.last() }) {
        QGuiApplication::clipboard()->clear();
        view.copyRow(view.rowID(row));
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == message);
        EXPECT_TRUE(view.copyFeedbackShown(view.rowID(pieces.first())));
    }
}

// The pieces stand as one bubble: the same edges, no gap between them and no rounded corner but
// at the bubble's top and bottom, whatever the viewport shows.
TEST_F(LongUserMessage, ThePiecesStandAsOneBubble)
{
    show(messageShapes()[1].text);
    const QList<int> pieces = pieceRows();
    ASSERT_GE(pieces.size(), 3);
    const QColor bubble = VorixTheme::color(VorixTheme::ColorRole::surfaceMuted);
    // The boundary above the last piece in the middle of the viewport.
    QScrollBar* bar = view.verticalScrollBar();
    for (int step = 0; step < 20; ++step) {
        const int boundary = view.rowRect(view.rowID(pieces.last())).top();
        if (std::abs(boundary - view.viewport()->height() / 2) < 40)
            break;
        bar->setValue(bar->value() + boundary - view.viewport()->height() / 2);
        QTest::qWait(20);
    }
    const QImage shot = view.viewport()->grab().toImage();
    int boundaries = 0;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QRect above = view.rowRect(view.rowID(pieces[i]));
        const QRect below = view.rowRect(view.rowID(pieces[i + 1]));
        EXPECT_EQ(above.bottom() + 1, below.top()) << "no gap under piece " << i;
        const auto fillOf = [&](int row) {
            const auto* layout = view.rowLayout(view.rowID(row));
            if (!layout)
                layout = view.readingLayout(view.rowID(row));
            for (const auto& element : layout->elements())
                if (element.kind == TranscriptRowLayout::Element::Kind::fill)
                    return element.rect;
            return QRectF();
        };
        const QRectF upper = fillOf(pieces[i]);
        const QRectF lower = fillOf(pieces[i + 1]);
        EXPECT_EQ(upper.left(), lower.left());
        EXPECT_EQ(upper.right(), lower.right());
        // Where the boundary is in view, the bubble's colour runs across it at the bubble's
        // very edge, where a rounded corner would leave the background.
        const int y = below.top();
        if (y < 2 || y > shot.height() - 3)
            continue;
        ++boundaries;
        for (const int x : { int(upper.left()) + 1, int(upper.right()) - 2 })
            for (const int dy : { -2, -1, 0, 1 })
                EXPECT_EQ(shot.pixelColor(x, y + dy), bubble)
                    << "at " << x << ", " << y + dy << " between pieces " << i << " and " << i + 1;
    }
    EXPECT_GT(boundaries, 0) << "a boundary in view";
    VorixTest::saveScreenshot(&view, QStringLiteral("long-user-message-pieces"));
}
