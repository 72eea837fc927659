// Where the program's windows go on a screen, worked out on rectangles
// alone: every window's rule, each case with its worked position.

#include "hiddenimage/HiddenImageFit.h"
#include "platform/WindowPlacement.h"

#include <QMargins>
#include <QtTest>

namespace {

WindowPlacement::Rule ruleNamed(const QString& name, const QRect& other, const QPoint& chrome)
{
    if (name == QLatin1String("centred"))
        return WindowPlacement::centred();
    if (name == QLatin1String("centred across"))
        return WindowPlacement::centredAcross();
    if (name == QLatin1String("centred below the top"))
        return WindowPlacement::centredBelowTheTop();
    if (name == QLatin1String("centred when past far edge"))
        return WindowPlacement::centredWhenPastFarEdge();
    if (name == QLatin1String("on screen"))
        return WindowPlacement::onScreenWithChrome(false, chrome);
    if (name == QLatin1String("centred on screen"))
        return WindowPlacement::onScreenWithChrome(true, chrome);
    if (name == QLatin1String("beside"))
        return WindowPlacement::beside(other, 8);
    qFatal("no rule named %s", qPrintable(name));
}

// A menu bar's height: inside the window, so part of what is placed.
constexpr int MenuBar = 24;

} // namespace

class WindowPlacementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void place_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("other");
        QTest::addColumn<QPoint>("chrome");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<QPoint>("at");

        auto row = [](const char* name, const char* rule, QRect window, QRect area, QPoint at) {
            QTest::newRow(name) << QString::fromLatin1(rule) << window << area << QRect() << QPoint() << true << at;
        };

        // A new window in the middle of the screen; halves truncate.
        const QRect screen(0, 0, 1440, 900);
        row("centred", "centred", QRect(700, 10, 862, 540), screen, QPoint(289, 180));
        row("centred, larger than the area", "centred", QRect(0, 0, 1501, 1001), screen, QPoint(-30, -50));
        row("centred on an area below a panel", "centred", QRect(0, 0, 800, 600), QRect(0, 32, 1440, 868),
            QPoint(320, 166));
        row("centred across only", "centred across", QRect(10, 20, 869, 668), QRect(0, 0, 1280, 800),
            QPoint(205, 20));
        row("centred across, wider than the area", "centred across", QRect(10, 20, 1400, 668),
            QRect(0, 0, 1280, 800), QPoint(-60, 20));

        // The hidden-image window's first place: never above the area.
        row("first place", "centred below the top", QRect(0, 0, 869, 668), QRect(0, 0, 1280, 800), QPoint(205, 66));
        row("first place, higher than the area", "centred below the top", QRect(0, 0, 869, 900),
            QRect(0, 0, 1280, 800), QPoint(205, 0));
        row("first place, below a panel", "centred below the top", QRect(0, 0, 869, 900), QRect(0, 32, 1280, 768),
            QPoint(205, 32));

        // The hidden-image window pulled back onto the screen: only an axis
        // past the far edge moves; the left edge may hang up to 100 pixels
        // off the area, the top none.
        const QRect small(0, 0, 1280, 800);
        row("on the screen stays", "centred when past far edge", QRect(10, 20, 869, 668), small, QPoint(10, 20));
        row("right edge beyond: centred across", "centred when past far edge", QRect(300, 20, 1200, 668), small,
            QPoint(40, 20));
        row("right edge exactly on the screen stays", "centred when past far edge", QRect(80, 20, 1200, 668), small,
            QPoint(80, 20));
        row("bottom beyond: centred down", "centred when past far edge", QRect(10, 300, 869, 668), small,
            QPoint(10, 66));
        row("as high as the screen: top of the area, not below it", "centred when past far edge",
            QRect(0, 30, 1280, 800), small, QPoint(0, 0));
        row("area below a top panel", "centred when past far edge", QRect(0, 100, 869, 760), QRect(0, 32, 1280, 768),
            QPoint(0, 36));
        row("area of a second screen", "centred when past far edge", QRect(2000, 20, 1200, 668),
            QRect(1280, 0, 1920, 1080), QPoint(2000, 20));
        row("beyond a second screen", "centred when past far edge", QRect(2200, 20, 1200, 668),
            QRect(1280, 0, 1920, 1080), QPoint(1640, 20));
        row("left of the screen is not tested", "centred when past far edge", QRect(-50, -10, 400, 300), small,
            QPoint(-50, -10));
        row("hanging 100 off the left is kept", "centred when past far edge", QRect(10, 20, 1480, 600), small,
            QPoint(-100, 20));
        row("hanging 101 off the left goes to the edge", "centred when past far edge", QRect(10, 20, 1482, 600),
            small, QPoint(0, 20));

        // The floating-objects window's content area, without and with the
        // frame above and left of it.
        row("on screen stays", "on screen", QRect(100, 50, 1246, 802), screen, QPoint(100, 50));
        row("past the right edge", "on screen", QRect(300, 50, 1246, 802), screen, QPoint(97, 50));
        row("past the bottom only", "on screen", QRect(10, 200, 1246, 802), screen, QPoint(10, 49));
        row("touching the edges stays", "on screen", QRect(194, 98, 1246, 802), screen, QPoint(194, 98));
        row("larger than the screen", "on screen", QRect(30, 30, 1822, 934), screen, QPoint(0, 0));
        row("dragged off the left", "on screen", QRect(-40, 20, 862, 514), screen, QPoint(0, 20));
        row("centred, truncated", "centred on screen", QRect(0, 0, 1245, 801), screen, QPoint(97, 49));
        row("centred, larger", "centred on screen", QRect(500, 500, 1822, 934), screen, QPoint(0, 0));
        auto chromeRow = [](const char* name, const char* rule, QRect window, QPoint chrome, QPoint at) {
            QTest::newRow(name) << QString::fromLatin1(rule) << window << QRect(0, 0, 1440, 900) << QRect() << chrome
                                << true << at;
        };
        chromeRow("title and menu bar kept on the screen", "on screen", QRect(0, 10, 862, 514), QPoint(4, 52),
                  QPoint(4, 52));
        chromeRow("larger than the screen, chrome kept", "on screen", QRect(30, 30, 1822, 934), QPoint(4, 52),
                  QPoint(4, 52));
        chromeRow("centred below the chrome", "centred on screen", QRect(0, 0, 1246, 880), QPoint(4, 52),
                  QPoint(97, 52));
        chromeRow("clear of the chrome: untouched", "on screen", QRect(10, 60, 862, 514), QPoint(4, 52),
                  QPoint(10, 60));
        chromeRow("a frame inside the content counts as none", "on screen", QRect(-3, -5, 862, 514), QPoint(-2, -2),
                  QPoint(0, 0));

        // A tool window of 300 x 400 beside another window, 8 pixels off it.
        auto besideRow = [](const char* name, QRect other, QRect area, bool placed, QPoint at) {
            QTest::newRow(name) << QStringLiteral("beside") << QRect(0, 0, 300, 400) << area << other << QPoint()
                                << placed << at;
        };
        besideRow("room on the right", QRect(100, 50, 640, 480), QRect(0, 0, 1280, 1024), true, QPoint(748, 50));
        besideRow("right edge exactly reached", QRect(100, 50, 640, 480), QRect(0, 0, 1048, 1024), true,
                  QPoint(748, 50));
        besideRow("room on the left only", QRect(400, 50, 640, 480), QRect(0, 0, 1047, 1024), true, QPoint(92, 50));
        besideRow("left edge exactly reached", QRect(308, 50, 640, 480), QRect(0, 0, 1000, 1024), true, QPoint(0, 50));
        besideRow("no room on either side", QRect(307, 50, 640, 480), QRect(0, 0, 1000, 1024), false, QPoint());
        besideRow("low on the screen: pulled up", QRect(100, 700, 640, 200), QRect(0, 20, 1280, 1000), true,
                  QPoint(748, 620));
        besideRow("above the area: pulled down", QRect(100, -40, 640, 480), QRect(0, 20, 1280, 1000), true,
                  QPoint(748, 20));
        besideRow("area lower than the frame", QRect(100, 0, 640, 300), QRect(0, 0, 1280, 399), false, QPoint());
        besideRow("second screen", QRect(1400, 100, 640, 480), QRect(1280, 0, 1920, 1080), true, QPoint(2048, 100));
    }

    void place()
    {
        QFETCH(QString, rule);
        QFETCH(QRect, window);
        QFETCH(QRect, area);
        QFETCH(QRect, other);
        QFETCH(QPoint, chrome);
        QFETCH(bool, placed);
        QFETCH(QPoint, at);

        const std::optional<QPoint> result = WindowPlacement::place(window, area, ruleNamed(rule, other, chrome));
        QCOMPARE(result.has_value(), placed);
        if (placed)
            QCOMPARE(*result, at);

        // On a screen area elsewhere on the desktop, the same place, moved
        // with it.
        const QPoint shift(-1280, 30);
        const std::optional<QPoint> shifted = WindowPlacement::place(
            window.translated(shift), area.translated(shift), ruleNamed(rule, other.translated(shift), chrome));
        QCOMPARE(shifted.has_value(), placed);
        if (placed)
            QCOMPARE(*shifted, at + shift);

        // Beside another window the tool lies on the area and clear of it.
        if (rule == QLatin1String("beside") && placed) {
            const QRect tool(*result, window.size());
            QVERIFY(area.contains(tool));
            QVERIFY(!tool.intersects(other.adjusted(-7, 0, 7, 0)));
        }
    }


    // The first place of each window the program places, on common screens
    // and under frames of several window managers: the window with its
    // frame lies on the available area wherever it fits in it, and where it
    // cannot, its title bar's corner stays on it.
    void firstPlacesKeepTheWholeFrameOnTheScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("frame");

        const QList<QPair<const char*, QRect>> areas = {
            {"1024 x 600", QRect(0, 0, 1024, 600)},
            {"1280 x 700", QRect(0, 0, 1280, 700)},
            {"1366 x 768", QRect(0, 0, 1366, 768)},
            {"1366 x 768 over a panel", QRect(0, 0, 1366, 736)},
            {"1920 x 1080", QRect(0, 0, 1920, 1080)},
            {"1920 x 1080 below a panel, on a second screen", QRect(1366, 32, 1920, 1048)},
        };
        const QList<QPair<const char*, QMargins>> frames = {
            {"no frame", QMargins()},
            {"20-pixel title bar", QMargins(0, 20, 0, 0)},
            {"thin borders", QMargins(1, 20, 1, 1)},
            {"thick frame", QMargins(8, 31, 8, 8)},
        };
        for (const auto& [areaName, area] : areas)
            for (const auto& [frameName, frame] : frames)
                QTest::addRow("%s, %s", areaName, frameName) << area << frame;
    }

    void firstPlacesKeepTheWholeFrameOnTheScreen()
    {
        QFETCH(QRect, area);
        QFETCH(QMargins, frame);
        const QSize around(frame.left() + frame.right(), frame.top() + frame.bottom() + MenuBar);

        auto verifyPlaced = [&](const char* window, const QRect& outer) {
            if (outer.width() <= area.width() && outer.height() <= area.height()) {
                QVERIFY2(area.contains(outer), window);
            } else {
                QVERIFY2(area.contains(outer.topLeft()), window);
                QVERIFY2(outer.left() == area.left() || outer.width() <= area.width(), window);
                QVERIFY2(outer.top() == area.top() || outer.height() <= area.height(), window);
            }
        };
        // A window placed by its outer rectangle, as it stands before it
        // shows.
        auto placeOuter = [&](const QSize& content, const WindowPlacement::Rule& rule) {
            const QRect outer(QPoint(0, 0), content + around);
            const std::optional<QPoint> at = WindowPlacement::place(outer, area, rule);
            return at ? QRect(*at, outer.size()) : QRect();
        };

        verifyPlaced("launcher", placeOuter(QSize(441, 274), WindowPlacement::centred()));

        // The hidden-image window is fitted to the room the screen leaves
        // first, around the designed picture view and around a large one.
        for (const QSize view : {QSize(640, 480), QSize(1400, 1000)}) {
            const HiddenImageFit::Fit fit =
                HiddenImageFit::fitToCanvas(view, area.size() - around);
            const QRect outer = placeOuter(fit.window, WindowPlacement::centredBelowTheTop());
            verifyPlaced("hidden image", outer);
            QVERIFY(area.contains(outer));
        }

        // The floating-objects window centres its content, knowing what
        // stands above and left of it; at its first size and at its size
        // for 1024 x 768 pictures.
        const QPoint chrome(frame.left(), frame.top() + MenuBar);
        for (const QSize content : {QSize(862, 514), QSize(1246, 802)}) {
            const QRect inner(QPoint(500, 500), content);
            const std::optional<QPoint> at =
                WindowPlacement::place(inner, area, WindowPlacement::onScreenWithChrome(true, chrome));
            QVERIFY(at);
            verifyPlaced("floating objects", QRect(*at - chrome, content + around));
        }
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "test_WindowPlacement.moc"
