#include "BenchHarness.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstdio>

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
    std::printf("%-40s %12s %10s %10s %12s\n", "case", "size", "runs", "ms/run", "Mpixel/s");
    QHash<QString, double> medians;
    auto key = [](const QString& name, QSize size) {
        return QStringLiteral("%1@%2x%3").arg(name).arg(size.width()).arg(size.height());
    };
    for (const Case& c : cases()) {
        if (!filter.isEmpty() && !c.name.contains(filter, Qt::CaseInsensitive))
            continue;
        for (const QSize& size : c.sizes) {
            std::function<void()> work = c.prepare(size);
            work(); // warm up
            QElapsedTimer timer;
            std::vector<double> times;
            timer.start();
            while (timer.elapsed() < minSeconds * 1000 || times.size() < 3) {
                QElapsedTimer one;
                one.start();
                work();
                times.push_back(one.nsecsElapsed() / 1e6);
                if (times.size() >= 1000)
                    break;
            }
            std::sort(times.begin(), times.end());
            const double median = times[times.size() / 2];
            const double mpix = double(size.width()) * size.height() / 1e6;
            std::printf("%-40s %5dx%-6d %10zu %10.3f %12.1f", qPrintable(c.name), size.width(), size.height(),
                        times.size(), median, mpix / (median / 1000.0));
            medians.insert(key(c.name, size), median);
            const auto base = medians.constFind(key(c.baseline, size));
            if (!c.baseline.isEmpty() && base != medians.constEnd())
                std::printf("   %.2fx %s", median / base.value(), qPrintable(c.baseline));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
