/*
 * Checks the about box against its design and its behaviour: the placement, class and font of each
 * control, the window's fixed size and texts, which controls show the pointing hand, what a click
 * on each control opens, the four ways to close it, that a new opening is rebuilt from the design,
 * and how the logo is painted. Each test gets the box from frmAbout::instance() between calls to
 * WindowFixture::reset(). ScriptedUserDialogs is installed before any action whose opened URL is
 * checked, so the URLs can be read back from it.
 */
#include "ScriptedUserDialogs.h"
#include "WindowFixture.h"
#include "WindowTests.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "shell/App.h"
#include "shell/Module1Transforms.h"
#include "shell/ResourcePictures.h"
#include "shell/frmAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace WindowTests;

class FrmAboutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set once for the whole run, so the version label can be compared with a known string.
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("4.5.6-test")); }
    // Reset before and after each test, so every test starts with no box left open by another.
    void init() { WindowFixture::reset(); }
    void cleanup() { WindowFixture::reset(); }

    void boxMatchesItsDesign_data()
    {
        // Rows give the control's name, the class it must inherit, its geometry in the content
        // area and, for labels only, the font's pixel size; 0 marks a row with no font to check.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("textSize");
        QTest::newRow("StaticText1") << "StaticText1" << "QLabel" << QRect(169, 14, 233, 30) << 21;
        QTest::newRow("StaticText2") << "StaticText2" << "QLabel" << QRect(169, 46, 233, 20) << 12;
        QTest::newRow("StaticText3") << "StaticText3" << "QLabel" << QRect(0, 242, 422, 20) << 12;
        QTest::newRow("StaticText5") << "StaticText5" << "QLabel" << QRect(169, 75, 233, 20) << 12;
        QTest::newRow("StaticText6") << "StaticText6" << "QLabel" << QRect(169, 94, 233, 20) << 12;
        QTest::newRow("PushButton1") << "PushButton1" << "QPushButton" << QRect(180, 208, 80, 22) << 0;
        QTest::newRow("Canvas1") << "Canvas1" << "Canvas" << QRect(180, 121, 212, 54) << 0;
        QTest::newRow("Canvas2") << "Canvas2" << "Canvas" << QRect(20, 14, 129, 129) << 0;
    }

    void boxMatchesItsDesign()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, rect);
        QFETCH(int, textSize);
        frmAbout* box = frmAbout::instance();
        QWidget* c = box->control(name);
        QVERIFY(c);
        // inherits accepts subclasses, so a Canvas row passes for any class derived from Canvas.
        QVERIFY(c->inherits(className.toLatin1()));
        QCOMPARE(c->geometry(), rect);
        if (auto* label = qobject_cast<QLabel*>(c)) {
            QCOMPARE(label->font().pixelSize(), textSize);
            // Only the horizontal bits are compared, so any vertical alignment passes.
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            QVERIFY(!label->wordWrap());
            QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
        }
    }

    void windowAndTexts()
    {
        frmAbout* box = frmAbout::instance();
        QCOMPARE(box->windowTitle(), QStringLiteral("About Mirovane"));
        // Equal minimum and maximum sizes mean the box cannot be resized; it has a close box but
        // no minimize or maximize button, and no menu bar.
        QCOMPARE(box->contentSize(), QSize(422, 262));
        QCOMPARE(box->minimumSize(), box->maximumSize());
        QVERIFY(box->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(box->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(box->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(box->menuBarWidget() == nullptr);

        QCOMPARE(box->StaticText1()->text(), QStringLiteral("Mirovane"));
        // The version line is the version string alone.
        QCOMPARE(box->StaticText2()->text(), QStringLiteral("4.5.6-test"));
        QCOMPARE(box->StaticText5()->text(), frmAbout::SupportAddress);
        // The address is shown without a scheme, though a click opens a full URL, as the link rows
        // below show.
        QVERIFY(box->StaticText5()->text().endsWith(QLatin1String("/support")));
        QVERIFY(!box->StaticText5()->text().contains(QLatin1String("://")));
        QVERIFY(box->StaticText5()->font().underline());
        // Blue text and the underline make the address look like a link.
        QCOMPARE(box->StaticText5()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(box->StaticText6()->text(), frmAbout::SupportEmail);
        QCOMPARE(box->StaticText3()->text(), frmAbout::RightsNotice);
        QCOMPARE(box->PushButton1()->text(), QStringLiteral("&Close"));
        // As the default button it is pressed by Return.
        QVERIFY(box->PushButton1()->isDefault());
    }

    void onlyTheTwoLinksShowThePointingHand()
    {
        frmAbout* box = frmAbout::instance();
        QCOMPARE(box->StaticText5()->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(box->Canvas1()->cursor().shape(), Qt::PointingHandCursor);
        // Every other label and the artwork keep the arrow.
        for (QWidget* w : {static_cast<QWidget*>(box->StaticText1()), static_cast<QWidget*>(box->StaticText2()),
                           static_cast<QWidget*>(box->StaticText3()), static_cast<QWidget*>(box->StaticText6()),
                           static_cast<QWidget*>(box->Canvas2())})
            QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    }

    // A release after a press on a link opens its page wherever the pointer
    // is at the release; the other labels and the artwork open nothing.
    void linksOpenTheirPages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<QString>("url");
        // The press is always at (5, 5) inside the control, and releaseAt is in that control's
        // coordinates, so (-150, 90) lies well outside the label. An empty URL means nothing may
        // be opened.
        QTest::newRow("support link") << "StaticText5" << QPoint(10, 5) << "http://www.brell.example/support";
        QTest::newRow("support link, released off it") << "StaticText5" << QPoint(-150, 90)
                                                        << "http://www.brell.example/support";
        QTest::newRow("logo") << "Canvas1" << QPoint(20, 20) << "https://www.brell.example";
        QTest::newRow("logo, released off it") << "Canvas1" << QPoint(300, -100) << "https://www.brell.example";
        QTest::newRow("e-mail address") << "StaticText6" << QPoint(10, 5) << "";
        QTest::newRow("artwork") << "Canvas2" << QPoint(10, 5) << "";
        QTest::newRow("product name") << "StaticText1" << QPoint(10, 5) << "";
    }

    void linksOpenTheirPages()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, releaseAt);
        QFETCH(QString, url);
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        frmAbout* box = frmAbout::instance();
        box->show();
        QWidget* c = box->control(name);
        // Press and release both go to the same widget, wherever the release point lies.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(c, Qt::LeftButton, {}, releaseAt);
        if (url.isEmpty()) {
            QVERIFY(dialogs.openedUrls.empty());
        } else {
            // Exactly one URL is opened per click.
            QCOMPARE(int(dialogs.openedUrls.size()), 1);
            QCOMPARE(dialogs.openedUrls[0], QUrl(url));
        }
        // Opening a page leaves the box open.
        QVERIFY(!box->isClosed());
    }

    void returnEscapeAndTheCloseBoxCloseIt_data()
    {
        // how picks the way to close: 0 Return, 1 Escape, 2 the window manager's close box, 3 a
        // click on the Close button.
        QTest::addColumn<int>("how");
        QTest::newRow("Return") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
        QTest::newRow("Close button") << 3;
    }

    void returnEscapeAndTheCloseBoxCloseIt()
    {
        QFETCH(int, how);
        // The QPointer turns null if closing deletes the box, so the check below accepts a box
        // that is either deleted or closed.
        QPointer<frmAbout> box = frmAbout::instance();
        box->show();
        switch (how) {
        case 0: QTest::keyClick(box, Qt::Key_Return); break;
        case 1: QTest::keyClick(box, Qt::Key_Escape); break;
        case 2: {
            closeFromWindowManager(box);
            break;
        }
        default: QTest::mouseClick(box->PushButton1(), Qt::LeftButton); break;
        }
        QVERIFY(!box || box->isClosed());
    }

    void aSecondOpeningIsFreshFromTheDesign()
    {
        QPointer<frmAbout> first = frmAbout::instance();
        // Edits a label so the next opening can show whether it was rebuilt.
        first->StaticText5()->setText(QStringLiteral("changed"));
        first->close();
        // Deferred deletes are run here so the closed box is gone, as checked next, before a new
        // one is requested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        // The new box shows the design's address again, and still the version set for the run.
        frmAbout* second = frmAbout::instance();
        QCOMPARE(second->StaticText5()->text(), frmAbout::SupportAddress);
        QCOMPARE(second->StaticText2()->text(), QStringLiteral("4.5.6-test"));
    }

    // The logo is drawn through its transparent copy, unscaled at (0, 0):
    // pure white lets the background show, every other pixel is the logo's.
    void logoPaintsItsTransparentCopy()
    {
        frmAbout* box = frmAbout::instance();
        const PicturePtr logo = ResourcePictures::BrellLogo3x2();
        // The surface is filled with a marker first so the pixels the paint leaves alone can be
        // told apart.
        const QRgb marker = qRgb(9, 99, 199);
        // The surface is larger than the 212 x 54 control, so anything drawn past the logo would
        // show too.
        PicturePtr surface = Picture::create(300, 100);
        surface->fill(marker);
        {
            Graphics g(*surface);
            box->Canvas1_Paint(g);
        }
        // Every second pixel in each direction is sampled, a quarter of the surface.
        for (int y = 0; y < surface->height(); y += 2) {
            for (int x = 0; x < surface->width(); x += 2) {
                QRgb expected = marker;
                // Outside the logo, or where its low 24 bits are pure white, the marker must
                // remain; anywhere else the logo's own pixel must be there. With no logo the whole
                // surface must stay the marker.
                if (logo && x < logo->width() && y < logo->height() && (logo->pixel(x, y) & 0xffffff) != 0xffffff)
                    expected = logo->pixel(x, y);
                QCOMPARE(surface->pixel(x, y), expected);
            }
        }
    }
};

QTEST_MAIN(FrmAboutTest)
#include "test_frmAbout.moc"
