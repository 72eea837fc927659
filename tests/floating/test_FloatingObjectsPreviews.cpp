// The side panel's three previews (the background, the selected layer's
// thumbnail, the overlay) are made when what they show changes and only
// drawn when their canvases paint. What they show must be what painting
// them straight from the window's state showed, to the pixel.

#include "FloatingWindowSupport.h"
#include "TestPictures.h"

#include "floating/FloatingRenderer.h"
#include "floating/UpDownArrows.h"
#include "platform/Graphics.h"
#include "platform/RectangleControl.h"

#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace FloatingTests;
using namespace WindowTests;

namespace {

// ------------------------------------------------------------------ the
// previews painted straight from the window's state, as each paint did.

void paintBackground(frmFloatingObjects& w, Graphics& g)
{
    // The first checked of RadioButton4 and RadioButton5 picks a solid fill from Rectangle1 or a
    // gradient between Rectangle2 and Rectangle3. With neither checked, an opened texture is drawn
    // whatever the tile mode. With neither checked and no texture, only the frame is painted and
    // the canvas's own background shows inside it.
    const int gW = g.width();
    const int gH = g.height();
    if (w.RadioButton4()->isChecked()) {
        g.setForeColor(w.Rectangle1()->fillColor());
        g.fillRect(0, 0, gW, gH);
    } else if (w.RadioButton5()->isChecked()) {
        const QRgb top = w.Rectangle2()->fillColor().rgb();
        const QRgb bottom = w.Rectangle3()->fillColor().rgb();
        // Each row n, from the last up to 0, is filled one pixel high with the colour
        // FloatingRenderer::gradientColor gives for row n of gH. The preview therefore uses the
        // same per-row formula as the full render.
        for (int n = gH - 1; n >= 0; --n) {
            g.setForeColor(QColor(FloatingRenderer::gradientColor(top, bottom, n, gH)));
            g.fillRect(0, n, gW, 1);
        }
    } else if (w.pBackgroundTexture) {
        const Picture& texture = *w.pBackgroundTexture;
        const int tw = texture.width();
        const int th = texture.height();
        // The 128 here is fixed and is not taken from gW or gH. A texture wider or taller than 128
        // is stretched over the 128 x 128 area. A smaller one is drawn at its own size and
        // centred: 100 x 100 lands at 14, 14, and 60 x 128 lands at 34, 0.
        if (tw > 128 || th > 128)
            g.drawPicture(texture, 0, 0, 128, 128, 0, 0, tw, th);
        else
            g.drawPicture(texture, (128 - tw) / 2, (128 - th) / 2);
    }
    // The frame is drawn after the contents so that it lies on top in every mode, including the
    // ones that paint nothing else.
    g.setForeColor(Qt::black);
    g.drawRect(0, 0, gW, gH);
}

void paintThumbnail(frmFloatingObjects& w, Graphics& g)
{
    // The index is -1 once the selection is cleared. An index outside myLayers, like a layer
    // without an Image, gets the plain white thumbnail instead of a picture.
    const int n = w.PopupMenu1()->currentIndex();
    const cLayer* layer = n >= 0 && n < int(w.myLayers.size()) ? w.myLayers[size_t(n)].get() : nullptr;
    if (!layer || !layer->Image) {
        g.setForeColor(Qt::white);
        g.fillRect(0, 0, g.width(), g.height());
    } else {
        const Picture& picture = *layer->Image;
        // The whole layer picture is stretched into 80 x 80, whatever the canvas size. A 300 x 50
        // layer is squeezed into the same square as a 10 x 10 one.
        g.drawPicture(picture, 0, 0, 80, 80, 0, 0, picture.width(), picture.height());
    }
    g.setForeColor(Qt::black);
    g.drawRect(0, 0, g.width(), g.height());
}

void paintOverlay(frmFloatingObjects& w, Graphics& g)
{
    const int W = g.width();
    const int H = g.height();
    // The overlay is stretched over the canvas's full width and height. Without one, the canvas is
    // filled white before the frame goes on.
    if (w.pOverlay) {
        g.drawPicture(*w.pOverlay, 0, 0, W, H, 0, 0, w.pOverlay->width(), w.pOverlay->height());
    } else {
        g.setForeColor(Qt::white);
        g.fillRect(0, 0, W, H);
    }
    g.setForeColor(Qt::black);
    g.drawRect(0, 0, W, H);
}

// What a canvas like `like` (its size, its colours) shows when `paint`
// paints it.
QImage paintedLike(Canvas* like, std::function<void(Graphics&)> paint)
{
    // The reference canvas copies the palette because parts left unpainted show the canvas's own
    // colours. It copies the size because the paint functions take their extent from g.
    Canvas reference;
    reference.setPalette(like->palette());
    reference.resize(like->size());
    reference.onPaint = std::move(paint);
    return shown(&reference);
}

// The first pixel where two pictures differ, for the failure message.
QString firstDifference(const QImage& a, const QImage& b)
{
    // Sizes are compared first, so b is never read outside its bounds. Pixels are printed as eight
    // hex digits, so a difference in alpha alone still shows. An empty string means the two
    // pictures agree.
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("at %1,%2: %3 instead of %4")
                    .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
    return {};
}

// Every pixel its own colour, pure white (so transparent in a layer) on a
// few diagonals.
PicturePtr spottedPicture(int w, int h)
{
    // The white spots lie where x + y is a multiple of 7, e.g. 0,0, then 3,4, then 7,0.
    PicturePtr p = patternPicture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x + y) % 7 == 0)
                p->setPixel(x, y, qRgb(255, 255, 255));
    return p;
}

