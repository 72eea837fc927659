#include "../shell/test_frmMainSupport.h"

#include "ScriptedUserDialogs.h"
#include "floating/cLayer.h"
#include "layers/frmFringe.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Transforms.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

using namespace WindowTests;

namespace {

constexpr QRgb White = 0xffffffffu;
constexpr QRgb Black = 0xff000000u;
constexpr QRgb Opaque = 0xff000000u;
constexpr QRgb Clear = 0xffffffffu;

QList<QRgb> pixelsOf(const Picture& p)
{
    QList<QRgb> list;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            list << (p.pixel(x, y) | 0xff000000u);
    return list;
}

// The columns of one row of a preview that are not black.
QPair<int, int> litColumns(const Picture& surface, int y)
{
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

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class FrmFringeTest : public QObject
{
    Q_OBJECT

    ScriptedUserDialogs* dialogs = nullptr;

    // A layer with a w x h picture of one colour, white transparent.
    std::shared_ptr<cLayer> layerOf(int w, int h, QRgb colour)
    {
        auto layer = std::make_shared<cLayer>();
        layer->Image = Picture::create(w, h);
        layer->Image->fill(colour);
        Module1::useThisLayer = layer;
        Module1::CreateMask(true, layer->Image);
        return layer;
    }

    static PicturePtr preview(frmFringe* w)
    {
        PicturePtr surface = Picture::create(100, 100);
        Graphics g(*surface);
        w->updateDisplay(g);
        return surface;
    }

private Q_SLOTS:
    void init() { dialogs = &ScriptedUserDialogs::install(); }

    void cleanup()
    {
        closeEverything();
        Module1::useThisLayer.reset();
    }

    void controlsStandWhereDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("text");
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
        QCOMPARE(QString::fromLatin1(c->metaObject()->className()), className);
        QCOMPARE(c->geometry(), rect);
        QVERIFY(c->isEnabled());
        if (auto* label = qobject_cast<QLabel*>(c))
            QCOMPARE(label->text(), text);
        else if (auto* button = qobject_cast<QPushButton*>(c))
            QCOMPARE(button->text(), text);
        else if (auto* box = qobject_cast<QComboBox*>(c))
            QCOMPARE(box->currentText(), text);
        else if (auto* group = qobject_cast<QGroupBox*>(c))
            QCOMPARE(group->title(), text);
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
        QTest::newRow("Bottom, 255") << 0 << 255 << 12 << 86;
        QTest::newRow("Middle, 255") << 1 << 255 << 17 << 81;
        QTest::newRow("Top, 255") << 2 << 255 << 22 << 76;
        QTest::newRow("Bottom, 241") << 0 << 241 << 12 << 86;
        QTest::newRow("Bottom, 240 whitens all") << 0 << 240 << -1 << -1;
    }

    void previewShowsTheSqueezedResultOnBlack()
    {
        QFETCH(int, row);
        QFETCH(int, threshold);
        QFETCH(int, first);
        QFETCH(int, last);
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
        QCoreApplication::processEvents();
        PaintCounter counter(w->Canvas1());
        w->Slider1()->setValue(200);
        QCoreApplication::processEvents();
        QVERIFY(counter.paints > 0);
        counter.paints = 0;
        w->PopupMenu1()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QVERIFY(counter.paints > 0);
    }

    void cancelLeavesThePictureAndMaskAsTheyWere()
    {
        auto layer = layerOf(20, 10, qRgb(245, 245, 245));
        layer->Image->setPixel(3, 3, qRgb(255, 255, 255));
        Module1::CreateMask(true, layer->Image);
        const QList<QRgb> pixels = pixelsOf(*layer->Image);
        const QList<QRgb> mask = pixelsOf(layer->Image->mask());
        frmFringe* w = frmFringe::instance();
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
        dialogs->modalScripts.push_back([&](DesignWindow& window) {
            QCloseEvent windowManagerClose;
            QSpontaneKeyEvent::setSpontaneous(&windowManagerClose);
            qApp->notify(&window, &windowManagerClose);
            survived = !window.isClosed();
            QTest::keyClick(&window, Qt::Key_Escape);
            escaped = window.isClosed();
        });
        w->showModal();
        QVERIFY(survived);
        QVERIFY(escaped);
    }
};

QTEST_MAIN(FrmFringeTest)
#include "test_frmFringe.moc"
