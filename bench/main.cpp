#include "BenchHarness.h"
#include "platform/PixelMemory.h"

#ifdef MIROVANE_BENCH_WINDOWS
#include <QApplication>
using BenchApplication = QApplication;
#else
#include <QGuiApplication>
using BenchApplication = QGuiApplication;
#endif

// mirovane_bench [filter] [seconds per size]; mirovane_bench_windows, whose
// cases time a window's own work, takes the same arguments.
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    // The cases are timed as a document window runs them, with the memory
    // of dropped pictures kept for the next.
    const PixelMemory::Reuse reuse;
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const double seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 0.5;
    return BenchHarness::run(filter, seconds > 0 ? seconds : 0.5);
}
