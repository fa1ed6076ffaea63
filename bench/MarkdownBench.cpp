// Assistant replies as markdown: parsing, building and laying out the painted document at the
// transcript's width, a reply that streams in as many small deltas, and replies built to hold
// the GUI thread, alone and as the transcript shows them.
#include "Core/Chat/ChatTranscriptBuilder.h"
#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MathFormula.h"
#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "Core/Platform/ProcessHeap.h"
#include "VorixUI/Chat/TranscriptAccessible.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Controls/EmojiGlyphCache.h"
#include "VorixUI/Controls/EmojiMeasuring.h"
#include "VorixUI/Controls/ScriptFontCover.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Theme/VorixFont.h"
#include "tests/support/LongReply.h"
#include "tests/support/PeakResident.h"
#include "bench/support/ResidentMemory.h"

#include <QElapsedTimer>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <unicode/uchar.h>
#include <time.h>

namespace {

// The GUI thread's own processor time in milliseconds: on a shared, loaded machine the wall
// clock also counts the time other processes held the processor.
double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The GUI thread's page faults so far (minor and major) and its processor time in the kernel, in
// milliseconds: memory first touched, or mapped and unmapped, costs the thread kernel time.
struct KernelTime
{
    long faults = 0;
    double systemMs = 0;
};

KernelTime threadKernelTime()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return { usage.ru_minflt + usage.ru_majflt,
        double(usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_stime.tv_usec) / 1e3 };
}

using VorixTest::ResidentPeak;

constexpr qreal kWidth = 800;

// A reply shown whole as one document: parsed, laid out at the transcript's width and painted
// into the top of the viewport.
void showWhole(const QString& text, const VorixChatStructuredTextStyle& style, QImage& viewport)
{
    ChatMarkdownDocument doc(VorixMarkdown::parse(text), style);
    doc.setWidth(kWidth);
    benchmark::DoNotOptimize(doc.height());
    QPainter painter(&viewport);
    doc.draw(&painter, QRectF(0, 0, kWidth, 900));
}

QString reply(int bytes) { return VorixTest::longMarkdownReply(bytes); }

