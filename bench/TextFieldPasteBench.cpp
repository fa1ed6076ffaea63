// A paste of text without a line break into the feedback editor, then five keys typed after it,
// at 100 kB and at 1 MB: what each costs the GUI thread, and the ratio of the large to the small.
// Bounded per line, the cost grows with the text (a ratio near 10), not with its square.
#include "VorixUI/RightPanel/FeedbackCard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

namespace {

struct Cost
{
    double pasteMs = 0;
    double keysMs = 0;
};

Cost pasteInto(qsizetype size)
{
    FeedbackCard card({}, {});
    card.resize(400, 400);
    card.show();
    QCoreApplication::processEvents();
    auto* editor = card.findChild<QPlainTextEdit*>(QStringLiteral("feedbackEditor"));
    editor->setFocus();
    const QString text(size, QLatin1Char('x'));
    QElapsedTimer timer;
    timer.start();
    editor->insertPlainText(text);
    editor->repaint();
    Cost cost;
    cost.pasteMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    // Keys typed one after another, each laid out before the next.
    for (const QChar key : QStringLiteral("abcde")) {
        editor->insertPlainText(QString(key));
        editor->repaint();
    }
    editor->repaint();
    cost.keysMs = double(timer.nsecsElapsed()) / 1e6;
    return cost;
}

void BM_PasteWithoutLineBreaks(benchmark::State& state)
{
    Cost small;
    Cost large;
    for (auto _ : state) {
        small = pasteInto(100'000);
        large = pasteInto(1'000'000);
    }
    state.counters["paste_100k_ms"] = small.pasteMs;
    state.counters["paste_1m_ms"] = large.pasteMs;
    state.counters["paste_ratio"] = small.pasteMs > 0 ? large.pasteMs / small.pasteMs : 0;
    state.counters["keys_100k_ms"] = small.keysMs;
    state.counters["keys_1m_ms"] = large.keysMs;
    state.counters["keys_ratio"] = small.keysMs > 0 ? large.keysMs / small.keysMs : 0;
}
BENCHMARK(BM_PasteWithoutLineBreaks)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
