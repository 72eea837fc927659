#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <vector>

// A small benchmark harness: each case runs at several sizes and prints the
// median time of a run (wall clock, and the process's processor time, which
// a busy machine disturbs less), megapixels per second and page faults per
// run; a case that includes 1000 x 1000 also prints how its time grows from
// there to each larger size, beside the growth in pixels. Cases register themselves from their
// own files.
class BenchHarness
{
public:
    struct Case
    {
        QString name;
        std::vector<QSize> sizes;
        // Prepares the inputs for one size and returns the work to time.
        std::function<std::function<void()>(QSize)> prepare;
    };

    static std::vector<Case>& cases();
    static bool add(const QString& name, std::vector<QSize> sizes,
                    std::function<std::function<void()>(QSize)> prepare);
    // Runs the cases whose names contain `filter` (all when empty).
    static int run(const QString& filter, double minSeconds);
};

#define MIROVANE_BENCH_CONCAT2(a, b) a##b
#define MIROVANE_BENCH_CONCAT(a, b) MIROVANE_BENCH_CONCAT2(a, b)
#define MIROVANE_BENCH(name, sizes, prepare) \
    static const bool MIROVANE_BENCH_CONCAT(benchRegistered_, __LINE__) = BenchHarness::add(name, sizes, prepare)