void BM_Parse(benchmark::State& state)
{
    const QString text = reply(int(state.range(0)) * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(VorixMarkdown::parse(text));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_Parse)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// Building the document alone, from a parsed reply, without laying it out.
void BM_Build(benchmark::State& state)
{
    const auto parsed = VorixMarkdown::parse(reply(int(state.range(0)) * 1024));
    const auto style = VorixChatStructuredTextStyle::init();
    for (auto _ : state) {
        ChatMarkdownDocument doc(parsed, style);
        benchmark::DoNotOptimize(&doc);
    }
}
BENCHMARK(BM_Build)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// One whole document: parse, build, lay it out at 800 px. The transcript shows a long reply
// (over 12,000 characters) in pieces of about 6,000 and lays out only those near the viewport
// (ChatViewBench's long-reply cases); a short reply is one document, as here.
void BM_ParseAndLayout(benchmark::State& state)
{
    const QString text = reply(int(state.range(0)) * 1024);
    const auto style = VorixChatStructuredTextStyle::init();
    for (auto _ : state) {
        ChatMarkdownDocument doc(VorixMarkdown::parse(text), style);
        doc.setWidth(kWidth);
        benchmark::DoNotOptimize(doc.height());
    }
}
BENCHMARK(BM_ParseAndLayout)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// A reply of about 20 KB arriving in 2,000 deltas, each one a frame: parse through the cache (a
// miss per version), update the row's document from its first changed block, lay it out at
// 800 px and paint the bottom of a 900-px viewport. Reports the mean and worst frame and how many
// frames took longer than 16 ms.
void BM_Stream2000Deltas(benchmark::State& state)
{
    const QString text = reply(20 * 1024);
    constexpr int deltas = 2000;
    const auto style = VorixChatStructuredTextStyle::init();
    QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    double total = 0;
    int over = 0;
    int worstIndex = 0;
    for (auto _ : state) {
        ChatMarkdownDocument doc(nullptr, style);
        doc.setWidth(kWidth);
        for (int i = 1; i <= deltas; ++i) {
            const double start = threadMilliseconds();
            const QString source = text.left(text.size() * i / deltas);
            doc.update(VorixChatMarkdownCachedParser::parse(
                source, QStringLiteral("stream"), VorixColorScheme::dark));
            const qreal height = doc.height();
            QPainter painter(&viewport);
            painter.translate(0, std::min<qreal>(0, 900 - height));
            doc.draw(&painter, QRectF(0, std::max<qreal>(0, height - 900), kWidth, 900));
            painter.end();
            const double ms = threadMilliseconds() - start;
            if (ms > worst) {
                worst = ms;
                worstIndex = i;
            }
            total += ms;
            over += ms > 16 ? 1 : 0;
        }
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["mean_frame_ms"] = total / deltas;
    state.counters["frames_over_16ms"] = over;
    state.counters["worst_frame_index"] = worstIndex;
}
BENCHMARK(BM_Stream2000Deltas)->Unit(benchmark::kMillisecond)->Iterations(1);

// Replies built to hold the GUI thread: each must come to screen (parse, build, lay out at
// 800 px, paint the first 900 px) in about 100 ms. Formulas past the typesetter's bounds show
// their source, paragraphs past the paragraph bound and the rows of a huge table are plain text.
QString hostileReply(int kind)
{
    const auto nest
        = [](const QString& open, const QString& inner, const QString& close, int levels) {
              return open.repeated(levels) + inner + close.repeated(levels);
          };
    switch (kind) {
    case 0: // a megabyte without a space
        return QStringLiteral("x").repeated(1 << 20);
    case 1: { // a table of 20,000 rows
        QString table = QStringLiteral("| n | square | note |\n|---:|---:|---|\n");
        for (int i = 1; i <= 20000; ++i)
            table += QStringLiteral("| %1 | %2 | row %1 |\n").arg(i).arg(qint64(i) * i);
        return table;
    }
    case 2: // 1,000 nested square roots
        return QStringLiteral("$$")
            + nest(QStringLiteral("\\sqrt{"), QStringLiteral("x"), QStringLiteral("}"), 1000)
            + QStringLiteral("$$");
    case 3: // a flat formula of a megabyte
        return QStringLiteral("$$") + QStringLiteral("x+").repeated(1 << 19) + QStringLiteral("$$");
    case 4: // formulas at the length bound, one after another: 250 KB
        return (QStringLiteral("$$")
            + QStringLiteral("a+").repeated(VorixMath::MathFormula::maxLength / 2 - 1)
            + QStringLiteral("a$$\n\n"))
            .repeated(64);
    case 5: // 100,000 nested quotes
        return QStringLiteral("> ").repeated(100000) + QStringLiteral("deep");
    case 6: // 100,000 nested lists
        return QStringLiteral("- ").repeated(100000) + QStringLiteral("deep");
    case 7: // 100,000 nested braces in a formula
        return QStringLiteral("$$")
            + nest(QStringLiteral("{"), QStringLiteral("x"), QStringLiteral("}"), 100000)
            + QStringLiteral("$$");
    case 8: // 100,000 nested link brackets
        return nest(
            QStringLiteral("["), QStringLiteral("x"), QStringLiteral("](http://a.b)"), 100000);
    case 9: // a paragraph just under the length bound, all emphasis
        return QStringLiteral("*a*b").repeated(9999);
    case 10: // the same, all links
        return QStringLiteral("[a](http://x.y)b").repeated(9999);
    default: // the same, all struck through
        return QStringLiteral("~~a~~b").repeated(9999);
    }
}

void BM_HostileReply(benchmark::State& state)
{
    static const char* const names[] = { "megabyte line", "20,000-row table", "1,000 nested roots",
        "megabyte formula", "64 formulas at the length bound", "100,000 nested quotes",
        "100,000 nested lists", "100,000 nested braces", "100,000 nested link brackets",
        "9,999 emphasised runs", "9,999 links", "9,999 struck-through runs" };
    const QString text = hostileReply(int(state.range(0)));
    const auto style = VorixChatStructuredTextStyle::init();
    QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    for (auto _ : state) {
        const double start = threadMilliseconds();
        showWhole(text, style, viewport);
        worst = std::max(worst, threadMilliseconds() - start);
    }
    state.SetLabel(names[state.range(0)]);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_HostileReply)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->Iterations(3);

// Long replies that once stayed one piece in the transcript, each of a megabyte or more.
QString hostileLongReply(int kind)
{
    QString text;
    switch (kind) {
    case 0: // a realistic reply with one link reference definition
    case 1: // the same, 5 MB
        return VorixTest::longMarkdownReply((kind == 0 ? 1 : 5) << 20)
            + QStringLiteral("\n\nSee [the reference][ref].\n\n[ref]: https://example.com/ref\n");
    case 2: // a megabyte of points under one list item
        text = QStringLiteral("- Findings\n");
        for (int i = 0; text.size() < (1 << 20); ++i)
            text += QStringLiteral("  - point %1 with **bold** text and [a link](https://a.b/%1)\n")
                        .arg(i);
        return text;
    case 3: // 50,000 links as list items
        for (int i = 0; i < 50000; ++i)
            text += QStringLiteral("- [link %1](https://example.com/%1)\n").arg(i);
        return text;
    case 4: // 100,000 setext headings
        for (int i = 0; i < 100000; ++i)
            text += QStringLiteral("Heading %1\n===\n").arg(i);
        return text;
    default: // a megabyte of blocks with no blank line between them
        for (int i = 0; text.size() < (1 << 20); ++i)
            text += QStringLiteral("## Part %1\nSome *prose* about part %1.\n- an item\n"
                                   "> a quote\n")
                        .arg(i);
        return text;
    }
}

ChatMessageDisplay assistantReply(const QString& id, const QString& body)
{
    ChatMessageDisplay reply;
    reply.id = id;
    reply.role = ChatRole::assistant;
    reply.createdAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    reply.assistantTurnID = QStringLiteral("turn");
    reply.body = body;
    return reply;
}

TranscriptRowContext rowContext()
{
    TranscriptRowContext context;
    context.now = [] { return QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC); };
    return context;
}

// What showing a reply cost, as the transcript shows it (see `show`).
struct Shown
{
    // GUI-thread processor time: the rows made, their heights estimated and the rows filling a
    // 900-px viewport at the reply's end laid out and painted, before the reply's pieces come
    // (shown as plain text) and again once they came; and the costliest piece laid out and
    // painted alone, as when scrolled to.
    double beforeCutMs = 0;
    double afterCutMs = 0;
    // The first piece shown as written laid out and painted alone before the pieces come, as
    // when scrolled to the reply's start meanwhile.
    double plainPieceMs = 0;
    double worstPieceMs = 0;
    // The costliest piece laid out and painted again at once, as a new row, and the page faults
    // and kernel time of its first layout: a first time far dearer than the second, spent in
    // the kernel, is memory being mapped, not the piece's own work.
    double worstPieceAgainMs = 0;
    long worstPieceFaults = 0;
    double worstPieceSystemMs = 0;
    qsizetype worstPieceCharacters = 0;
    // Wall time until the worker thread made the pieces.
    double cutMs = 0;
    // The growth of the peak resident memory while it was shown (until the rows on screen were
    // painted with its pieces), over the reply's size in UTF-8.
    double memory = 0;
    // The packed parses of its pieces, which the worker keeps, over the reply's size in UTF-8.
    double kept = 0;
    qsizetype pieces = 0;
    qsizetype worstPiece = -1;
    bool joinsWhole = false;
};

// The GUI-thread time of a reply's piece laid out and painted alone, as a row of its own under
// its row identifier with `suffix`, as when scrolled to.
double pieceAloneMs(const ChatTranscriptItem::AssistantTextSegment& piece, const QString& suffix,
    const TranscriptRowContext& context, QImage& viewport)
{
    ChatTranscriptItem::AssistantTextSegment alone = piece;
    alone.rowID += suffix;
    const double before = threadMilliseconds();
    const auto layout
        = TranscriptRowLayout::make(ChatTranscriptEntry::fromItem(alone), int(kWidth), context);
    QPainter painter(&viewport);
    painter.setClipRect(viewport.rect());
    layout->paint(painter, {});
    painter.end();
    return threadMilliseconds() - before;
}

// Shows a reply as the transcript does, from rows made to every piece laid out once.
Shown show(const ChatMessageDisplay& reply)
{
    static const TranscriptRowContext context = rowContext();
    static QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    // The first reply shown loads the fonts and fills the caches a running application has long
    // had: it is shown once before any is measured.
    static bool warm = false;
    if (!warm) {
        warm = true;
        show(assistantReply(QStringLiteral("warm-up"), VorixTest::longMarkdownReply(200 * 1024)));
    }
    Shown shown;
    // The memory is what this reply alone makes grow: the pieces of the replies shown before
    // (which the worker would otherwise let go of while this one is cut, hiding its growth) are
    // dropped and the heap's freed pages given back (by ResidentPeak) before the peak is counted
    // anew.
    MarkdownPieceWorker::shared().waitUntilIdle(600000);
    MarkdownPieceWorker::shared().forget();
    ResidentPeak resident;
    const auto screen = [&](const QList<ChatTranscriptEntry>& entries) {
        for (const ChatTranscriptEntry& entry : entries)
            benchmark::DoNotOptimize(TranscriptRowLayout::estimateHeight(entry, int(kWidth)));
        qreal filled = 0;
        for (qsizetype i = entries.size() - 1; i >= 0 && filled < 900; --i) {
            const auto layout = TranscriptRowLayout::make(entries[i], int(kWidth), context);
            filled += layout->height();
            QPainter painter(&viewport);
            painter.setClipRect(viewport.rect());
            layout->paint(painter, {});
        }
    };
    double start = threadMilliseconds();
    QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries({ reply });
    screen(entries);
    shown.beforeCutMs = threadMilliseconds() - start;
    // The first piece shown as written, laid out once the memory is counted: one far above the
    // rows on screen, which only a reader scrolling there before the pieces come meets.
    std::optional<ChatTranscriptItem::AssistantTextSegment> plainPiece;
    for (const ChatTranscriptEntry& entry : entries)
        if (const auto* piece = entry.item.as<ChatTranscriptItem::AssistantTextSegment>();
            piece && piece->plain) {
            plainPiece = *piece;
            break;
        }
    QElapsedTimer cut;
    cut.start();
    MarkdownPieceWorker::shared().waitUntilIdle(600000);
    shown.cutMs = double(cut.elapsed());
    start = threadMilliseconds();
    entries = ChatTranscriptBuilder::entries({ reply });
    screen(entries);
    shown.afterCutMs = threadMilliseconds() - start;
    // What showing it took; laying out every piece below is a test of each piece's time, which
    // no one scrolling through the reply meets at once.
    shown.memory = resident.growth() / double(std::max<qsizetype>(1, reply.body.toUtf8().size()));
    if (plainPiece)
        shown.plainPieceMs = pieceAloneMs(*plainPiece, QStringLiteral("-plain"), context, viewport);
    const auto layOutAlone
        = [&](const ChatTranscriptItem::AssistantTextSegment& piece, const QString& suffix) {
              return pieceAloneMs(piece, suffix, context, viewport);
          };
    QString joined;
    for (const ChatTranscriptEntry& entry : entries) {
        const auto* piece = entry.item.as<ChatTranscriptItem::AssistantTextSegment>();
        if (!piece)
            continue;
        ++shown.pieces;
        joined += piece->textView();
        shown.kept += double(piece->packed.size());
        const KernelTime kernel = threadKernelTime();
        const double ms = layOutAlone(*piece, QStringLiteral("-alone"));
        if (ms > shown.worstPieceMs) {
            const KernelTime after = threadKernelTime();
            shown.worstPieceMs = ms;
            shown.worstPiece = shown.pieces - 1;
            shown.worstPieceFaults = after.faults - kernel.faults;
            shown.worstPieceSystemMs = after.systemMs - kernel.systemMs;
            shown.worstPieceCharacters = piece->textView().size();
        }
    }
    if (shown.worstPiece >= 0) {
        qsizetype index = -1;
        for (const ChatTranscriptEntry& entry : entries)
            if (const auto* piece = entry.item.as<ChatTranscriptItem::AssistantTextSegment>();
                piece && ++index == shown.worstPiece)
                shown.worstPieceAgainMs = layOutAlone(*piece, QStringLiteral("-again"));
    }
    shown.joinsWhole = joined == reply.body;
    shown.kept /= double(std::max<qsizetype>(1, reply.body.toUtf8().size()));
    return shown;
}

void report(benchmark::State& state, const Shown& shown)
{
    state.counters["before_cut_ms"] = shown.beforeCutMs;
    state.counters["after_cut_ms"] = shown.afterCutMs;
    state.counters["show_ms"] = shown.beforeCutMs + shown.afterCutMs;
    state.counters["plain_piece_ms"] = shown.plainPieceMs;
    state.counters["worst_piece_ms"] = shown.worstPieceMs;
    state.counters["worst_piece_at"] = double(shown.worstPiece);
    state.counters["worst_piece_again_ms"] = shown.worstPieceAgainMs;
    state.counters["worst_piece_faults"] = double(shown.worstPieceFaults);
    state.counters["worst_piece_sys_ms"] = shown.worstPieceSystemMs;
    state.counters["worst_piece_chars"] = double(shown.worstPieceCharacters);
    state.counters["cut_ms"] = shown.cutMs;
    state.counters["memory_x"] = shown.memory;
    state.counters["kept_x"] = shown.kept;
    state.counters["pieces"] = double(shown.pieces);
    state.counters["joins_whole"] = shown.joinsWhole ? 1 : 0;
}

// Each run shows the reply under a new identifier, so that nothing of a run before is reused.
QString runID(const char* name)
{
    static int run = 0;
    return QStringLiteral("%1-%2").arg(QLatin1StringView(name)).arg(++run);
}

// A long reply as the transcript shows it (see `show`).
void BM_HostileLongReply(benchmark::State& state)
{
    static const char* const names[] = { "1 MB with a reference definition",
        "5 MB with a reference definition", "1 MB under one list item", "50,000 linked items",
        "100,000 setext headings", "1 MB without blank lines" };
    const QString body = hostileLongReply(int(state.range(0)));
    for (auto _ : state)
        report(state, show(assistantReply(runID("hostile"), body)));
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_HostileLongReply)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

QString table(int columns, int rows, const QString& cell)
{
    QString text = QStringLiteral("|");
    for (int c = 0; c < columns; ++c)
        text += QStringLiteral(" col %1 |").arg(c);
    text += QStringLiteral("\n|");
    for (int c = 0; c < columns; ++c)
        text += QStringLiteral("---:|");
    text += QLatin1Char('\n');
    for (int r = 0; r < rows; ++r) {
        text += QLatin1Char('|');
        for (int c = 0; c < columns; ++c)
            text += QLatin1Char(' ') + cell.arg(r * columns + c) + QStringLiteral(" |");
        text += QLatin1Char('\n');
    }
    return text;
}

// Replies that once held the GUI thread for long, or were cut where they should not be.
const char* const replyNames[] = { "lone $$ in a long reply", "<!-- in inline code, 1 MB",
    "<pre line, 1 MB", "1.2 MB of sub-items under one item", "20,000 small tables",
    "fence in a quote, then nested link brackets", "table 20 x 200", "table 10 x 200",
    "table 50 x 20", "table of 1,000 columns", "50 rows of 19,000-character cells",
    "100,000 addresses in one paragraph", "[a][b] x 100,000", "a**_b*~~ x 60,000", "[a]( x 100,000",
    "100,000-line code block", "$5 and $10 x 20,000", "a comment after every paragraph, 1 MB",
    "10 MB of one character" };

QString issueReply(int kind)
{
    switch (kind) {
    case 0: { // a reply that mentions "$$" in prose, then display formulas
        QString text = QStringLiteral("In LaTeX, wrap display math in $$ signs.\n\n");
        for (int i = 0; text.size() < 100 * 1024; ++i)
            text += QStringLiteral("Step %1 keeps the sum\n\n$$\n\\sum_{k=1}^{%1} a_k = S_{%1}\n"
                                   "$$\n\nand the next one adds the term $a_{%1}$.\n\n")
                        .arg(i);
        return text;
    }
    case 1:
        return QStringLiteral("An HTML comment opens with `<!--`.\n\n")
            + VorixTest::longMarkdownReply(1 << 20);
    case 2:
        return QStringLiteral("<pre> keeps the spaces of the text inside it.\n\n")
            + VorixTest::longMarkdownReply(1 << 20);
    case 3: {
        QString text = QStringLiteral("- Findings\n");
        for (int i = 0; text.size() < 1200 * 1024; ++i)
            text += QStringLiteral(
                "    - point %1 with **bold** text and [a link](https://a.b/%1)\n")
                        .arg(i);
        return text;
    }
    case 4: {
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("| a | b |\n|---|---|\n| %1 | 2 |\n\n").arg(i);
        return text;
    }
    case 5:
        return QStringLiteral("> ```\n\n") + QStringLiteral("[").repeated(30000)
            + QStringLiteral("x") + QStringLiteral("](http://a.b)").repeated(30000);
    case 6:
        return table(20, 200, QStringLiteral("%1.25"));
    case 7:
        return table(10, 200, QStringLiteral("%1.25"));
    case 8:
        return table(50, 20, QStringLiteral("%1.25"));
    case 9:
        return table(1000, 5, QStringLiteral("%1"));
    case 10:
        return table(2, 50, QStringLiteral("%1 ") + QStringLiteral("word ").repeated(3800));
    case 11:
        return QStringLiteral("a@b.co ").repeated(100000);
    case 12:
        return QStringLiteral("[a][b]").repeated(100000);
    case 13:
        return QStringLiteral("a**_b*~~").repeated(60000);
    case 14:
        return QStringLiteral("[a](").repeated(100000);
    case 15:
        return QStringLiteral("```\n")
            + QStringLiteral("let x = compute(x) + 1;\n").repeated(100000)
            + QStringLiteral("```\n");
    case 16:
        return QStringLiteral("$5 and $10 ").repeated(20000);
    case 17: {
        QString text;
        for (int i = 0; text.size() < (1 << 20); ++i)
            text += QStringLiteral("Paragraph %1 with a few words in it.\n\n<!-- note %1 -->\n\n")
                        .arg(i);
        return text;
    }
    default:
        return QStringLiteral("x").repeated(10 << 20);
    }
}

// A reply as the transcript shows it (see `show`).
void BM_Reply(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString body = issueReply(kind);
    for (auto _ : state)
        report(state, show(assistantReply(runID("reply"), body)));
    state.SetLabel(replyNames[kind]);
}
BENCHMARK(BM_Reply)->DenseRange(0, 18)->Unit(benchmark::kMillisecond)->Iterations(1);

// The shapes of reply that once held the GUI thread for long, each made to about `bytes` of UTF-8
// by repeating its unit (the first at the size it was found at, then at 10 MB), and a 40 MB one.
// Every one must show (`show_ms`) and have its costliest piece laid out (`worst_piece_ms`) in
// under 50 ms of the GUI thread, with the peak memory growth under three times its size
// (`memory_x`).
struct Shape
{
    const char* name;
    int bytes;
    std::function<QString(int unit)> unit;
    QString head;
    QString tail;
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = [] {
        const auto row = [](int columns, const QString& cell) {
            return [columns, cell](int i) {
                QString line = QStringLiteral("|");
                for (int c = 0; c < columns; ++c)
                    line += QLatin1Char(' ') + cell.arg(i * columns + c) + QStringLiteral(" |");
                return line + QLatin1Char('\n');
            };
        };
        const auto header = [](int columns) {
            QString text = QStringLiteral("|");
            for (int c = 0; c < columns; ++c)
                text += QStringLiteral(" col %1 |").arg(c);
            return text + QStringLiteral("\n|") + QStringLiteral("---:|").repeated(columns)
                + QLatin1Char('\n');
        };
        std::vector<Shape> out {
            { "realistic", 1 << 20, {}, {}, {} },
            { "realistic", 5 << 20, {}, {}, {} },
            { "setext headings", 1500000,
                [](int i) { return QStringLiteral("Heading %1\n===\n").arg(i); }, {}, {} },
            { "> - 1. * nests", 1 << 20,
                [](int i) { return QStringLiteral("> - 1. * nested item %1\n").arg(i); }, {}, {} },
            { "blank lines", 1 << 20, [](int) { return QStringLiteral("\n"); }, {}, {} },
            { "a run of >", 1 << 20, [](int) { return QStringLiteral(">"); }, {}, {} },
            { "display formulas", 1400000,
                [](int i) {
                    return QStringLiteral("$$\n\\sum_{k=1}^{%1} a_k = S_{%1}\n$$\n\n").arg(i);
                },
                {}, {} },
            { "paragraphs ending in a formula", 1400000,
                [](int i) {
                    return QStringLiteral("Step %1 keeps the sum $$\\sum_{k=1}^{%1} a_k$$\n\n")
                        .arg(i);
                },
                {}, {} },
            { "horizontal rules", 500000, [](int) { return QStringLiteral("---\n\n"); }, {}, {} },
            { "code block", 2400000,
                [](int) { return QStringLiteral("let x = compute(x) + 1;\n"); },
                QStringLiteral("```\n"), QStringLiteral("```\n") },
            { "a long quote", 300000,
                [](int i) {
                    return QStringLiteral("> Paragraph %1 of a long quote, with *some* words.\n>\n")
                        .arg(i);
                },
                {}, {} },
            { "an answer under one bullet", 300000,
                [](int i) {
                    return QStringLiteral("  Paragraph %1 of the answer, with **some** words.\n\n")
                        .arg(i);
                },
                QStringLiteral("- The whole answer:\n\n"), {} },
            { "lines starting #", 3500000,
                [](int i) { return QStringLiteral("#note %1 see http://example.com/%1\n").arg(i); },
                {}, {} },
            { "lines starting |", 3500000,
                [](int i) {
                    return QStringLiteral("| note %1 see http://example.com/%1\n").arg(i);
                },
                {}, {} },
            { "bare addresses", 3000000,
                [](int i) { return QStringLiteral("see http://example.com/%1 ").arg(i); }, {}, {} },
            { "table 20 x 200", 0, row(20, QStringLiteral("%1.25")), header(20), {} },
            { "table 10 x 200", 0, row(10, QStringLiteral("%1.25")), header(10), {} },
            { "math in cells", 0, row(10, QStringLiteral("$x_{%1}^2$")), header(10), {} },
            { "20,000 one-row tables", 0,
                [](int i) { return QStringLiteral("| a | b |\n|---|---|\n| %1 | 2 |\n\n").arg(i); },
                {}, {} },
        };
        return out;
    }();
    return all;
}

// Tables are made by their rows, the others by their size.
QString shapedReply(const Shape& shape, int bytes)
{
    if (!shape.unit)
        return VorixTest::longMarkdownReply(bytes);
    const bool table = shape.bytes == 0;
    const int rows = QString::fromUtf8(shape.name).startsWith(u'2') ? 20000 : 200;
    QString text = shape.head;
    text.reserve(bytes + 1024);
    for (int i = 0; table && bytes == 0 ? i < rows : text.size() < bytes; ++i)
        text += shape.unit(i);
    return text + shape.tail;
}

void BM_ReplyShape(benchmark::State& state)
{
    const Shape& shape = shapes()[std::size_t(state.range(0))];
    const bool large = state.range(1) == 1;
    const QString body = shapedReply(shape, large ? 10 << 20 : shape.bytes);
    for (auto _ : state)
        report(state, show(assistantReply(runID("shape"), body)));
    state.SetLabel(QStringLiteral("%1, %2 MB")
                       .arg(QLatin1StringView(shape.name))
                       .arg(double(body.toUtf8().size()) / (1 << 20), 0, 'f', 1)
                       .toStdString());
}
BENCHMARK(BM_ReplyShape)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, 18, 1), { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A message of 40 MB in a page.
void BM_FortyMegabyteReply(benchmark::State& state)
{
    const QString body = VorixTest::longMarkdownReply(40 << 20);
    for (auto _ : state)
        report(state, show(assistantReply(runID("forty"), body)));
    state.SetLabel("40 MB");
}
BENCHMARK(BM_FortyMegabyteReply)->Unit(benchmark::kMillisecond)->Iterations(1);

// Tables inside the bounds a table keeps as a grid (600 cells, cells of up to 500 characters),
// as the transcript shows them (see `show`), and each piece laid out again at a narrower width,
// as when the window narrows (`width_change_ms`, the costliest piece).
void BM_LongCellTable(benchmark::State& state)
{
    const int columns = state.range(0) == 0 ? 4 : 20;
    const int rows = state.range(0) == 0 ? 150 : 30;
    const QString body
        = table(columns, rows, QStringLiteral("%1 ") + QStringLiteral("word ").repeated(97));
    static const TranscriptRowContext context = rowContext();
    static QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const ChatMessageDisplay shown = assistantReply(runID("table"), body);
        report(state, show(shown));
        double worst = 0;
        for (const ChatTranscriptEntry& entry : ChatTranscriptBuilder::entries({ shown })) {
            const auto* piece = entry.item.as<ChatTranscriptItem::AssistantTextSegment>();
            if (!piece)
                continue;
            pieceAloneMs(*piece, QStringLiteral("-width"), context, viewport);
            ChatTranscriptItem::AssistantTextSegment narrower = *piece;
            narrower.rowID += QStringLiteral("-width");
            const double start = threadMilliseconds();
            const auto layout = TranscriptRowLayout::make(
                ChatTranscriptEntry::fromItem(narrower), int(kWidth) - 200, context);
            QPainter painter(&viewport);
            layout->paint(painter, {});
            painter.end();
            worst = std::max(worst, threadMilliseconds() - start);
        }
        state.counters["width_change_ms"] = worst;
    }
    state.SetLabel(
        QStringLiteral("%1 x %2, 500-character cells").arg(columns).arg(rows).toStdString());
}
BENCHMARK(BM_LongCellTable)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A short reply whose blocks are many: 2,999 headings in 12,000 characters.
void BM_ShortReplyOfHeadings(benchmark::State& state)
{
    const QString body = QStringLiteral("# x\n").repeated(2999);
    for (auto _ : state)
        report(state, show(assistantReply(runID("headings"), body)));
    state.SetLabel("2,999 headings, 12 KB");
}
BENCHMARK(BM_ShortReplyOfHeadings)->Unit(benchmark::kMillisecond)->Iterations(1);

