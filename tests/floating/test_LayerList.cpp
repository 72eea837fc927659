// The floating-objects layers without a window: the list in drawing order
// with its selection, the rows the layer popup shows, reordering, deleting,
// and picking and dragging layers on the view.

#include "floating/LayerList.h"
#include "platform/FrameworkException.h"

#include <QtTest>

namespace {

// A layer named `name` whose picture is `height` rows high, at row `y`.
std::shared_ptr<cLayer> layer(const QString& name, int y = 0, int height = 20)
{
    auto result = std::make_shared<cLayer>();
    result->Name = name;
    result->Y = y;
    result->Image = Picture::create(65, height);
    return result;
}

// A, B and C at rows 0, 100 and 200, each 20 rows high, `selected` chosen.
LayerList threeLayers(int selected = 1)
{
    LayerList list;
    list.append(layer(QStringLiteral("A"), 0));
    list.append(layer(QStringLiteral("B"), 100));
    list.append(layer(QStringLiteral("C"), 200));
    list.select(selected);
    return list;
}

QStringList names(const LayerList& list)
{
    QStringList result;
    for (const auto& l : list.layers())
        result << l->Name;
    return result;
}

QList<int> picked(const LayerList& list)
{
    QList<int> result;
    for (int i = 0; i < list.count(); ++i)
        if (list.layers()[size_t(i)]->dragIsSelected)
            result << i;
    return result;
}

} // namespace

class LayerListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addingPutsTheLayerOnTopAndSelectsIt()
    {
        LayerList list;
        QCOMPARE(list.selected(), -1);
        QVERIFY(!list.selectedLayer());
        QCOMPARE(list.newLayerName(), QStringLiteral("Layer 0"));
        const auto first = layer(list.newLayerName());
        list.append(first);
        QCOMPARE(list.newLayerName(), QStringLiteral("Layer 1"));
        list.append(layer(QStringLiteral("Renamed in the editor")));
        QCOMPARE(list.rows(), QStringList({"Layer 0", "Renamed in the editor"}));
        QCOMPARE(list.selected(), 1);
        list.select(0);
        QCOMPARE(list.selectedLayer(), first);
        // A name changed in place shows in the rows as it is now.
        first->Name = QStringLiteral("Fish");
        QCOMPARE(list.rows(), QStringList({"Fish", "Renamed in the editor"}));
    }

    void selectionOnlyNamesListedLayers()
    {
        LayerList list = threeLayers();
        list.select(3);
        QCOMPARE(list.selected(), -1);
        list.select(-7);
        QCOMPARE(list.selected(), -1);
        list.select(2);
        // Layers taken out of the list behind its back leave no selection.
        list.layers().pop_back();
        QCOMPARE(list.selected(), -1);
        QVERIFY(!list.selectedLayer());
    }

    void deleting_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("the third of five: the first is chosen")
            << 5 << 2 << true << QStringList({"Layer 0", "Layer 1", "Layer 3", "Layer 4"}) << 0;
        QTest::newRow("the first") << 3 << 0 << true << QStringList({"Layer 1", "Layer 2"}) << 0;
        QTest::newRow("the last") << 3 << 2 << true << QStringList({"Layer 0", "Layer 1"}) << 0;
        QTest::newRow("the only one") << 1 << 0 << true << QStringList() << -1;
        QTest::newRow("nothing selected") << 3 << -1 << false << QStringList({"Layer 0", "Layer 1", "Layer 2"}) << -1;
        QTest::newRow("empty list") << 0 << -1 << false << QStringList() << -1;
    }

    void deleting()
    {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(bool, removed);
        QFETCH(QStringList, left);
        QFETCH(int, selectedAfter);
        LayerList list;
        for (int i = 0; i < count; ++i)
            list.append(layer(list.newLayerName()));
        list.select(selected);
        QCOMPARE(list.removeSelected(), removed);
        QCOMPARE(names(list), left);
        QCOMPARE(list.rows(), left);
        QCOMPARE(list.selected(), selectedAfter);
        // Names count the layers listed now, so they can repeat.
        if (count == 5)
            QCOMPARE(list.newLayerName(), QStringLiteral("Layer 4"));
    }

    void arrowsMoveTheSelectedLayerOnePlace_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("moves");  // d = down (later), u = up (earlier)
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<bool>("lastMoved");
        QTest::newRow("B down") << 1 << "d" << QStringList({"A", "C", "B"}) << 2 << true;
        QTest::newRow("B down and up") << 1 << "du" << QStringList({"A", "B", "C"}) << 1 << true;
        QTest::newRow("B down, up, up") << 1 << "duu" << QStringList({"B", "A", "C"}) << 0 << true;
        QTest::newRow("B up twice: stops at the bottom") << 1 << "uu" << QStringList({"B", "A", "C"}) << 0 << false;
        QTest::newRow("C down: already on top") << 2 << "d" << QStringList({"A", "B", "C"}) << 2 << false;
        QTest::newRow("nothing selected, down") << -1 << "d" << QStringList({"A", "B", "C"}) << -1 << false;
        QTest::newRow("nothing selected, up") << -1 << "u" << QStringList({"A", "B", "C"}) << -1 << false;
    }

    void arrowsMoveTheSelectedLayerOnePlace()
    {
        QFETCH(int, selected);
        QFETCH(QString, moves);
        QFETCH(QStringList, order);
        QFETCH(int, selectedAfter);
        QFETCH(bool, lastMoved);
        LayerList list = threeLayers(selected);
        const auto chosen = list.selectedLayer();
        bool moved = false;
        for (QChar move : moves)
            moved = move == QLatin1Char('d') ? list.moveSelectedDown() : list.moveSelectedUp();
        QCOMPARE(moved, lastMoved);
        QCOMPARE(names(list), order);
        QCOMPARE(list.rows(), order);
        QCOMPARE(list.selected(), selectedAfter);
        // The selection stays with the layer that moved.
        QCOMPARE(list.selectedLayer(), chosen);
    }

    void picking_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QList<int>>("layers");
        // A at 0..20, B at 100..120, C at 200..220 (pictures 20 rows high).
        QTest::newRow("top row of B") << 1 << 100 << false << true << QList<int>{1};
        QTest::newRow("row just below B's picture") << 1 << 120 << false << true << QList<int>{1};
        QTest::newRow("above B") << 1 << 99 << false << false << QList<int>{};
        QTest::newRow("below B's band") << 1 << 121 << false << false << QList<int>{};
        QTest::newRow("C with B selected") << 1 << 210 << false << true << QList<int>{2};
        QTest::newRow("A with nothing selected") << -1 << 0 << false << true << QList<int>{0};
        QTest::newRow("shift on no layer picks all") << 1 << 50 << true << true << QList<int>{0, 1, 2};
        QTest::newRow("shift on a layer picks all") << 1 << 105 << true << true << QList<int>{0, 1, 2};
    }

    void picking()
    {
        QFETCH(int, selected);
        QFETCH(int, row);
        QFETCH(bool, shift);
        QFETCH(bool, taken);
        QFETCH(QList<int>, layers);
        LayerList list = threeLayers(selected);
        // Left over from an earlier press: every press starts afresh.
        for (const auto& l : list.layers())
            l->dragIsSelected = true;
        QCOMPARE(list.pick(row, shift), taken);
        QCOMPARE(picked(list), layers);
        for (int i : layers)
            QCOMPARE(list.layers()[size_t(i)]->dragStartY, row);
        QCOMPARE(list.selected(), selected);
    }

    // Where bands overlap the selected layer wins, and after it the layer
    // drawn lowest, not the one on top.
    void overlappingBandsPickTheSelectedFirst()
    {
        LayerList list = threeLayers(2);
        list.layers()[2]->Y = 110;  // C overlaps B on rows 110..120
        QVERIFY(list.pick(115, false));
        QCOMPARE(picked(list), QList<int>{2});
        list.select(0);
        QVERIFY(list.pick(115, false));
        QCOMPARE(picked(list), QList<int>{1});
        list.select(-1);
        QVERIFY(list.pick(115, false));
        QCOMPARE(picked(list), QList<int>{1});
    }

    void shiftOnAnEmptyListIsTaken()
    {
        LayerList list;
        QVERIFY(list.pick(50, true));
        QVERIFY(!list.pick(50, false));
        QVERIFY(!list.dragTo(80));
    }

    void draggingMovesThePickedLayersByTheMouse()
    {
        LayerList list = threeLayers(1);
        QVERIFY(list.pick(105, false));
        QVERIFY(list.dragTo(135));
        QVERIFY(list.dragTo(125));
        QCOMPARE(list.layers()[1]->Y, 120);
        QCOMPARE(list.layers()[0]->Y, 0);
        QCOMPARE(list.layers()[2]->Y, 200);
        // A step onto the row of the last one moves nothing.
        QVERIFY(!list.dragTo(125));
        // Up past the top: no limit.
        QVERIFY(list.pick(125, false));
        QVERIFY(list.dragTo(-20));
        QCOMPARE(list.layers()[1]->Y, -25);

        // With Shift every layer moves, and their distances stay.
        QVERIFY(list.pick(50, true));
        QVERIFY(list.dragTo(57));
        QCOMPARE(list.layers()[0]->Y, 7);
        QCOMPARE(list.layers()[1]->Y, -18);
        QCOMPARE(list.layers()[2]->Y, 207);

        // A press on nothing lets every layer go.
        QVERIFY(!list.pick(1000, false));
        QVERIFY(!list.dragTo(1100));
        QCOMPARE(list.layers()[2]->Y, 207);
    }

    void aLayerWithoutAPictureCannotBeHit()
    {
        cLayer bare;
        QVERIFY_THROWS_EXCEPTION(FrameworkException, LayerList::hitBandContains(bare, 0));
        LayerList list = threeLayers(-1);
        list.layers()[0]->Image.reset();
        QVERIFY_THROWS_EXCEPTION(FrameworkException, list.pick(150, false));
    }
};

QTEST_MAIN(LayerListTest)
#include "test_LayerList.moc"
