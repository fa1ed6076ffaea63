// Replies streamed in: the transcript cuts a long reply into pieces after each delta and grows the
// document of the piece that changed. Whatever the text, after every delta the pieces tile the
// text and, joined, are the text parsed whole; each piece builds and draws; and a document grown
// chunk by chunk is the document built fresh from the whole text: the same text, laid out in the
// same lines (a height alone may agree while the lines differ). A paragraph cut between pieces is
// cut between graphemes.
// Nothing crashes, reads past the text or recurses without bound.
//
// Input: the first byte sets the chunk size (1 to 64 characters) and the piece length (16 to 64
// characters, so that short inputs are cut); the rest is the reply as UTF-8.
//
// Or, to reach what only long replies reach (a paragraph past the bounds of a styled one dealt in
// parts, long lists, tables, quotes and code), the rest is structured: byte 0x01, a count, a
// shape, a unit of text, and optionally byte 0x01 and a tail. The reply is the unit repeated
// 1 + 16 x count times in the shape (see `expanded`), up to 36,000 characters, then the tail; it
// streams in one to eight deltas, and pieces are 500 to 6,000 characters long. Unparsed, every
// reply is also cut at lines (`MarkdownPieces::lines`), between graphemes.
//
// Every delta re-reads the whole reply so far, so an input costs its length times its deltas:
// seconds for a long reply under the sanitizers. With VORIX_FUZZ_SEARCH=1 (the timed search of
// scripts/fuzz) an input is made cheap so that the search explores: a reply streams in at most
// `searchDeltas` deltas (a short one still character by character), and a structured reply is
// expanded to `searchExpanded` characters, except one input in `searchLongEvery` (by a hash of
// its bytes, so the same input always takes the same path), which keeps the full length so that
// the long paths stay reachable. Every property is still checked on every input. A finding of the
// search is reproduced with the same variable set; without it (the seeds' run) every input runs
// in full.

#include "FuzzSupport.h"

#include "Core/Chat/MarkdownPieces.h"
#include "Core/Markdown/MarkdownNode.h"
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MarkdownSource.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"

#include "tests/support/GraphemeBoundaries.h"
#include "tests/support/JoinedPieces.h"
#include "tests/support/LaidOutLines.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace {

constexpr qreal width = 400;