// A reply of 100 MB: the GUI thread's time to build the transcript's rows and their height
// estimates before its pieces come (`before_cut_ms`) and at each refresh once they came
// (`pieces_come_ms`, the worst of the refreshes until the rows are complete); and the wall time
// a worker in the middle of cutting it takes to be destroyed, as when the application quits
// (`quit_ms`), with how much of the text it had read by then.
void BM_HundredMegabyteReply(benchmark::State& state)
{
    const ChatMessageDisplay reply
        = assistantReply(QStringLiteral("hundred"), VorixTest::longMarkdownReply(100 << 20));
    // The rows built and handed to a transcript view, which lays out and paints those it shows.
    std::optional<TranscriptView> view;
    double builderMs = 0;
    QList<ChatTranscriptEntry> entries;
    const auto refresh = [&reply, &view, &builderMs, &entries] {
        const double start = threadMilliseconds();
        entries = ChatTranscriptBuilder::entries({ reply });
        builderMs = threadMilliseconds() - start;
        view->setEntries(entries);
        view->viewport()->repaint();
        return std::pair { threadMilliseconds() - start, entries.size() };
    };
    for (auto _ : state) {
        MarkdownPieceWorker::shared().waitUntilIdle(600000);
        MarkdownPieceWorker::shared().forget();
        view.emplace();
        view->resize(720, 900);
        view->show();
        const auto [beforeMs, plainRows] = refresh();
        state.counters["before_cut_ms"] = beforeMs;
        state.counters["plain_rows"] = double(plainRows);
        QElapsedTimer cut;
        cut.start();
        MarkdownPieceWorker::shared().waitUntilIdle(600000);
        state.counters["cut_ms"] = double(cut.elapsed());
        const auto [ms, rows] = refresh();
        state.counters["pieces_come_ms"] = ms;
        state.counters["pieces_come_builder_ms"] = builderMs;
        state.counters["rows"] = double(rows);
        view.reset();
        // Pieces laid out alone, as when scrolled to: one in every hundred, and the last ones.
        static const TranscriptRowContext context = rowContext();
        static QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
        double worstPiece = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const auto* piece = entries[i].item.as<ChatTranscriptItem::AssistantTextSegment>();
            if (piece && (i % 100 == 0 || i + 4 >= entries.size()))
                worstPiece = std::max(
                    worstPiece, pieceAloneMs(*piece, QStringLiteral("-alone"), context, viewport));
        }
        state.counters["worst_sampled_piece_ms"] = worstPiece;
        entries.clear();
        MarkdownPieceWorker::shared().forget();

        const qsizetype read = MarkdownPieceWorker::charactersRead();
        auto* worker = new MarkdownPieceWorker;
        worker->pieces(QStringLiteral("quit"), reply.body);
        QElapsedTimer started;
        started.start();
        while (MarkdownPieceWorker::charactersRead() == read && started.elapsed() < 60000)
            QThread::msleep(1);
        QThread::msleep(200);
        QElapsedTimer quit;
        quit.start();
        const qsizetype before = MarkdownPieceWorker::charactersRead() - read;
        delete worker;
        state.counters["quit_ms"] = double(quit.nsecsElapsed()) / 1e6;
        state.counters["read_at_quit_MB"] = double(before) / (1 << 20);
        state.counters["read_at_end_MB"]
            = double(MarkdownPieceWorker::charactersRead() - read) / (1 << 20);
    }
    state.SetLabel("100 MB");
}
BENCHMARK(BM_HundredMegabyteReply)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a screen reader's bridge does with each event of the transcript: it reads the object's
// name and state, and for a row made, where it stands in the list.
void bridgeEvent(QAccessibleEvent* event)
{
    QAccessibleInterface* target = event->accessibleInterface();
    if (!target)
        return;
    benchmark::DoNotOptimize(target->text(QAccessible::Name));
    benchmark::DoNotOptimize(target->state());
    if (event->type() == QAccessible::ObjectCreated && target->parent())
        benchmark::DoNotOptimize(target->parent()->indexOfChild(target));
}

