/*
 * Window tests for frmFringe, the Fringe Tool dialog, driven through its controls and its
 * updateDisplay drawing. layerOf makes the layer under edit, with its mask, before
 * frmFringe::instance() is called, so the window opens on that layer. The tests check the designed
 * layout, the preview on a 100x100 black canvas, and that the preview matches what
 * FloatingRenderer draws of the layer after Apply. They also check when the preview is rebuilt and
 * repainted, that Cancel leaves the layer untouched, that Apply rewrites it, and that only the
 * buttons close the window. WindowFixture::reset runs around each test, and its scripted dialogs
 * drive the modal case.
 */
#include "ScriptedUserDialogs.h"
#include "TestPictures.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "floating/FloatingRenderer.h"
#include "layers/frmFringe.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Transforms.h"
#include "shell/cLayer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QtTest>

using namespace WindowTests;

namespace {

constexpr QRgb White = 0xffffffffu;
constexpr QRgb Black = 0xff000000u;
constexpr QRgb Opaque = 0xff000000u;
constexpr QRgb Clear = 0xffffffffu;

using TestPictures::pixelsOf;

// The columns of one row of a preview that are not black.
QPair<int, int> litColumns(const Picture& surface, int y)
{
    // Both stay -1 when every pixel in the row is black.
    int first = -1, last = -1;
    for (int x = 0; x < surface.width(); ++x) {
        if (surface.pixel(x, y) != Black) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

} // namespace

class FrmFringeTest : public QObject
{
    Q_OBJECT

    ScriptedUserDialogs* dialogs = nullptr;

    // A layer with a w x h picture of one colour, white transparent.
    std::shared_ptr<cLayer> layerOf(int w, int h, QRgb colour)
    {
        // The layer becomes Module1::useThisLayer before CreateMask(true, ...) builds its mask
        // from the filled picture.
        auto layer = std::make_shared<cLayer>();
        layer->Image = Picture::create(w, h);
        layer->Image->fill(colour);
        Module1::useThisLayer = layer;
        Module1::CreateMask(true, layer->Image);
        return layer;
    }

    static PicturePtr preview(frmFringe* w)
    {
        // The surface is the same size as Canvas1, so pixel positions match those on the canvas.
        PicturePtr surface = Picture::create(100, 100);
        Graphics g(*surface);
        w->updateDisplay(g);
        return surface;
    }

private Q_SLOTS:
    // reset returns the scripted dialogs that onlyTheButtonsClose adds its script to.
    void init() { dialogs = &WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void controlsStandWhereDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("text");
        // An empty text means the control shows none.
        QTest::newRow("GroupBox1") << "GroupBox1" << "QGroupBox" << QRect(20, 14, 280, 213) << "";
        QTest::newRow("StaticText1") << "StaticText1" << "QLabel" << QRect(37, 38, 46, 20) << "Depth";
        QTest::newRow("PopupMenu1") << "PopupMenu1" << "QComboBox" << QRect(95, 38, 187, 20) << "Bottom";
        QTest::newRow("Canvas1") << "Canvas1" << "Canvas" << QRect(109, 76, 100, 100) << "";
        QTest::newRow("Slider1") << "Slider1" << "QSlider" << QRect(37, 189, 245, 25) << "";
        QTest::newRow("PushButton1") << "PushButton1" << "QPushButton" << QRect(220, 243, 80, 22) << "&Apply";
        QTest::newRow("PushButton2") << "PushButton2" << "QPushButton" << QRect(20, 243, 80, 22) << "&Cancel";
    }

    void controlsStandWhereDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, rect);
        QFETCH(QString, text);
        layerOf(10, 10, qRgb(1, 2, 3));
        frmFringe* w = frmFringe::instance();
        QWidget* c = w->control(name);
        QVERIFY2(c, qPrintable(name));
        // The class is read from the live widget's meta-object, not from the widget's name.
        QCOMPARE(QString::fromLatin1(c->metaObject()->className()), className);
        QCOMPARE(c->geometry(), rect);
        QVERIFY(c->isEnabled());
        QCOMPARE(textOf(c), text);
    }

