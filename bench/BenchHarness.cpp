#include "BenchHarness.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sys/resource.h>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

volatile std::uint64_t evictionSink = 0;

// Reads a buffer larger than the processor's caches, so that what a run
// works on comes from memory, as it does for a single action of a user.
// Reading, not writing: nothing of it is left to write back during the run.
void evictCaches()
{
    static const std::vector<std::uint64_t> sweep(size_t(128) << 17, 1); // 128 MiB
    std::uint64_t sum = 0;
    for (size_t i = 0; i < sweep.size(); i += 8) // one read a cache line
        sum += sweep[i];
    evictionSink = sum;
}

double timedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// One size of a case: its work, and every timed run of it.
struct SizeRuns
{
    QSize size;
    std::function<void()> work;
    int repeats = 1;
    std::vector<double> coldMs;
    std::vector<double> warmMs;
    long faults = 0;

    // A run on data that is not in the caches, then the same again at once.
    void runTwice()
    {
        evictCaches();
        const long faultsBefore = minorFaults();
        coldMs.push_back(timedMs(work));
        warmMs.push_back(timedMs(work));
        faults += minorFaults() - faultsBefore;
    }
};

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Growth is read against this size: a cost that grows faster than the
// pixels from here on is a cliff, not pixel work.
const QSize growthBase(1000, 1000);

void printGrowth(const char* what, const std::vector<std::pair<QSize, double>>& medians)
{
    const auto base = std::find_if(medians.begin(), medians.end(),
                                   [](const auto& m) { return m.first == growthBase; });
    if (base == medians.end() || base->second <= 0)
        return;
    const double basePixels = double(growthBase.width()) * growthBase.height();
    std::printf("  growth from %dx%d, %s:", growthBase.width(), growthBase.height(), what);
    for (const auto& [size, median] : medians) {
        const double pixels = double(size.width()) * size.height();
        if (pixels > basePixels)
            std::printf("  %dx%d x%.1f (pixels x%.0f)", size.width(), size.height(), median / base->second,
                        pixels / basePixels);
    }
    std::printf("\n");
}

// Time each round gives each size: enough runs of a small size that all
// sizes see the machine in the same state, whatever else it is doing.
constexpr double sliceMs = 20.0;
constexpr size_t maxRuns = 500;

} // namespace

std::vector<BenchHarness::Case>& BenchHarness::cases()
{
    static std::vector<Case> all;
    return all;
}

bool BenchHarness::add(const QString& name, std::vector<QSize> sizes,
                       std::function<std::function<void()>(QSize)> prepare)
{
    cases().push_back(Case{name, std::move(sizes), std::move(prepare), QString()});
    return true;
}

bool BenchHarness::addAgainst(const QString& name, const QString& baseline, std::vector<QSize> sizes,
                              std::function<std::function<void()>(QSize)> prepare)
{
    cases().push_back(Case{name, std::move(sizes), std::move(prepare), baseline});
    return true;
}

int BenchHarness::run(const QString& filter, double minSeconds)
{
    std::printf("%-40s %12s %6s %10s %10s %10s %11s\n", "case", "size", "runs", "cold ms", "warm ms",
                "Mpixel/s", "faults/run");
    const double evictMs = timedMs(evictCaches);
    // Cold and warm medians of every case run so far, for the cases timed
    // against one of them.
    QHash<QString, std::pair<double, double>> medians;
    auto key = [](const QString& name, QSize size) {
        return QStringLiteral("%1@%2x%3").arg(name).arg(size.width()).arg(size.height());
    };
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
            const double estimate = std::max(timedMs(s.work), 1e-3); // also warms up
            s.repeats = std::max(1, int(sliceMs / (2 * estimate + evictMs)));
            sizes.push_back(std::move(s));
        }
        QElapsedTimer timer;
        timer.start();
        const double budgetMs = minSeconds * 1000 * double(sizes.size());
        for (int round = 0; round < 3 || timer.elapsed() < budgetMs; ++round) {
            bool full = true;
            for (SizeRuns& s : sizes) {
                for (int i = 0; i < s.repeats && s.coldMs.size() < maxRuns; ++i)
                    s.runTwice();
                full = full && s.coldMs.size() >= maxRuns;
            }
            if (full)
                break;
        }

        std::vector<std::pair<QSize, double>> cold, warm;
        for (const SizeRuns& s : sizes) {
            const double coldMedian = medianOf(s.coldMs);
            const double warmMedian = medianOf(s.warmMs);
            const double mpix = double(s.size.width()) * s.size.height() / 1e6;
            std::printf("%-40s %5dx%-6d %6zu %10.3f %10.3f %10.1f %11.0f", qPrintable(c.name), s.size.width(),
                        s.size.height(), s.coldMs.size(), coldMedian, warmMedian, mpix / (warmMedian / 1000.0),
                        double(s.faults) / double(2 * s.coldMs.size()));
            medians.insert(key(c.name, s.size), {coldMedian, warmMedian});
            const auto base = medians.constFind(key(c.baseline, s.size));
            if (!c.baseline.isEmpty() && base != medians.constEnd())
                std::printf("   %.2fx cold, %.2fx warm of %s", coldMedian / base->first, warmMedian / base->second,
                            qPrintable(c.baseline));
            std::printf("\n");
            cold.emplace_back(s.size, coldMedian);
            warm.emplace_back(s.size, warmMedian);
        }
        printGrowth("cold", cold);
        printGrowth("warm", warm);
        std::fflush(stdout);
    }
    return 0;
}