// A long reply's rows replaced under a screen reader that has read every row: the GUI thread's
// worst step (rows built, handed to the view, told to the reader, the viewport painted) while
// the reply is replaced and its new pieces come. Shown as written, then its pieces come; and a
// streamed reply replaced by its stored copy with "\r\n" line ends under another identifier.
// Each at 300 KB and 3 MB, with the ratio: the step should not grow with the reply.
void BM_PieceSwapUnderAReader(benchmark::State& state)
{
    static const char* const names[]
        = { "shown as written, then its pieces", "streamed, then stored with CRLF" };
    const int kind = int(state.range(0));
    // The step the new text came in, the step its pieces came in, the worst turn after.
    struct Steps
    {
        double swap = 0;
        double pieces = 0;
        double after = 0;
        int rows = 0;
        double worst() const { return std::max({ swap, pieces, after }); }
    };
    const auto worstStep = [kind](int bytes) {
        const QString text = VorixTest::longMarkdownReply(bytes);
        MarkdownPieceWorker::shared().waitUntilIdle(600000);
        MarkdownPieceWorker::shared().forget();
        const QString id = runID("swap");
        ChatMessageDisplay reply = assistantReply(id, text);
        if (kind == 1) {
            reply.isStreaming = true;
            ChatTranscriptBuilder::entries({ reply });
            MarkdownPieceWorker::shared().waitUntilIdle(600000);
        }
        TranscriptView view;
        view.resize(720, 900);
        view.show();
        view.setEntries(ChatTranscriptBuilder::entries({ reply }));
        QCoreApplication::processEvents();
        // The reader has read every row.
        TranscriptAccessible::setObserver(&bridgeEvent);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
        for (int row = 0; row < list->childCount(); ++row)
            if (QAccessibleTextInterface* read = list->child(row)->textInterface())
                benchmark::DoNotOptimize(read->text(0, read->characterCount()));
        if (kind == 1) {
            reply.isStreaming = false;
            reply.id = id + QStringLiteral("-stored");
            reply.body = QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        }
        Steps steps;
        const auto step = [&] {
            const double start = threadMilliseconds();
            view.setEntries(ChatTranscriptBuilder::entries({ reply }));
            view.viewport()->repaint();
            return threadMilliseconds() - start;
        };
        steps.swap = step();
        MarkdownPieceWorker::shared().waitUntilIdle(600000);
        steps.pieces = step();
        // The turns of the event loop after (rows laid out in idle slices, a row told again once
        // its interval passed), each measured alone.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 700) {
            const double start = threadMilliseconds();
            QCoreApplication::processEvents();
            steps.after = std::max(steps.after, threadMilliseconds() - start);
        }
        steps.rows = view.rowCount();
        TranscriptAccessible::setObserver(nullptr);
        return steps;
    };
    // The first reply shown loads the fonts and fills the caches a running application has long
    // had.
    static bool warm = false;
    if (!warm) {
        warm = true;
        worstStep(300 * 1024);
    }
    for (auto _ : state) {
        const Steps small = worstStep(300 * 1024);
        const Steps large = worstStep(3 << 20);
        state.counters["worst_step_300KB_ms"] = small.worst();
        state.counters["worst_step_3MB_ms"] = large.worst();
        state.counters["ratio"] = small.worst() > 0 ? large.worst() / small.worst() : 0;
        state.counters["swap_3MB_ms"] = large.swap;
        state.counters["pieces_3MB_ms"] = large.pieces;
        state.counters["after_3MB_ms"] = large.after;
        state.counters["rows_3MB"] = double(large.rows);
    }
    state.SetLabel(names[kind]);
}
BENCHMARK(BM_PieceSwapUnderAReader)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A realistic reply of about `bytes` with `definitions` link reference definitions spread
// through it, each referred to from the text.
QString replyWithDefinitions(int bytes, int definitions)
{
    const QString base = VorixTest::longMarkdownReply(bytes);
    QString text;
    text.reserve(base.size() + definitions * 60);
    const qsizetype every = std::max<qsizetype>(1, base.size() / std::max(1, definitions));
    int made = 0;
    qsizetype from = 0;
    while (from < base.size()) {
        qsizetype at = base.indexOf(QStringLiteral("\n\n"), from + every);
        at = at < 0 ? base.size() : at + 2;
        text += base.mid(from, at - from);
        from = at;
        if (made < definitions) {
            text += QStringLiteral("See [the notes on %1][note%1] and [the step][note%2].\n\n"
                                   "[note%1]: https://example.com/notes/%1\n\n")
                        .arg(made)
                        .arg(made / 2);
            ++made;
        }
    }
    return text;
}

