/*
 * Checks the layer record: its defaults, the period each depth gives, and how reshuffling fills
 * every depth-variation copy from two draws of a random source. One test scripts the draws and
 * traces each copy's asked ranges and resulting shift. Another walks every outcome once with
 * EveryOutcome and sums the fair chance of each shift against worked fractions. A last test checks
 * that the global hand-over slot shares ownership of a layer, and leaves it empty.
 */
#include "ScriptedRandom.h"
#include "platform/RandomSource.h"
#include "shell/cLayer.h"
#include "shell/Module1Globals.h"

#include <QtTest>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using Range = std::pair<int, int>;
// Lets QTest data columns hold std::vector values, as the worked rows and chance lists do.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Walks every outcome of a copy's two draws in turn, one outcome a copy, and
// notes the chance each outcome has with a fair source, until every outcome
// has come once.
class EveryOutcome : public RandomSource
{
public:
    // One entry per outcome pair, in walk order, each the product of the two draws' fair chances;
    // filled only on the first pass, so entry k belongs to copy k.
    std::vector<double> chances;

    int inRange(int low, int high) override
    {
        // Counts both ends of the range: 0 to 4 gives 5 values.
        const int size = high - low + 1;
        // The first draw of a pair only notes its range size and answers the current first value;
        // the second draw needs that size to wrap the walk.
        if (m_onFirst) {
            m_onFirst = false;
            m_firstSize = size;
            return low + m_first;
        }
        m_onFirst = true;
        const int answer = low + m_second;
        // Once the walk has gone round, later copies repeat outcomes and add no chances.
        if (!m_walked)
            chances.push_back(1.0 / m_firstSize / size);
        // Advances like an odometer: the second value runs through its range, then the first steps
        // on. The second's size is read afresh on each call, since its range may differ with the
        // first answer.
        if (++m_second == size) {
            m_second = 0;
            if (++m_first == m_firstSize) {
                m_first = 0;
                m_walked = true;
            }
        }
        return answer;
    }

private:
    bool m_onFirst = true;
    bool m_walked = false;
    int m_first = 0;
    int m_second = 0;
    // Starts at 1 so the division never sees zero; a first draw always sets it before a second
    // reads it.
    int m_firstSize = 1;
};

} // namespace

class LayerRecordTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newLayerDefaults()
    {
        const cLayer layer;
        QVERIFY(!layer.Image);
        QCOMPARE(layer.Y, 0);
        QCOMPARE(layer.Depth, 2);
        QCOMPARE(layer.ImageDepthWidth(), 65);
        QVERIFY(!layer.UseDepthVariation);
        QCOMPARE(layer.DepthVariationAmount, 0);
        QCOMPARE(layer.Name, QStringLiteral("New Layer"));
        QVERIFY(layer.WhiteTransparent);
        QCOMPARE(layer.dragStartY, 0);
        QVERIFY(!layer.dragIsSelected);
        QCOMPARE(layer.X, 0);
        // One copy per variation, all starting at 0.
        QCOMPARE(layer.DepthVariations.size(), size_t(101));
        for (auto v : layer.DepthVariations)
            QCOMPARE(v, 0);
        QCOMPARE(layer.Type, 1);
        QCOMPARE(layer.ObjectCountLimit, 17);
    }

    void depthPeriods_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("period");
        QTest::newRow("0 bottom") << 0 << 75;
        QTest::newRow("1") << 1 << 70;
        QTest::newRow("2 middle") << 2 << 65;
        QTest::newRow("3") << 3 << 60;
        QTest::newRow("4 top") << 4 << 55;
        // Depths outside 0 to 4 give a period of 0.
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("5") << 5 << 0;
    }

    void depthPeriods()
    {
        QFETCH(int, depth);
        QFETCH(int, period);
        cLayer layer;
        layer.Depth = depth;
        QCOMPARE(layer.ImageDepthWidth(), period);
        // Reading the period leaves Depth as set.
        QCOMPARE(layer.Depth, depth);
    }

    // Worked draws: the answers are cycled over the 101 copies in pairs (99
    // stands for the top of the range asked), so copy k takes pair k modulo
    // the number of pairs. The second draw reaches three below the first.
    void reshuffleDrawsTwoNumbersForEveryCopy_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<std::vector<int>>("answers");
        QTest::addColumn<int>("firstTop");
        QTest::addColumn<std::vector<int>>("secondTops");
        QTest::addColumn<std::vector<int>>("shifts");
        QTest::newRow("offset 1: first 0 to 4, second at its top")
            << 0 << std::vector<int>{0, 99, 1, 99, 2, 99, 3, 99, 4, 99} << 4 << std::vector<int>{0, 0, 0, 0, 1}
            << std::vector<int>{0, 0, 0, 0, 1};
        QTest::newRow("offset 2: first 5, 4, 3, second at its top")
            << 1 << std::vector<int>{5, 99, 4, 99, 3, 99} << 5 << std::vector<int>{2, 1, 0} << std::vector<int>{2, 1, 0};
        QTest::newRow("offset 3: first at its top, second 1, 0, top")
            << 2 << std::vector<int>{6, 1, 6, 0, 99, 99} << 6 << std::vector<int>{3, 3, 3} << std::vector<int>{1, 0, 3};
        QTest::newRow("offset 4: first 7, 5, 7, second top, top, 2")
            << 3 << std::vector<int>{7, 99, 5, 99, 7, 2} << 7 << std::vector<int>{4, 2, 4} << std::vector<int>{4, 2, 2};
    }

    void reshuffleDrawsTwoNumbersForEveryCopy()
    {
        QFETCH(int, amount);
        QFETCH(std::vector<int>, answers);
        QFETCH(int, firstTop);
        QFETCH(std::vector<int>, secondTops);
        QFETCH(std::vector<int>, shifts);
        cLayer layer;
        layer.DepthVariationAmount = amount;
        // Filled with 77, a value no row expects, so any copy left unwritten would show.
        layer.DepthVariations.fill(77);
        ScriptedRandom random;
        random.answers = answers;
        layer.ReshuffleDepthVariations(random);

        // Exactly two draws per copy, in copy order.
        QCOMPARE(random.calls.size(), size_t(2 * cLayer::DepthVariationCount));
        for (size_t k = 0; k < size_t(cLayer::DepthVariationCount); ++k) {
            // Row one has five pairs, so copy 7 takes pair 2: first draw 2, second range 0 to 0,
            // shift 0.
            const size_t pair = k % shifts.size();
            QCOMPARE(random.calls[2 * k], Range(0, firstTop));
            QCOMPARE(random.calls[2 * k + 1], Range(0, secondTops[pair]));
            QCOMPARE(layer.DepthVariations[k], std::int64_t(shifts[pair]));
        }
        // The amount is only read, never changed.
        QCOMPARE(layer.DepthVariationAmount, amount);
    }

    // With a fair source most copies keep their place and the larger shifts
    // grow rarer; the largest is the offset row's number.
    void shiftsComeWithTheirChances_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<std::vector<double>>("chances");  // of shift 0, 1, ...
        // Worked: the first draw is 0 to 4; the second is 0 to 0 except after 4, when it is 0 to
        // 1. The six outcomes have chances 1/5 four times and 1/10 twice. Only 4 then 1 shifts, so
        // shift 1 has 1/10 and shift 0 has 4/5 + 1/10 = 9/10.
        QTest::newRow("offset 1") << 0 << std::vector<double>{9 / 10.0, 1 / 10.0};
        QTest::newRow("offset 2") << 1 << std::vector<double>{29 / 36.0, 5 / 36.0, 1 / 18.0};
        QTest::newRow("offset 3") << 2 << std::vector<double>{61 / 84.0, 13 / 84.0, 1 / 12.0, 1 / 28.0};
        QTest::newRow("offset 4") << 3
                                  << std::vector<double>{317 / 480.0, 77 / 480.0, 47 / 480.0, 9 / 160.0, 1 / 40.0};
    }

    void shiftsComeWithTheirChances()
    {
        QFETCH(int, amount);
        QFETCH(std::vector<double>, chances);
        cLayer layer;
        layer.DepthVariationAmount = amount;
        EveryOutcome random;
        layer.ReshuffleDepthVariations(random);

        // Every outcome fits among the copies, so the walk is complete.
        QVERIFY(random.chances.size() < size_t(cLayer::DepthVariationCount));
        // Sums the chance of each walked copy's outcome under the shift that copy got.
        std::map<std::int64_t, double> chanceOf;
        for (size_t k = 0; k < random.chances.size(); ++k)
            chanceOf[layer.DepthVariations[k]] += random.chances[k];
        // No shift beyond the expected ones may appear.
        QCOMPARE(chanceOf.size(), chances.size());
        for (size_t shift = 0; shift < chances.size(); ++shift) {
            QVERIFY2(chanceOf.count(std::int64_t(shift)), qPrintable(QStringLiteral("no shift %1").arg(shift)));
            // Compared within a tolerance, as sums of doubles are not exact.
            QVERIFY2(std::abs(chanceOf[std::int64_t(shift)] - chances[shift]) < 1e-12,
                     qPrintable(QStringLiteral("shift %1: %2").arg(shift).arg(chanceOf[std::int64_t(shift)])));
        }
    }

    // The slot keeps a layer alive after its list has let it go.
    void handOverSlotKeepsTheLayer()
    {
        std::vector<std::shared_ptr<cLayer>> list{std::make_shared<cLayer>()};
        Module1::useThisLayer = list[0];
        list.clear();
        QVERIFY(Module1::useThisLayer);
        QCOMPARE(Module1::useThisLayer->Name, QStringLiteral("New Layer"));
        // Clears the global so the layer does not outlive the test.
        Module1::useThisLayer.reset();
    }
};

// Runs under a core application, as no widgets are needed.
QTEST_GUILESS_MAIN(LayerRecordTest)
#include "test_LayerRecord.moc"
