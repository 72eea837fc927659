// The program waiting for something the user asked for: clicks and keys
// wait, but never a modal window that comes up meanwhile.

#include "platform/BusyInput.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <optional>

namespace {

bool busyCursorShows()
{
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// A window with one button that counts its clicks.
struct ButtonWindow
{
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Go"), &window);
    int clicks = 0;

    explicit ButtonWindow(Qt::WindowModality modality = Qt::NonModal)
    {
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setWindowModality(modality);
        window.show();
    }

    int clicked()
    {
        const int before = clicks;
        QTest::mouseClick(button, Qt::LeftButton);
        return clicks - before;
    }
};

} // namespace

class BusyInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void overlappingWaitsKeepTheProgramBusyUntilTheLastEnds()
    {
        ButtonWindow w;
        std::optional<BusyInput> first(std::in_place);
        std::optional<BusyInput> second(std::in_place);
        QVERIFY(BusyInput::active());
        QVERIFY(busyCursorShows());
        QCOMPARE(w.clicked(), 0);
        first.reset();
        QVERIFY(busyCursorShows());
        QCOMPARE(w.clicked(), 0);
        second.reset();
        QVERIFY(!BusyInput::active());
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(w.clicked(), 1);
    }

    // A message box a timer shows during the wait is answered with a key,
    // under the normal cursor; afterwards the wait goes on as before.
    void aModalWindowThatComesUpMeanwhileIsAnswered()
    {
        ButtonWindow w;
        BusyInput busy;
        bool cursorWhileUp = true;
        bool closedByKey = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            cursorWhileUp = busyCursorShows();
            QTest::keyClick(box, Qt::Key_Return);
            closedByKey = !box->isVisible();
            if (!closedByKey)
                box->done(QMessageBox::Ok);
        });
        QMessageBox::information(&w.window, QString(), QStringLiteral("Render failed."));
        QVERIFY(closedByKey);
        QVERIFY(!cursorWhileUp);

        QVERIFY(busyCursorShows());
        QCOMPARE(w.clicked(), 0);
    }

    // The modal window that was up when the wait began (a tool window
    // waiting for its picture) waits with the rest.
    void theModalWindowUpAlreadyWaitsToo()
    {
        ButtonWindow tool(Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), &tool.window);
        {
            BusyInput busy;
            QCOMPARE(tool.clicked(), 0);
            QVERIFY(busyCursorShows());
        }
        QCOMPARE(tool.clicked(), 1);
    }
};

QTEST_MAIN(BusyInputTest)
#include "test_BusyInput.moc"