// A reply streamed in 2,000-character deltas, each one a frame on the GUI thread: the rows made
// again (the reply's pieces of its text before, the last reaching to its end), the rows whose
// piece changed laid out again (the growing piece extended in place) and the bottom of the
// viewport painted; then, once the worker thread has cut the new text, the same again with its
// pieces, as the chat column does when told. Cases that stream megabytes start with the reply
// most of the way in (`start_ms` is that first build) and time the last deltas. Reports the worst
// and mean frame and the worst time spent making the rows.
void BM_StreamedReply(benchmark::State& state)
{
    static const char* const names[] = { "1 MB with 500 definitions, 2,000-char deltas",
        "1 MB with 20,000 definitions, last 20 deltas", "10 MB, last 20 deltas" };
    const int kind = int(state.range(0));
    const QString text = kind == 0 ? replyWithDefinitions(1 << 20, 500)
        : kind == 1                ? replyWithDefinitions(1 << 20, 20000)
                                   : VorixTest::longMarkdownReply(10 << 20);
    constexpr qsizetype delta = 2000;
    const qsizetype first = kind == 0 ? delta : text.size() - 20 * delta;
    const TranscriptRowContext context = rowContext();
    QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ChatMessageDisplay reply = assistantReply(runID("stream"), {});
        QList<ChatTranscriptEntry> shown;
        std::vector<std::unique_ptr<TranscriptRowLayout>> layouts;
        double worstRows = 0;
        // One frame: the rows made and those at the bottom laid out again where they changed.
        const auto frame = [&] {
            const double before = threadMilliseconds();
            const QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries({ reply });
            worstRows = std::max(worstRows, threadMilliseconds() - before);
            layouts.resize(std::size_t(entries.size()));
            qreal filled = 0;
            QPainter painter(&viewport);
            painter.setClipRect(viewport.rect());
            for (qsizetype i = entries.size() - 1; i >= 0 && filled < 900; --i) {
                auto& layout = layouts[std::size_t(i)];
                if (!layout || i >= shown.size() || !(shown[i] == entries[i])) {
                    layout.reset();
                    layout = TranscriptRowLayout::make(entries[i], int(kWidth), context);
                }
                filled += layout->height();
                painter.save();
                painter.translate(0, 900 - filled);
                layout->paint(painter, {});
                painter.restore();
            }
            painter.end();
            shown = entries;
            return threadMilliseconds() - before;
        };
        double worst = 0;
        double total = 0;
        double start = 0;
        int frames = 0;
        for (qsizetype length = first;; length = std::min(length + delta, text.size())) {
            reply.body = text.left(length);
            double ms = frame();
            MarkdownPieceWorker::shared().waitUntilIdle(600000);
            const double cut = frame();
            if (length == first) {
                start = ms + cut;
                worstRows = 0;
            } else {
                worst = std::max({ worst, ms, cut });
                total += ms + cut;
                frames += 2;
            }
            if (length == text.size())
                break;
        }
        state.counters["start_ms"] = start;
        state.counters["worst_frame_ms"] = worst;
        state.counters["mean_frame_ms"] = frames > 0 ? total / frames : 0;
        state.counters["worst_rows_ms"] = worstRows;
        state.counters["pieces"] = double(shown.size());
    }
    state.SetLabel(names[kind]);
}
BENCHMARK(BM_StreamedReply)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Replies full of emoji, and the same layouts with CJK characters in the emoji's places: an
// emoji should cost about what a CJK character does once the first of its kind has been drawn.
namespace {

QString emojiText(std::initializer_list<char32_t> codePoints)
{
    return QString::fromUcs4(codePoints.begin(), qsizetype(codePoints.size()));
}

// Emoji of every build: faces, objects, skin tones, ZWJ sequences, flags, keycaps and text
// symbols asked to show as emoji, about 300 kinds.
QStringList mixedEmoji()
{
    QStringList kinds;
    for (char32_t c = 0x1F600; c <= 0x1F64F; ++c)
        kinds << emojiText({ c });
    for (char32_t c = 0x1F300; c <= 0x1F3F0; c += 2)
        kinds << emojiText({ c });
    for (const char32_t hand : { 0x1F44D, 0x1F44B, 0x1F44F, 0x1F64F, 0x270C })
        for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone)
            kinds << emojiText({ hand, tone });
    kinds << emojiText({ 0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467 })
          << emojiText({ 0x1F469, 0x200D, 0x1F4BB }) << emojiText({ 0x1F9D1, 0x200D, 0x1F680 })
          << emojiText({ 0x1F3F3, 0xFE0F, 0x200D, 0x1F308 })
          << emojiText({ 0x1F469, 0x1F3FD, 0x200D, 0x1F52C });
    const QString regions = QStringLiteral("DEFRGBUSJPCNINBRITESCAMXKRAUNLSECHPLTRUAZAEGARNGKE");
    for (qsizetype i = 0; i + 1 < regions.size(); i += 2)
        kinds << emojiText({ 0x1F1E6 + char32_t(regions[i].unicode() - u'A'),
            0x1F1E6 + char32_t(regions[i + 1].unicode() - u'A') });
    for (char32_t digit = u'0'; digit <= u'9'; ++digit)
        kinds << emojiText({ digit, 0xFE0F, 0x20E3 });
    for (const char32_t symbol : { 0x2764, 0x2600, 0x2714, 0x2708, 0x263A })
        kinds << emojiText({ symbol, 0xFE0F });
    return kinds;
}

