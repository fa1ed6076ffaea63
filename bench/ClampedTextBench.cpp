// A text kept to a few lines costs what those lines cost, whatever the length of the text: a
// label kept to three lines asked for its sizes (its preferred and least size, its height at its
// width) and painted, and a working-memory card built around a note, laid out and painted as the
// panel shows it, each with a short note and with a note whose first line is 100 kB of emoji,
// in the same run, with the ratio of the large to the small.
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A note of `size` UTF-16 units on its first line: a short sentence, or emoji of several kinds
// with no space between them. `variant` makes each text new, so no measure kept for an earlier
// one answers for it.
QString noteOf(qsizetype size, int variant)
{
    QString text = QStringLiteral("Note %1: ").arg(variant);
    if (size < 100) {
        text += QStringLiteral("ship the release notes before lunch");
        return text;
    }
    static const QString emoji[] = { QStringLiteral("😀"), QStringLiteral("🚀"),
        QStringLiteral("👩‍👩‍👧"), QStringLiteral("🇫🇷"), QStringLiteral("✅"), QStringLiteral("🗄️") };
    for (int i = 0; text.size() < size; ++i)
        text += emoji[i % 6];
    return text + QStringLiteral("\nThe second line.");
}

// The time, in milliseconds, of a label kept to three lines 360 pixels wide asked for its sizes
// and painted, averaged over a few new texts.
double labelCostMs(qsizetype size)
{
    static int variant = 0;
    constexpr int rounds = 5;
    QElapsedTimer timer;
    qint64 total = 0;
    for (int i = 0; i < rounds; ++i) {
        VorixLabel label(noteOf(size, ++variant), VorixFont::system(13),
            VorixTheme::ColorRole::text);
        label.setMaximumLineCount(3);
        timer.start();
        const QSize hint = label.sizeHint();
        const QSize least = label.minimumSizeHint();
        label.resize(360, label.heightForWidth(360));
        (void)label.grab();
        total += timer.nsecsElapsed();
        benchmark::DoNotOptimize(hint);
        benchmark::DoNotOptimize(least);
    }
    return double(total) / 1e6 / rounds;
}

// The time, in milliseconds, of a working-memory card for a note, from the backend's answer to
// the card painted 360 pixels wide, averaged over a few new notes. The card is painted as the
// window paints it: its hidden details (the whole note, for when it is opened) are not laid out
// until opened.
double cardCostMs(qsizetype size)
{
    static int variant = 0;
    constexpr int rounds = 5;
    QElapsedTimer timer;
    qint64 total = 0;
    for (int i = 0; i < rounds; ++i) {
        ++variant;
        const QByteArray answer = QJsonDocument(QJsonObject {
                                                    { "id", QStringLiteral("n%1").arg(variant) },
                                                    { "content", noteOf(size, variant) },
                                                    { "pinned_at", "2026-12-01T08:00:00Z" },
                                                })
                                      .toJson(QJsonDocument::Compact);
        timer.start();
        const std::optional<WorkingMemoryItemDisplay> item
            = WorkingMemoryItemDisplay::fromJSONObject(QJsonDocument::fromJson(answer).object());
        if (!item)
            return -1;
        auto card = std::make_unique<WorkingMemoryCard>(*item, WorkingMemoryCard::Actions {});
        card->resize(360, card->heightForWidth(360) > 0 ? card->heightForWidth(360)
                                                        : card->sizeHint().height());
        card->show();
        QCoreApplication::processEvents();
        card->repaint();
        total += timer.nsecsElapsed();
    }
    return double(total) / 1e6 / rounds;
}

void report(benchmark::State& state, double (*cost)(qsizetype))
{
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        small = cost(40);
        large = cost(100'000);
    }
    state.counters["short_ms"] = small;
    state.counters["emoji_100k_ms"] = large;
    state.counters["ratio"] = small > 0 ? large / small : 0;
}

void BM_ClampedLabelSizes(benchmark::State& state) { report(state, labelCostMs); }
void BM_WorkingMemoryCardNote(benchmark::State& state) { report(state, cardCostMs); }
BENCHMARK(BM_ClampedLabelSizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkingMemoryCardNote)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
