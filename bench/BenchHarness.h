#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <vector>

// A small benchmark harness: each case runs at several sizes and prints the
// median time of a run twice: cold, on data that a sweep of a large buffer
// has just pushed out of the caches, as for a single action of a user; and
// warm, the same run again at once. Beside them megapixels per second (warm)
// and page faults per run. A case that includes 1000 x 1000 also prints how
// both times grow from there to each larger size, beside the growth in
// pixels: a warm 1000 x 1000 picture sits in the caches, a larger one
// cannot, so the cold growth shows the work's own and the warm growth adds
// the caches'. All sizes of a case run in turn, round after round, so that
// the machine's other load touches them alike. Cases register themselves
// from their own files.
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