// The emoji reply of a kind, or the same text with a CJK character for each emoji.
QString emojiReply(int kind, bool cjk)
{
    const auto cjkFor = [](qsizetype i) { return QString(QChar(char16_t(0x4E00 + i % 2000))); };
    switch (kind) {
    case 0: // 2,200 of one emoji in a 6.6 KB reply
        return (cjk ? QStringLiteral("\u4E2D ") : emojiText({ 0x1F600, u' ' })).repeated(2200);
    case 1: { // 20,000 mixed emoji, 20 to a paragraph
        const QStringList kinds = mixedEmoji();
        QString text;
        for (qsizetype i = 0; i < 20000; ++i) {
            text += cjk ? cjkFor(i) : kinds[i % kinds.size()];
            text += (i + 1) % 20 == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
        }
        return text;
    }
    default: { // a table of flags: 250 rows of 9 cells, two flags to a cell
        const QStringList kinds = mixedEmoji();
        const auto flags = std::find_if(kinds.begin(), kinds.end(), [](const QString& k) {
            return k.size() == 4 && k.front().isHighSurrogate()
                && QChar::surrogateToUcs4(k[0], k[1]) >= 0x1F1E6
                && QChar::surrogateToUcs4(k[0], k[1]) <= 0x1F1FF;
        });
        const qsizetype first = flags - kinds.begin();
        const qsizetype count = 25;
        QString text = QStringLiteral("| region |");
        for (int c = 1; c < 10; ++c)
            text += QStringLiteral(" flags %1 |").arg(c);
        text += QStringLiteral("\n|---|") + QStringLiteral("---|").repeated(9);
        text += QLatin1Char('\n');
        qsizetype n = 0;
        for (int r = 0; r < 250; ++r) {
            text += QStringLiteral("| %1 |").arg(r);
            for (int c = 1; c < 10; ++c) {
                for (int f = 0; f < 2; ++f, ++n) {
                    text += QLatin1Char(' ');
                    text += cjk ? cjkFor(n) : kinds[first + n % count];
                }
                text += QStringLiteral(" |");
            }
            text += QLatin1Char('\n');
        }
        return text;
    }
    }
}