    void windowStartsFromItsDesign()
    {
        layerOf(10, 10, qRgb(1, 2, 3));
        frmFringe* w = frmFringe::instance();
        QCOMPARE(w->windowTitle(), QStringLiteral("Fringe Tool"));
        QCOMPARE(w->contentSize(), QSize(320, 281));
        QVERIFY(!w->hasCloseBox());
        QVERIFY(w->PushButton1()->isDefault());
        QCOMPARE(w->PopupMenu1()->count(), 3);
        QCOMPARE(w->PopupMenu1()->itemText(1), QStringLiteral("Middle"));
        QCOMPARE(w->PopupMenu1()->itemText(2), QStringLiteral("Top"));
        // The slider runs 1..255 and starts at 255, so a fresh window applies only to pure white.
        QCOMPARE(w->Slider1()->minimum(), 1);
        QCOMPARE(w->Slider1()->maximum(), 255);
        QCOMPARE(w->Slider1()->value(), 255);
        QCOMPARE(w->Slider1()->pageStep(), 5);
        QVERIFY(w->Slider1()->hasTracking());
        QCOMPARE(w->Canvas1()->focusPolicy(), Qt::NoFocus);
    }

    void previewShowsTheSqueezedResultOnBlack_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("first");  // -1: nothing lit
        QTest::addColumn<int>("last");
        // The lit spans follow from centring the preview widths: 12..86 is 75 columns, since (100
        // - 75) / 2 = 12; 17..81 is 65 columns; 22..76 is 55.
        QTest::newRow("Bottom, 255") << 0 << 255 << 12 << 86;
        QTest::newRow("Middle, 255") << 1 << 255 << 17 << 81;
        QTest::newRow("Top, 255") << 2 << 255 << 22 << 76;
        // Grey 240 is below 241, so the picture still shows at full width.
        QTest::newRow("Bottom, 241") << 0 << 241 << 12 << 86;
        // At 240 the grey is whitened and becomes transparent, leaving only the black background.
        QTest::newRow("Bottom, 240 whitens all") << 0 << 240 << -1 << -1;
    }

    void previewShowsTheSqueezedResultOnBlack()
    {
        QFETCH(int, row);
        QFETCH(int, threshold);
        QFETCH(int, first);
        QFETCH(int, last);
        // At 120 rows the picture is taller than the 100-row canvas.
        auto layer = layerOf(150, 120, qRgb(240, 240, 240));
        const QList<QRgb> before = pixelsOf(*layer->Image);
        frmFringe* w = frmFringe::instance();
        w->PopupMenu1()->setCurrentIndex(row);
        w->Slider1()->setValue(threshold);
        PicturePtr shown = preview(w);
        // Taller than the canvas: every row is covered.
        for (int y : {0, 50, 99}) {
            QCOMPARE(litColumns(*shown, y), qMakePair(first, last));
            if (first >= 0)
                QCOMPARE(shown->pixel(first, y), qRgb(240, 240, 240));
        }
        // The preview works on a copy.
        QCOMPARE(pixelsOf(*layer->Image), before);
    }

    // What the tool shows is what the composition will show: the preview's
    // pixels are those the floating-objects renderer draws of the same layer
    // after Apply, at the chosen depth's width, on black.
    void previewIsWhatTheRendererDrawsAfterApply_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QSize>("size");
        // The row index selects the depth in the popup; depth is the layer's own value for the
        // same place (0, 2, 4), checked against PreviewWidthForRow below.
        QTest::newRow("Bottom, 75 wide") << 0 << 0 << 235 << QSize(300, 40);
        QTest::newRow("Middle, 65 wide") << 1 << 2 << 235 << QSize(300, 40);
        QTest::newRow("Top, 55 wide") << 2 << 4 << 235 << QSize(300, 40);
        QTest::newRow("Top, designed threshold") << 2 << 4 << 255 << QSize(300, 40);
        QTest::newRow("Bottom, stretched, taller than the canvas") << 0 << 0 << 200 << QSize(40, 160);
    }

    void previewIsWhatTheRendererDrawsAfterApply()
    {
        QFETCH(int, row);
        QFETCH(int, depth);
        QFETCH(int, threshold);
        QFETCH(QSize, size);
        // A detailed picture: dark and light stripes, noise, light fringes
        // and pure white, so that most of the squeeze mixes neighbours.
        auto layer = layerOf(size.width(), size.height(), White);
        // The seed depends on the data row, so each row gets different but repeatable pixels.
        QRandomGenerator rng(uint(row * 100 + threshold));
        for (int y = 0; y < size.height(); ++y) {
            QRgb* line = layer->Image->scanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                const int kind = int(rng.bounded(5));
                const int v = kind == 0 ? 255 : kind == 1 ? 180 + int(rng.bounded(76)) : int(rng.bounded(256));
                // The picture has stripes three columns wide: even stripes tie green to red, odd
                // stripes take a random blue.
                line[x] = (x / 3) % 2 == 0 ? qRgb(v, 255 - v / 2, v) : qRgb(v, v, int(rng.bounded(256)));
            }
        }
        // The mask is rebuilt after drawing, so the pure white pixels become transparent.
        Module1::CreateMask(true, layer->Image);

        frmFringe* w = frmFringe::instance();
        w->PopupMenu1()->setCurrentIndex(row);
        w->Slider1()->setValue(threshold);
        const PicturePtr shown = preview(w);
        // PushButton1 is Apply; it must rewrite the layer and close the window before the renderer
        // runs.
        w->PushButton1()->click();
        QVERIFY(w->isClosed());

        // The composition of that layer alone on black, placed where the
        // preview places it.
        layer->Depth = depth;
        // The depth's width must equal the width the preview uses for that row.
        const int width = int(layer->ImageDepthWidth());
        QCOMPARE(width, frmFringe::PreviewWidthForRow(row));
        // Centred as the preview centres it. For the tall case, Y = int((100 - 160) / 2.0) = -30,
        // so rows 30..129 fill the canvas.
        layer->X = (100 - width) / 2;
        layer->Y = int((100 - size.height()) / 2.0);
        FloatingRenderer::Scene scene;
        scene.mode = FloatingRenderer::SolidColor;
        scene.solidColor = qRgb(0, 0, 0);
        scene.layers = {layer};
        PicturePtr drawn = Picture::create(100, 100);
        FloatingRenderer().render(*drawn, scene);

        int differing = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                // Only the first copy: the renderer repeats the layer.
                const bool copy = x >= layer->X && x < layer->X + width;
                const QRgb expected = copy ? drawn->pixel(x, y) : Black;
                if (shown->pixel(x, y) != expected)
                    ++differing;
            }
        }
        // A count of differing pixels is reported instead of one failure per pixel.
        QCOMPARE(differing, 0);
        // And it is a real picture, not black alone.
        QVERIFY(shown->pixel(layer->X + width / 2, 50) != Black || shown->pixel(layer->X + 1, 50) != Black);
    }

    void thePreviewIsMadeOnChangeAndOnlyDrawnOnPaint()
    {
        layerOf(200, 50, qRgb(240, 240, 240));
        frmFringe* w = frmFringe::instance();
        // The window is shown and exposed first, so real paint events reach the canvas.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCoreApplication::processEvents();
        const PicturePtr first = w->shownPreview();
        QVERIFY(first);
        // Paints draw what was made.
        for (int i = 0; i < 3; ++i) {
            // repaint paints at once; each paint must reuse the stored preview, not build a new
            // one.
            w->Canvas1()->repaint();
            QCOMPARE(w->shownPreview(), first);
        }
        // A change makes it anew at once, before any paint.
        w->Slider1()->setValue(240);
        const PicturePtr whitened = w->shownPreview();
        QVERIFY(whitened != first);
        // At 240 the grey centre turns transparent and shows black, while the first preview showed
        // it as grey.
        QCOMPARE(whitened->pixel(50, 50), Black);
        QCOMPARE(first->pixel(50, 50), qRgb(240, 240, 240));
        w->PopupMenu1()->setCurrentIndex(2);
        QVERIFY(w->shownPreview() != whitened);
        // What the canvas shows is that picture.
        const QImage grabbed = w->Canvas1()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const PicturePtr last = w->shownPreview();
        for (int y = 0; y < 100; y += 9)
            for (int x = 0; x < 100; x += 3)
                QCOMPARE(grabbed.pixel(x, y), last->pixel(x, y));
    }

    void aTallPictureShowsItsMiddle()
    {
        // Rows 100..199 blue, the rest red: a 300-high picture shows only blue.
        auto layer = layerOf(75, 300, qRgb(200, 0, 0));
        for (int y = 100; y < 200; ++y)
            for (int x = 0; x < 75; ++x)
                layer->Image->setPixel(x, y, qRgb(0, 0, 200));
        frmFringe* w = frmFringe::instance();
        PicturePtr shown = preview(w);
        for (int y = 0; y < 100; ++y) {
            QCOMPARE(shown->pixel(12, y), qRgb(0, 0, 200));
            QCOMPARE(shown->pixel(86, y), qRgb(0, 0, 200));
            QCOMPARE(shown->pixel(11, y), Black);
        }
    }

    void changesRedrawThePreviewAtOnce()
    {
        layerOf(30, 30, qRgb(240, 240, 240));
        frmFringe* w = frmFringe::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Paints are counted right after each change, with no event loop run in between, so the
        // change itself must cause the repaint.
        PaintCounter counter(w->Canvas1());
        counter.reset();
        w->Slider1()->setValue(200);
        QVERIFY(counter.paints() > 0);
        counter.reset();
        w->PopupMenu1()->setCurrentIndex(1);
        QVERIFY(counter.paints() > 0);
    }

    void cancelLeavesThePictureAndMaskAsTheyWere()
    {
        // The one pure white pixel at (3, 3) is transparent once the mask is rebuilt, so the saved
        // mask is not all opaque.
        auto layer = layerOf(20, 10, qRgb(245, 245, 245));
        layer->Image->setPixel(3, 3, qRgb(255, 255, 255));
        Module1::CreateMask(true, layer->Image);
        const QList<QRgb> pixels = pixelsOf(*layer->Image);
        const QList<QRgb> mask = pixelsOf(layer->Image->mask());
        frmFringe* w = frmFringe::instance();
        // The slider and the popup are both changed, and a preview is made, before Cancel is
        // pressed.
        for (int v : {1, 100, 250})
            w->Slider1()->setValue(v);
        w->PopupMenu1()->setCurrentIndex(2);
        preview(w);
        w->PushButton2()->click();
        QVERIFY(w->isClosed());
        QCOMPARE(pixelsOf(*layer->Image), pixels);
        QCOMPARE(pixelsOf(layer->Image->mask()), mask);
    }

    void applyRewritesTheSamePictureAndTheNextOpeningStartsAfresh()
    {
        // Worked through at threshold 250: (250, 250, 250) becomes white, (250, 250, 249) is kept,
        // the pure white stays white, and (10, 0, 250) is kept. The mask is then clear on the two
        // whites only.
        auto layer = layerOf(4, 1, qRgb(250, 250, 250));
        layer->Image->setPixel(1, 0, qRgb(250, 250, 249));
        layer->Image->setPixel(2, 0, qRgb(255, 255, 255));
        layer->Image->setPixel(3, 0, qRgb(10, 0, 250));
        Module1::CreateMask(true, layer->Image);
        Picture* const identity = layer->Image.get();
        frmFringe* w = frmFringe::instance();
        w->PopupMenu1()->setCurrentIndex(2);
        w->Slider1()->setValue(250);
        w->PushButton1()->click();
        QVERIFY(w->isClosed());
        QCOMPARE(layer->Image.get(), identity);
        QCOMPARE(layer->Image->size(), QSize(4, 1));
        QCOMPARE(pixelsOf(*layer->Image), (QList<QRgb>{White, qRgb(250, 250, 249), White, qRgb(10, 0, 250)}));
        QCOMPARE(pixelsOf(layer->Image->mask()), (QList<QRgb>{Clear, Opaque, Clear, Opaque}));
        // Pending deferred deletions are processed before reopening, so the checks below see a
        // window that starts at its design values of 255 and Bottom.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        frmFringe* again = frmFringe::instance();
        QCOMPARE(again->Slider1()->value(), 255);
        QCOMPARE(again->PopupMenu1()->currentIndex(), 0);
    }

    void onlyTheButtonsClose()
    {
        layerOf(10, 10, qRgb(1, 2, 3));
        frmFringe* w = frmFringe::instance();
        bool survived = false;
        bool escaped = false;
        // The script runs while the modal window is up. A window-manager close must leave it open;
        // Escape must close it.
        dialogs->modalScripts.push_back([&](DesignWindow& window) {
            closeFromWindowManager(&window);
            survived = !window.isClosed();
            QTest::keyClick(&window, Qt::Key_Escape);
            escaped = window.isClosed();
        });
        // showModal returns only after the script has closed the window with Escape.
        w->showModal();
        QVERIFY(survived);
        QVERIFY(escaped);
    }
};

QTEST_MAIN(FrmFringeTest)
#include "test_frmFringe.moc"
