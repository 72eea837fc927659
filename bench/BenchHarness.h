#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <vector>

// A small benchmark harness: each case runs at several sizes and prints
// megapixels per second, so growth with size shows. Cases register
// themselves from their own files.
class BenchHarness
{
public:
    struct Case
    {
        QString name;
        std::vector<QSize> sizes;
        // Prepares the inputs for one size and returns the work to time.
        std::function<std::function<void()>(QSize)> prepare;
        // A case timed earlier in the same run; its time at the same size
        // is printed beside this one's as a ratio.
        QString baseline;
    };

    static std::vector<Case>& cases();
    static bool add(const QString& name, std::vector<QSize> sizes,
                    std::function<std::function<void()>(QSize)> prepare);
    static bool addAgainst(const QString& name, const QString& baseline, std::vector<QSize> sizes,
                           std::function<std::function<void()>(QSize)> prepare);
    // Runs the cases whose names contain `filter` (all when empty).
    static int run(const QString& filter, double minSeconds);
};

#define MIROVANE_BENCH_CONCAT2(a, b) a##b
#define MIROVANE_BENCH_CONCAT(a, b) MIROVANE_BENCH_CONCAT2(a, b)
#define MIROVANE_BENCH(name, sizes, prepare) \
    static const bool MIROVANE_BENCH_CONCAT(benchRegistered_, __LINE__) = BenchHarness::add(name, sizes, prepare)
// A case timed against `baseline`, which must be registered before it.
#define MIROVANE_BENCH_AGAINST(name, baseline, sizes, prepare) \
    static const bool MIROVANE_BENCH_CONCAT(benchRegistered_, __LINE__) = \
        BenchHarness::addAgainst(name, baseline, sizes, prepare)
