#include "BenchHarness.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Median
{
    QSize size;
    double wallMs;
    double cpuMs;
};

// Growth is read against this size: a cost that grows faster than the
// pixels from here on is a cliff (memory, cache), not pixel work.
const QSize growthBase(1000, 1000);

void printGrowth(const std::vector<Median>& medians)
{
    const auto base = std::find_if(medians.begin(), medians.end(),
                                   [](const Median& m) { return m.size == growthBase; });
    if (base == medians.end() || base->wallMs <= 0 || base->cpuMs <= 0)
        return;
    const double basePixels = double(growthBase.width()) * growthBase.height();
    std::printf("  growth from %dx%d:", growthBase.width(), growthBase.height());
    for (const Median& m : medians) {
        const double pixels = double(m.size.width()) * m.size.height();
        if (pixels <= basePixels)
            continue;
        std::printf("  %dx%d x%.1f (cpu x%.1f, pixels x%.0f)", m.size.width(), m.size.height(),
                    m.wallMs / base->wallMs, m.cpuMs / base->cpuMs, pixels / basePixels);
    }
    std::printf("\n");
}

} // namespace

std::vector<BenchHarness::Case>& BenchHarness::cases()
{
    static std::vector<Case> all;
    return all;
}

bool BenchHarness::add(const QString& name, std::vector<QSize> sizes,
                       std::function<std::function<void()>(QSize)> prepare)
{
    cases().push_back(Case{name, std::move(sizes), std::move(prepare)});
    return true;
}

namespace {

// One size of a case: its work, and every timed run of it.
struct SizeRuns
{
    QSize size;
    std::function<void()> work;
    int repeats = 1;
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    long faults = 0;

    void runOnce()
    {
        const long faultsBefore = minorFaults();
        const double cpuBefore = processCpuMs();
        QElapsedTimer one;
        one.start();
        work();
        wallMs.push_back(double(one.nsecsElapsed()) / 1e6);
        cpuMs.push_back(processCpuMs() - cpuBefore);
        faults += minorFaults() - faultsBefore;
    }
};

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Time each round gives each size: enough runs of a small size that all
// sizes see the machine in the same state, whatever else it is doing.
constexpr double sliceMs = 20.0;
constexpr size_t maxRuns = 1000;

} // namespace

int BenchHarness::run(const QString& filter, double minSeconds)
{
    std::printf("%-40s %12s %8s %10s %10s %10s %11s\n", "case", "size", "runs", "ms/run", "cpu ms/run", "Mpixel/s",
                "faults/run");
    for (const Case& c : cases()) {
        if (!filter.isEmpty() && !c.name.contains(filter, Qt::CaseInsensitive))
            continue;
        // Every size is prepared first and then run in rounds, each size in
        // turn, so that a change in the machine's load touches all sizes
        // alike and the growth between them stays true.
        std::vector<SizeRuns> sizes;
        for (const QSize& size : c.sizes) {
            SizeRuns s;
            s.size = size;
            s.work = c.prepare(size);
            QElapsedTimer warm;
            warm.start();
            s.work(); // warm up
            const double estimate = std::max(double(warm.nsecsElapsed()) / 1e6, 1e-3);
            s.repeats = std::max(1, int(sliceMs / estimate));
            sizes.push_back(std::move(s));
        }
        QElapsedTimer timer;
        timer.start();
        const double budgetMs = minSeconds * 1000 * double(sizes.size());
        for (int round = 0; round < 3 || timer.elapsed() < budgetMs; ++round) {
            bool full = true;
            for (SizeRuns& s : sizes) {
                for (int i = 0; i < s.repeats && s.wallMs.size() < maxRuns; ++i)
                    s.runOnce();
                full = full && s.wallMs.size() >= maxRuns;
            }
            if (full)
                break;
        }

        std::vector<Median> medians;
        for (const SizeRuns& s : sizes) {
            const double median = medianOf(s.wallMs);
            const double cpuMedian = medianOf(s.cpuMs);
            const double mpix = double(s.size.width()) * s.size.height() / 1e6;
            std::printf("%-40s %5dx%-6d %8zu %10.3f %10.3f %10.1f %11.0f\n", qPrintable(c.name), s.size.width(),
                        s.size.height(), s.wallMs.size(), median, cpuMedian, mpix / (median / 1000.0),
                        double(s.faults) / double(s.wallMs.size()));
            medians.push_back({s.size, median, cpuMedian});
        }
        printGrowth(medians);
        std::fflush(stdout);
    }
    return 0;
}
