#include "BenchHarness.h"

#include <QApplication>

// mirovane_bench [filter] [seconds per size]
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets: some cases time a window's own work.
    QApplication app(argc, argv);
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const double seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 0.5;
    return BenchHarness::run(filter, seconds > 0 ? seconds : 0.5);
}
