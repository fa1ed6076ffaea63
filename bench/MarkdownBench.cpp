// Assistant replies as markdown: parsing, building and laying out the painted document at the
// transcript's width, and a reply that streams in as many small deltas.
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MathFormula.h"
#include "Core/Markdown/VorixChatMarkdownCache.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "tests/support/LongReply.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr qreal kWidth = 800;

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
            const auto start = std::chrono::steady_clock::now();
            const QString source = text.left(text.size() * i / deltas);
            doc.update(VorixChatMarkdownCachedParser::parse(
                source, QStringLiteral("stream"), VorixColorScheme::dark));
            const qreal height = doc.height();
            QPainter painter(&viewport);
            painter.translate(0, std::min<qreal>(0, 900 - height));
            doc.draw(&painter, QRectF(0, std::max<qreal>(0, height - 900), kWidth, 900));
            painter.end();
            const double ms = std::chrono::duration<double, std::milli>(
                std::chrono::steady_clock::now() - start)
                                  .count();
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
    default: // 100,000 nested braces in a formula
        return QStringLiteral("$$")
            + nest(QStringLiteral("{"), QStringLiteral("x"), QStringLiteral("}"), 100000)
            + QStringLiteral("$$");
    }
}

void BM_HostileReply(benchmark::State& state)
{
    static const char* const names[] = { "megabyte line", "20,000-row table", "1,000 nested roots",
        "megabyte formula", "64 formulas at the length bound", "100,000 nested quotes",
        "100,000 nested lists", "100,000 nested braces" };
    const QString text = hostileReply(int(state.range(0)));
    const auto style = VorixChatStructuredTextStyle::init();
    QImage viewport(int(kWidth), 900, QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ChatMarkdownDocument doc(VorixMarkdown::parse(text), style);
        doc.setWidth(kWidth);
        benchmark::DoNotOptimize(doc.height());
        QPainter painter(&viewport);
        doc.draw(&painter, QRectF(0, 0, kWidth, 900));
        painter.end();
        worst = std::max(worst,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.SetLabel(names[state.range(0)]);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_HostileReply)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
