// The main of the benchmarks that build widgets: an application on the offscreen platform (unless
// another is asked for) with the font substitutions the application installs, so text is laid
// out and painted as the application would.
#include "VorixUI/Theme/VorixFont.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    VorixFont::installSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