// A layer picture whose mask is white where the picture is white and grey
// elsewhere on every third column, so that it blends in steps.
PicturePtr maskedPicture(int w, int h)
{
    PicturePtr p = spottedPicture(w, h);
    Picture& mask = p->mask();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // This relies on the picture's white pixels: those get a white mask, so they stay
            // transparent. The other pixels get grey 96 on columns 0, 3, 6 … and black elsewhere.
            const bool white = p->pixel(x, y) == qRgb(255, 255, 255);
            const int grey = white ? 255 : (x % 3 == 0 ? 96 : 0);
            mask.setPixel(x, y, qRgb(grey, grey, grey));
        }
    }
    return p;
}

} // namespace

class FloatingObjectsPreviewsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    // A dynamic_cast on a reference throws std::bad_cast if the installed UserDialogs is not the
    // scripted kind. A test run without the scripted dialogs therefore stops here rather than
    // waiting on a real dialog.
    static ScriptedUserDialogs& current() { return dynamic_cast<ScriptedUserDialogs&>(UserDialogs::instance()); }

    void openTexture(frmFloatingObjects* w, const PicturePtr& picture)
    {
        // The picture is written to the temporary folder, and its path is queued before the menu
        // item is chosen, since the open dialog takes the first queued answer. The wait keeps the
        // comparison from running before the chosen picture is loaded.
        const QString path = TestPictures::writeBmp(m_folder.path(), QStringLiteral("texture.bmp"), picture);
        current().openAnswers.push_back({path, QStringLiteral("All Images")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuOpenBackgroundTexture")));
        ScriptedUserDialogs::waitForChosenPictures();
    }

    void openOverlay(frmFloatingObjects* w, const PicturePtr& picture)
    {
        // This is the same sequence as openTexture, but it uses the overlay's file name and menu
        // item.
        const QString path = TestPictures::writeBmp(m_folder.path(), QStringLiteral("overlay.bmp"), picture);
        current().openAnswers.push_back({path, QStringLiteral("All Images")});
        QVERIFY(w->chooseMenuItem(QStringLiteral("mnuFloatingOpenOverlay")));
        ScriptedUserDialogs::waitForChosenPictures();
    }

    void pickColour(RectangleControl* swatch, const QColor& colour)
    {
        // The colour is queued before the click because clicking the swatch opens the colour
        // dialog that takes it.
        current().colorAnswers.push_back(colour);
        QTest::mouseClick(swatch, Qt::LeftButton);
    }

    // Brings a new window into the state a row of the table names, the way a
    // person would.
    void setUp(frmFloatingObjects* w, const QString& scene)
    {
        // This row leaves the new window as it is, so its default previews are compared.
        if (scene == QLatin1String("a new window")) {
        } else if (scene == QLatin1String("gradient in two colours")) {
            // Only the two swatch colours change here. The mode stays whatever a new window starts
            // with.
            pickColour(w->Rectangle2(), QColor(10, 200, 30));
            pickColour(w->Rectangle3(), QColor(250, 5, 128));
        } else if (scene == QLatin1String("solid colour")) {
            // The solid mode is checked first, so the swatch colour is picked while that mode
            // already shows.
            w->RadioButton4()->setChecked(true);
            pickColour(w->Rectangle1(), QColor(12, 34, 56));
        } else if (scene == QLatin1String("square tile of a 144 x 144 texture")) {
            openTexture(w, patternPicture(144, 144));
        } else if (scene == QLatin1String("tile height of a 100 x 300 texture")) {
            openTexture(w, patternPicture(100, 300));
            w->RadioButton2()->setChecked(true);
        } else if (scene == QLatin1String("tile height of a 100 x 100 texture")) {
            openTexture(w, patternPicture(100, 100));
            w->RadioButton2()->setChecked(true);
        } else if (scene == QLatin1String("full picture of a 1200 x 700 texture")) {
            openTexture(w, patternPicture(1200, 700));
            w->RadioButton3()->setChecked(true);
        } else if (scene == QLatin1String("full picture of a 60 x 128 texture")) {
            openTexture(w, patternPicture(60, 128));
            w->RadioButton3()->setChecked(true);
        } else if (scene == QLatin1String("full picture turned")) {
            openTexture(w, patternPicture(200, 100));
            w->RadioButton3()->setChecked(true);
            // The popup answer is queued before the click on Canvas2, which raises the popup that
            // takes it.
            current().popUpAnswers.push_back(QStringLiteral("Rotate Background"));
            QTest::mouseClick(w->Canvas2(), Qt::LeftButton);
        } else if (scene == QLatin1String("texture kept in a colour mode")) {
            openTexture(w, patternPicture(144, 144));
            // The texture stays loaded, but the gradient radio wins in paintBackground, so it must
            // not appear in the preview.
            w->RadioButton5()->setChecked(true);
        } else if (scene == QLatin1String("opaque layer 300 x 50")) {
            addLayer(w, patternPicture(300, 50));
        } else if (scene == QLatin1String("layer with a grey mask")) {
            addLayer(w, maskedPicture(57, 33));
        } else if (scene == QLatin1String("layer as large as the thumbnail")) {
            addLayer(w, maskedPicture(80, 80));
        } else if (scene == QLatin1String("layer 10 x 10")) {
            addLayer(w, maskedPicture(10, 10));
        } else if (scene == QLatin1String("second of two layers, first selected")) {
            addLayer(w, maskedPicture(57, 33));
            addLayer(w, patternPicture(120, 90));
            // The thumbnail must follow the selection back to the first layer, not show the layer
            // added last.
            w->PopupMenu1()->setCurrentIndex(0);
        } else if (scene == QLatin1String("layer selection cleared")) {
            addLayer(w, maskedPicture(57, 33));
            // Clearing the selection must give the white thumbnail, although a layer exists.
            w->PopupMenu1()->setCurrentIndex(-1);
        } else if (scene == QLatin1String("layers reordered and one deleted")) {
            addLayer(w, maskedPicture(57, 33));
            addLayer(w, patternPicture(20, 200));
            addLayer(w, spottedPicture(90, 40));
            // The arrow clicks and PushButton3 bring about the reordered-and-deleted list the row
            // names. The thumbnail is then checked for whatever index 2 selected just before the
            // delete.
            w->PopupMenu1()->setCurrentIndex(1);
            w->UpDownArrows1()->downButton()->click();
            w->UpDownArrows1()->upButton()->click();
            w->UpDownArrows1()->upButton()->click();
            w->PopupMenu1()->setCurrentIndex(2);
            w->PushButton3()->click();
        } else if (scene == QLatin1String("overlay 400 x 100")) {
            openOverlay(w, spottedPicture(400, 100));
        } else if (scene == QLatin1String("overlay as large as its preview")) {
            openOverlay(w, spottedPicture(128, 128));
        } else if (scene == QLatin1String("overlay 3 x 2")) {
            openOverlay(w, spottedPicture(3, 2));
        } else if (scene == QLatin1String("overlay removed")) {
            openOverlay(w, spottedPicture(400, 100));
            // The popup answer is queued before the click on Canvas4. The overlay preview must
            // then return to plain white.
            current().popUpAnswers.push_back(QStringLiteral("Remove Overlay Picture"));
            QTest::mouseClick(w->Canvas4(), Qt::LeftButton);
        } else {
            // A name in the data table with no branch here fails the row instead of silently
            // comparing a new window.
            QFAIL(qPrintable(QStringLiteral("no such scene: ") + scene));
        }
    }

private Q_SLOTS:
    // The shared window is reset before and after each row, so frmFloatingObjects::instance gives
    // every scene a fresh start.
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void previewsShowWhatPaintingThemShowed_data()
    {
        QTest::addColumn<QString>("scene");
        // The row names are the scene strings themselves, so a failing row names the scene setUp
        // must build.
        for (const char* scene :
             {"a new window", "gradient in two colours", "solid colour", "square tile of a 144 x 144 texture",
              "tile height of a 100 x 300 texture", "tile height of a 100 x 100 texture",
              "full picture of a 1200 x 700 texture", "full picture of a 60 x 128 texture", "full picture turned",
              "texture kept in a colour mode", "opaque layer 300 x 50", "layer with a grey mask",
              "layer as large as the thumbnail", "layer 10 x 10", "second of two layers, first selected",
              "layer selection cleared", "layers reordered and one deleted", "overlay 400 x 100",
              "overlay as large as its preview", "overlay 3 x 2", "overlay removed"})
            QTest::newRow(scene) << QString::fromLatin1(scene);
    }

    void previewsShowWhatPaintingThemShowed()
    {
        QFETCH(QString, scene);
        frmFloatingObjects* w = frmFloatingObjects::instance();
        setUp(w, scene);
        // An empty message list means setUp raised no message box, such as one for a picture that
        // failed to load.
        QVERIFY(current().messages().isEmpty());
        // Each canvas is paired with the function that paints its preview straight from the
        // window's state.
        const struct
        {
            Canvas* canvas;
            void (*paint)(frmFloatingObjects&, Graphics&);
        } previews[] = {{w->Canvas2(), paintBackground}, {w->Canvas3(), paintThumbnail}, {w->Canvas4(), paintOverlay}};
        for (const auto& preview : previews) {
            // The expected image is painted on a canvas of the same size and palette. w and the
            // function pointer are captured by value, so the lambda does not outlive anything it
            // refers to.
            const QImage expected = paintedLike(preview.canvas, [w, paint = preview.paint](Graphics& g) { paint(*w, g); });
            const QImage seen = shown(preview.canvas);
            // The whole images must be equal. On a mismatch, the message names the canvas and its
            // first differing pixel.
            QVERIFY2(seen == expected,
                     qPrintable(preview.canvas->objectName() + QStringLiteral(" ") + firstDifference(seen, expected)));
        }
    }
};

QTEST_MAIN(FloatingObjectsPreviewsTest)
#include "test_FloatingObjectsPreviews.moc"
