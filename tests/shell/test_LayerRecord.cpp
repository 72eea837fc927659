#include "shell/cLayer.h"
#include "shell/Module1Globals.h"

#include <QtTest>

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
        QCOMPARE(layer.Depth, depth);
    }

    // The slot keeps a layer alive after its list has let it go.
    void handOverSlotKeepsTheLayer()
    {
        std::vector<std::shared_ptr<cLayer>> list{std::make_shared<cLayer>()};
        Module1::useThisLayer = list[0];
        list.clear();
        QVERIFY(Module1::useThisLayer);
        QCOMPARE(Module1::useThisLayer->Name, QStringLiteral("New Layer"));
        Module1::useThisLayer.reset();
    }
};

QTEST_GUILESS_MAIN(LayerRecordTest)
#include "test_LayerRecord.moc"
