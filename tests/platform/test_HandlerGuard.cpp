/*
 * Checks that HandlerGuard turns any exception thrown from a guarded lambda into a false result
 * and one recorded message. ScriptedUserDialogs is installed so that what would be shown is
 * recorded instead. Data rows cover framework errors, bad_alloc, other exceptions and non-class
 * throws, each with and without the caller's own text. Other tests cover work that finishes,
 * wrap's dropping of arguments and default results, and a failure on a worker thread.
 */
#include "ScriptedUserDialogs.h"
#include "platform/FrameworkException.h"
#include "platform/HandlerGuard.h"

#include <QThread>
#include <QtTest>
#include <new>
#include <stdexcept>

// Every window's handlers run inside this guard: what leaves a handler is
// shown, in words a user can read, and the program goes on.
class HandlerGuardTest : public QObject
{
    Q_OBJECT

    ScriptedUserDialogs* m_dialogs = nullptr;

private Q_SLOTS:
    // QtTest calls init before each test function and each data row, so every check reads the
    // dialogs from the latest install.
    void init() { m_dialogs = &ScriptedUserDialogs::install(); }

    void eachFailureIsShownInWordsOfItsOwn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failureText");
        QTest::addColumn<QString>("shown");
        const QString memory = QStringLiteral("Unable to allocate the required memory.");
        const QString unexpected = QStringLiteral("An unexpected error occurred.");
        // Kind picks the throw: 0 a framework error, 1 bad_alloc, 2 runtime_error, 3 an int. With
        // no failure text, a framework error shows its own message and the others get fixed
        // wording.
        QTest::newRow("framework error") << 0 << QString() << "“x.bmp” could not be read.";
        QTest::newRow("out of memory") << 1 << QString() << memory;
        QTest::newRow("other exception, raw text kept out") << 2 << QString() << unexpected;
        QTest::newRow("not an exception class") << 3 << QString() << unexpected;
        // A non-empty failure text replaces whatever the failure would have shown, even a
        // framework error's own message or the memory wording.
        QTest::newRow("the command's own text") << 0 << "Error opening picture." << "Error opening picture.";
        QTest::newRow("the command's own text for memory") << 1 << "Error opening picture." << "Error opening picture.";
    }

    void eachFailureIsShownInWordsOfItsOwn()
    {
        QFETCH(int, kind);
        QFETCH(QString, failureText);
        QFETCH(QString, shown);
        bool after = false;
        const bool finished = HandlerGuard::run(failureText, [&] {
            switch (kind) {
            case 0: throw FrameworkException::io(QStringLiteral("“x.bmp” could not be read."));
            case 1: throw std::bad_alloc();
            case 2: throw std::runtime_error("std::vector::_M_range_check");
            default: throw 42;
            }
            // Never reached while every case throws; after staying false shows the guard does not
            // resume the lambda.
            after = true;
        });
        QVERIFY(!finished);
        QVERIFY(!after);
        QCOMPARE(m_dialogs->messages(), QStringList{shown});
        QCOMPARE(m_dialogs->asked.back().message.icon, 2);
    }

    void workThatFinishesShowsNothing()
    {
        int runs = 0;
        QVERIFY(HandlerGuard::run([&] { ++runs; }));
        QCOMPARE(runs, 1);
        QVERIFY(m_dialogs->asked.empty());
    }

    // A wrapped handler takes the signal's arguments it wants, and a failed
    // one answers its result type's default.
    void wrappedHandlersTakeTheirArgumentsAndAnswerADefaultOnFailure()
    {
        auto sum = HandlerGuard::wrap([](int a, int b) { return a + b; });
        QCOMPARE(sum(2, 3), 5);
        auto ignoresArguments = HandlerGuard::wrap([] { return true; });
        // Called with two arguments though the lambda takes none: the extra ones are dropped.
        QVERIFY(ignoresArguments(7, QStringLiteral("dropped")));
        auto fails = HandlerGuard::wrap([](int) -> bool { throw std::bad_alloc(); });
        // The throw makes the wrapper answer bool's default, false, and record the wording
        // memoryText returns.
        QVERIFY(!fails(1));
        QCOMPARE(m_dialogs->messages(), QStringList{HandlerGuard::memoryText()});
    }

    // No dialog can be shown off the main thread: the failure is logged.
    void offTheMainThreadNothingIsShown()
    {
        bool finished = true;
        QThread* worker = QThread::create([&finished] {
            finished = HandlerGuard::run([] { throw std::bad_alloc(); });
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(!finished);
        QVERIFY(m_dialogs->asked.empty());
    }
};

QTEST_MAIN(HandlerGuardTest)
#include "test_HandlerGuard.moc"