// Fonts need the GUI application; the fuzzer runs on the offscreen platform (scripts/fuzz sets
// it). It is made, and the fonts of the scripts a reply may hold loaded, before the fuzzer
// starts, so that what they keep for the whole process is not taken for a leak of one input.
const bool applicationReady = [] {
    static int argc = 1;
    static char name[] = "MarkdownFuzzer";
    static char* argv[] = { name, nullptr };
    new QGuiApplication(argc, argv);
    ChatMarkdownDocument warm(
        VorixMarkdown::parse(QStringLiteral("# a\n\n*b* `c` $x^2$\n\n| d |\n|---|\n| e |\n\n"
                                            "\u0710\u0645\u05D0\u4E2D\u0915\uFFFD\U0001F600\n")),
        VorixChatStructuredTextStyle::init());
    warm.setWidth(width);
    QImage image(int(width), 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    warm.draw(&painter, QRectF(0, 0, width, 64));
    return true;
}();

// What the documents draw on, made once: a large image is fresh pages from the sanitizer's
// allocator, filled, each time it is made, which cost more than drawing a short reply.
QImage& canvas()
{
    static QImage image(int(width), 200, QImage::Format_ARGB32_Premultiplied);
    return image;
}

QString shown(const QString& text) { return text.toHtmlEscaped(); }

constexpr char structured = 0x01;
constexpr qsizetype maxExpanded = 36000;
constexpr qsizetype searchExpanded = 700;
constexpr qsizetype searchDeltas = 24;
constexpr std::uint32_t searchLongEvery = 256;

const bool searching = qEnvironmentVariableIntValue("VORIX_FUZZ_SEARCH") == 1;

std::uint32_t hashed(const uint8_t* data, size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// The unit repeated `count` times in one of eight shapes: as it is, between spaces, a line each
// (one paragraph), as list items, numbered items, table rows, lines of fenced code, or quoted.
QString expanded(const QString& unit, int count, int shape, qsizetype limit)
{
    const qsizetype each = std::max<qsizetype>(1, unit.size() + 6);
    count = int(std::min<qsizetype>(count, limit / each));
    QString text;
    if (shape == 5)
        text += QStringLiteral("| a | b |\n|---|---|\n");
    if (shape == 6)
        text += QStringLiteral("```\n");
    for (int i = 0; i < count; ++i) {
        switch (shape) {
        case 0:
            text += unit;
            break;
        case 1:
            text += (i > 0 ? QStringLiteral(" ") : QString()) + unit;
            break;
        case 3:
            text += QStringLiteral("- ") + unit + QLatin1Char('\n');
            break;
        case 4:
            text += QStringLiteral("1. ") + unit + QLatin1Char('\n');
            break;
        case 5:
            text += QStringLiteral("| ") + unit + QStringLiteral(" | ") + unit
                + QStringLiteral(" |\n");
            break;
        case 7:
            text += QStringLiteral("> ") + unit + QLatin1Char('\n');
            break;
        default:
            text += unit + QLatin1Char('\n');
            break;
        }
    }
    if (shape == 6)
        text += QStringLiteral("```\n");
    return text;
}

} // namespace

// Fontconfig keeps what it reads for the life of the process and Qt never frees it: not a leak
// of the markdown code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!applicationReady || size == 0)
        return 0;
    qsizetype chunk = 1 + data[0] % 64;
    qsizetype pieceLength = 16 * (1 + data[0] / 64);
    QString text;
    if (size >= 4 && data[1] == structured) {
        const QByteArray rest = VorixFuzz::bytes(data + 4, size - 4);
        const qsizetype tail = rest.indexOf(structured);
        const QString unit = QString::fromUtf8(tail < 0 ? rest : rest.left(tail));
        const bool full = !searching || hashed(data, size) % searchLongEvery == 0;
        text = expanded(unit, 1 + 16 * data[2], data[3] % 8, full ? maxExpanded : searchExpanded);
        if (tail >= 0)
            text += QString::fromUtf8(rest.mid(tail + 1));
        static constexpr qsizetype lengths[] = { 500, 1000, 2000, 6000 };
        pieceLength = lengths[data[0] / 64];
        chunk = std::max<qsizetype>(1, (text.size() + 7) / (1 + data[0] % 8));
    } else {
        text = QString::fromUtf8(VorixFuzz::bytes(data + 1, size - 1));
    }
    if (searching)
        chunk = std::max(chunk, (text.size() + searchDeltas - 1) / searchDeltas);

    // Unparsed, the text is cut at lines, and inside a line between graphemes.
    const std::vector<bool> boundaries = VorixTest::graphemeBoundaries(text);
    qsizetype cut = 0;
    for (const MarkdownPieces::Piece& piece : MarkdownPieces::lines(text, pieceLength)) {
        VorixFuzz::check(
            piece.from == cut && piece.to >= piece.from, "the lines tile the text", shown(text));
        VorixFuzz::check(boundaries[std::size_t(piece.from)], "the lines are cut between graphemes",
            shown(text) + QStringLiteral("\ncut at ") + QString::number(piece.from));
        cut = piece.to;
    }
    VorixFuzz::check(cut == text.size(), "the lines tile the text", shown(text));

    const VorixChatStructuredTextStyle style = VorixChatStructuredTextStyle::init();
    ChatMarkdownDocument grown(nullptr, style);
    grown.setWidth(width);
    for (qsizetype length = 0;; length = std::min(length + chunk, text.size())) {
        const QString part = text.left(length);
        const QList<MarkdownPieces::Piece> pieces = MarkdownPieces::pieces(part, pieceLength);
        qsizetype from = 0;
        for (const MarkdownPieces::Piece& piece : pieces) {
            VorixFuzz::check(piece.from == from && piece.to >= piece.from,
                "the pieces tile the text", shown(part));
            from = piece.to;
        }
        VorixFuzz::check(from == part.size(), "the pieces tile the text", shown(part));
        const auto joined = VorixTest::joinedBlocks(pieces);
        const auto whole = VorixMarkdown::parse(VorixMarkdown::withoutComments(part));
        VorixFuzz::check(joined && whole && *joined == whole->root.children,
            "joined, the pieces are the text parsed whole", shown(part));
        grown.update(VorixMarkdown::parse(part));
        VorixFuzz::check(grown.height() >= 0, "a document has a height", shown(part));
        if (length == text.size()) {
            // A paragraph at the top cut between pieces is cut between graphemes.
            QString paragraph;
            QList<qsizetype> cuts;
            for (const MarkdownPieces::Piece& piece : pieces) {
                const auto parsed = piece.parsed();
                const auto& blocks = parsed->root.children;
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    const VorixMarkdown::Block& block = blocks[i];
                    if (block.kind != VorixMarkdown::Block::Kind::Paragraph)
                        continue;
                    if (i == 0 && block.continued && !paragraph.isEmpty())
                        cuts.append(paragraph.size());
                    else
                        paragraph.clear();
                    paragraph += VorixMarkdown::plainText(block.spans, 0, block.spans.size());
                    if (block.continues)
                        continue;
                    const std::vector<bool> between = VorixTest::graphemeBoundaries(paragraph);
                    for (const qsizetype at : cuts)
                        VorixFuzz::check(between[std::size_t(at)],
                            "a paragraph is cut between graphemes",
                            shown(part) + QStringLiteral("\ncut at ") + QString::number(at));
                    cuts.clear();
                    paragraph.clear();
                }
            }
            // Each piece builds and draws as the transcript shows it.
            QPainter painter(&canvas());
            for (const MarkdownPieces::Piece& piece : pieces) {
                VorixChatStructuredTextStyle pieceStyle = style;
                pieceStyle.continuesAbove = piece.from > 0;
                ChatMarkdownDocument document(piece.parsed(), pieceStyle);
                document.setWidth(width);
                VorixFuzz::check(document.height() >= 0, "a piece has a height", shown(part));
                document.draw(&painter, QRectF(0, 0, width, 100));
            }
            break;
        }
    }

    ChatMarkdownDocument fresh(VorixMarkdown::parse(text), style);
    fresh.setWidth(width);
    VorixFuzz::check(grown.plainText() == fresh.plainText(),
        "a document grown chunk by chunk has the text of one built fresh",
        shown(text) + QStringLiteral("\ngrown: ") + shown(grown.plainText())
            + QStringLiteral("\nfresh: ") + shown(fresh.plainText()));
    const QStringList grownLines = VorixTest::laidOutLines(grown);
    const QStringList freshLines = VorixTest::laidOutLines(fresh);
    VorixFuzz::check(grownLines == freshLines,
        "a document grown chunk by chunk is laid out in the lines of one built fresh",
        shown(text) + QStringLiteral("\ngrown:\n") + shown(grownLines.join(QLatin1Char('\n')))
            + QStringLiteral("\nfresh:\n") + shown(freshLines.join(QLatin1Char('\n'))));
    QPainter painter(&canvas());
    grown.draw(&painter, QRectF(0, 0, width, 200));
    return 0;
}