// Each emoji reply, and its CJK twin, measured in GUI-thread processor time as the transcript
// shows it: `show_ms` makes its rows and lays out and paints those filling a 900-px viewport at
// its end, `paint_ms` paints them again, `worst_piece_ms` is the costliest row of the reply laid
// out and painted alone (its first 900 px). `first_show_ms` and `first_worst_piece_ms` are the
// first times, which measure and draw each kind of emoji for the first time. `document_ms`
// builds, lays out and paints the first screen of the whole reply as one document.
void BM_EmojiReply(benchmark::State& state)
{
    static const char* const names[]
        = { "2,200 of one emoji, 6.6 KB", "20,000 mixed emoji", "table of 4,500 flags" };
    const int kind = int(state.range(0));
    const bool cjk = state.range(1) != 0;
    const QString text = emojiReply(kind, cjk);
    const TranscriptRowContext context = rowContext();
    const auto style = VorixChatStructuredTextStyle::init();
    QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    const auto show = [&](const QString& id, double* paint) {
        const double start = threadMilliseconds();
        const QList<ChatTranscriptEntry> entries
            = ChatTranscriptBuilder::entries({ assistantReply(id, text) });
        std::vector<std::unique_ptr<TranscriptRowLayout>> shown;
        qreal filled = 0;
        QPainter painter(&viewport);
        painter.setClipRect(viewport.rect());
        for (qsizetype i = entries.size() - 1; i >= 0 && filled < 900; --i) {
            shown.push_back(TranscriptRowLayout::make(entries[i], int(kWidth), context));
            filled += shown.back()->height();
            painter.save();
            painter.translate(0, 900 - filled);
            shown.back()->paint(painter, {});
            painter.restore();
        }
        const double showed = threadMilliseconds() - start;
        const double again = threadMilliseconds();
        filled = 0;
        for (const auto& layout : shown) {
            filled += layout->height();
            painter.save();
            painter.translate(0, 900 - filled);
            layout->paint(painter, {});
            painter.restore();
        }
        *paint = threadMilliseconds() - again;
        return std::pair { showed, entries };
    };
    for (auto _ : state) {
        double paint = 0;
        const double first = show(QStringLiteral("emoji-first"), &paint).first;
        const auto [showed, entries] = show(QStringLiteral("emoji-again"), &paint);
        // Every row laid out and painted alone, twice: the first time also fills Qt's glyph
        // cache with the emoji the first screen did not show.
        double worstPiece[2] = { 0, 0 };
        for (int pass = 0; pass < 2; ++pass) {
            for (const ChatTranscriptEntry& entry : entries) {
                const auto* piece = entry.item.as<ChatTranscriptItem::AssistantTextSegment>();
                if (!piece)
                    continue;
                worstPiece[pass] = std::max(worstPiece[pass],
                    pieceAloneMs(*piece, QStringLiteral("-alone%1").arg(pass), context, viewport));
            }
        }
        const double start = threadMilliseconds();
        showWhole(text, style, viewport);
        state.counters["first_show_ms"] = first;
        state.counters["show_ms"] = showed;
        state.counters["paint_ms"] = paint;
        state.counters["first_worst_piece_ms"] = worstPiece[0];
        state.counters["worst_piece_ms"] = worstPiece[1];
        state.counters["document_ms"] = threadMilliseconds() - start;
        state.counters["rows"] = double(entries.size());
    }
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(QLatin1String(names[kind]),
                           cjk ? QStringLiteral("CJK in place of emoji") : QStringLiteral("emoji"))
                       .toStdString());
}
BENCHMARK(BM_EmojiReply)
    ->ArgsProduct({ { 0, 1, 2 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A reply of emoji never seen before (each once), in paragraphs or as the cells of a table of ten
// columns, shown as the transcript shows it, in
// GUI-thread processor time: `first_step_ms` lays out and paints its row at once, emoji past the
// first few standing as placeholders; `worst_slice_ms` is the longest turn of the event loop
// while they are measured in slices (`measuring_ms` of wall time in all), `after_measured_ms`
// lays the row out and paints it again once they are; `worst_step_ms` is the longest of the
// three. `all_at_once_ms` is the same row with every emoji measured where it is met and drawn
// for the first time, as before (painted at twice the scale, where Qt keeps no pixels of them
// yet).
void BM_DistinctEmoji(benchmark::State& state)
{
    static const TranscriptRowContext context = rowContext();
    static QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    static QImage doubled = [] {
        QImage image(2 * int(kWidth), 1800, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        return image;
    }();
    const bool table = state.range(1) != 0;
    constexpr int columns = 10;
    QString body = table ? QStringLiteral("|%1\n|%2\n")
                               .arg(QStringLiteral(" c |").repeated(columns),
                                   QStringLiteral("---|").repeated(columns))
                         : QString();
    int count = 0;
    for (char32_t c = 0x1F300; c < 0x1FAFF && count < int(state.range(0)); ++c) {
        if (!u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION))
            continue;
        const QString emoji = QString::fromUcs4(&c, 1);
        if (!table)
            body += emoji + u' ';
        else
            body += (count % columns == 0 ? QStringLiteral("| ") : QString()) + emoji
                + (count % columns == columns - 1 ? QStringLiteral(" |\n") : QStringLiteral(" | "));
        ++count;
    }
    const auto showRow = [&](bool budget, QImage& into) {
        const QList<ChatTranscriptEntry> entries
            = ChatTranscriptBuilder::entries({ assistantReply(runID("emoji"), body) });
        const double before = threadMilliseconds();
        std::optional<EmojiMeasuring::Budget> scope;
        if (budget)
            scope.emplace();
        const auto layout = TranscriptRowLayout::make(entries.last(), int(kWidth), context);
        QPainter painter(&into);
        painter.setClipRect(QRect(0, 0, int(kWidth), 900));
        layout->paint(painter, {});
        return threadMilliseconds() - before;
    };
    bool measured = false;
    QObject::connect(
        &EmojiMeasuring::shared(), &EmojiMeasuring::measured, [&] { measured = true; });
    // Fonts loaded and the placeholder's emoji measured, as in a running application.
    showRow(true, viewport);
    EmojiMeasuring::shared().waitUntilIdle(600000);
    for (auto _ : state) {
        EmojiGlyphCache::clear();
        measured = false;
        const double first = showRow(true, viewport);
        double worstSlice = 0;
        QElapsedTimer measuring;
        measuring.start();
        while (!measured && measuring.elapsed() < 600000) {
            const double before = threadMilliseconds();
            QCoreApplication::processEvents();
            worstSlice = std::max(worstSlice, threadMilliseconds() - before);
        }
        const double measuringMs = double(measuring.elapsed());
        const double again = showRow(true, viewport);
        EmojiGlyphCache::clear();
        const double allAtOnce = showRow(false, doubled);
        state.counters["first_step_ms"] = first;
        state.counters["worst_slice_ms"] = worstSlice;
        state.counters["after_measured_ms"] = again;
        state.counters["worst_step_ms"] = std::max({ first, worstSlice, again });
        state.counters["measuring_ms"] = measuringMs;
        state.counters["all_at_once_ms"] = allAtOnce;
    }
    state.SetLabel(QString::number(count).toStdString()
        + (table ? " distinct emoji in a table" : " distinct emoji"));
}
BENCHMARK(BM_DistinctEmoji)
    ->Args({ 1000, 0 })
    ->Args({ 1200, 1 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The first reply in a script Qt 6.4 finds no font for (Thaana: its font is installed, but Qt
// shapes the script only with fonts whose layout tables name it, which this one's do not, and
// would then try every installed font), shown as the transcript shows it: its row laid out and
// painted, in GUI-thread processor time. A paragraph, a heading and bold text: three fonts, each
// of which a search would go through every installed font for. `first_step_ms` is the first time
// in the process, `again_ms` the same reply under another identifier right after,
// `worst_step_ms` the larger. Run it alone: a benchmark before it that met the script, or loaded
// the fonts, has paid already.
void BM_ScriptWithoutFont(benchmark::State& state)
{
    static const TranscriptRowContext context = rowContext();
    static QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    const QString dhivehi = QString::fromUtf8("\u078B\u07A8\u0788\u07AC\u0780\u07A8");
    const QString body = QStringLiteral("# %1\n\n%1 %1 **%1** %1.\n").arg(dhivehi);
    const auto showRow = [&] {
        const QList<ChatTranscriptEntry> entries
            = ChatTranscriptBuilder::entries({ assistantReply(runID("no-font"), body) });
        const double before = threadMilliseconds();
        EmojiMeasuring::Budget budget;
        const auto layout = TranscriptRowLayout::make(entries.last(), int(kWidth), context);
        QPainter painter(&viewport);
        painter.setClipRect(viewport.rect());
        layout->paint(painter, {});
        return threadMilliseconds() - before;
    };
    for (auto _ : state) {
        const double first = showRow();
        const double again = showRow();
        state.counters["first_step_ms"] = first;
        state.counters["again_ms"] = again;
        state.counters["worst_step_ms"] = std::max(first, again);
    }
    state.SetLabel("Thaana: a heading, a paragraph, bold");
}
BENCHMARK(BM_ScriptWithoutFont)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every shape the script without a font (Thaana) was slow in, shown as the view shows it, in
// GUI-thread processor time: the user's bubble, a styled span followed by more text (bold,
// emphasis, a link), a code line past the long bound, a code line streamed past it, and a
// working-memory title (a wrapped label of mixed scripts and an emoji). Each once and 200 times
// over (`_1` and `_200`, with the ratio); `worst_step_ms` is the costliest of them all (goal:
// under 50 ms). Run it alone, as the benchmark above.
void BM_ScriptShapes(benchmark::State& state)
{
    static const TranscriptRowContext context = rowContext();
    static QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    const QString word = QString::fromUtf8("\u078B\u07A8\u0788\u07AC\u0780\u07A8");
    const QString phrase = QString::fromUtf8("\u0784\u07A6\u0790\u07B0");
    const auto paintRow = [&](const ChatTranscriptEntry& entry) {
        const double before = threadMilliseconds();
        EmojiMeasuring::Budget budget;
        const auto layout = TranscriptRowLayout::make(entry, int(kWidth), context);
        QPainter painter(&viewport);
        painter.setClipRect(viewport.rect());
        layout->paint(painter, {});
        return threadMilliseconds() - before;
    };
    const auto reply = [&](const QString& body) {
        const QList<ChatTranscriptEntry> entries
            = ChatTranscriptBuilder::entries({ assistantReply(runID("shape"), body) });
        return paintRow(entries.last());
    };
    struct Shape
    {
        const char* name;
        std::function<double(int repeats)> show;
    };
    const Shape shapes[] = {
        { "bubble",
            [&](int repeats) {
                ChatMessageDisplay message = assistantReply(runID("bubble"), QString());
                message.role = ChatRole::user;
                message.body
                    = QStringLiteral("A: %1 %2 and x ").arg(word, phrase).repeated(repeats);
                double worst = 0;
                for (const ChatTranscriptEntry& entry : ChatTranscriptBuilder::entries({ message }))
                    worst = std::max(worst, paintRow(entry));
                return worst;
            } },
        { "bold_then_text",
            [&](int repeats) {
                return reply(QStringLiteral("Name: **%1** and x\n\n").arg(word).repeated(repeats));
            } },
        { "emphasis_then_text",
            [&](int repeats) {
                return reply(QStringLiteral("x *%1* y\n\n").arg(word).repeated(repeats));
            } },
        { "link_then_text",
            [&](int repeats) {
                return reply(
                    QStringLiteral("[%1](https://e.com) and x\n\n").arg(word).repeated(repeats));
            } },
        { "long_code_line",
            [&](int repeats) {
                return reply(
                    QStringLiteral("```\n%1 = \"%2\";\n```\n")
                        .arg(word, QStringLiteral("%1 x ").arg(word).repeated(400 * repeats)));
            } },
        { "streamed_code_line",
            [&](int repeats) {
                const QString id = runID("streamed");
                const QString line = QStringLiteral("%1 x ").arg(word).repeated(400 * repeats);
                double worst = 0;
                for (const int length : { 1000, 2100, int(line.size()) }) {
                    const QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries(
                        { assistantReply(id, QStringLiteral("```\n") + line.left(length)) });
                    worst = std::max(worst, paintRow(entries.last()));
                }
                return worst;
            } },
        { "working_memory_title",
            [&](int repeats) {
                const double before = threadMilliseconds();
                VorixLabel label(QStringLiteral("שלום مرحبا %1 %2 \U0001F44D\U0001F3FD ")
                                     .arg(word, phrase)
                                     .repeated(repeats),
                    VorixFont::system(13, QFont::DemiBold), VorixTheme::ColorRole::text);
                label.setWordWrap(true);
                label.resize(300, label.heightForWidth(300));
                QPainter painter(&viewport);
                label.render(&painter);
                return threadMilliseconds() - before;
            } },
    };
    // The interface's fonts and symbols loaded, as in a window that shows a session: a bubble
    // and a reply in Latin letters.
    {
        ChatMessageDisplay message = assistantReply(runID("latin"), QStringLiteral("Hello"));
        message.role = ChatRole::user;
        paintRow(ChatTranscriptBuilder::entries({ message }).last());
        reply(QStringLiteral("Name: **Ada** and `x` in [a link](https://e.com).\n\n```\nx\n```\n"));
    }
    for (auto _ : state) {
        double worst = 0;
        for (const Shape& shape : shapes) {
            const double once = shape.show(1);
            const double many = shape.show(200);
            const std::string name = shape.name;
            state.counters[name + "_ms_1"] = once;
            state.counters[name + "_ms_200"] = many;
            state.counters[name + "_ratio"] = once > 0 ? many / once : 0;
            worst = std::max({ worst, once, many });
        }
        state.counters["worst_step_ms"] = worst;
    }
    state.SetLabel("Thaana in every shape");
}
BENCHMARK(BM_ScriptShapes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The heap as the application keeps it, for the memory figures.
    ProcessHeap::shareOneHeap();
    QApplication app(argc, argv);
    ProcessHeap::keepLargeBlocksMapped();
    // The installed fonts read for the scripts Qt passes over, as the application starts reading
    // them at launch; waited for here, as a window shown a moment later finds them read.
    ScriptFontCover::learn();
    ScriptFontCover::familyFor(QChar::Script_Thaana);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
