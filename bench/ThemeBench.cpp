// The theme's hot paths: every paint asks for role colours, and views draw their symbols on
// every paint from the symbol cache.
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

static void colorLookup(benchmark::State& state)
{
    int role = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VorixTheme::color(VorixTheme::ColorRole(role)));
        role = (role + 1) % VorixTheme::colorRoleCount;
    }
}
BENCHMARK(colorLookup);

static void cachedSymbolPixmap(benchmark::State& state)
{
    const QColor tint = VorixTheme::color(VorixTheme::ColorRole::textMuted);
    for (auto _ : state)
        benchmark::DoNotOptimize(VorixSymbols::pixmap(QStringLiteral("chevron.down"), 17, tint));
}
BENCHMARK(cachedSymbolPixmap);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
