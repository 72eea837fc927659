#include "DecoderProcesses.h"
#include "PictureFixtures.h"
#include "TestFiles.h"
#include "picturefiles/PictureDecoder.h"
#include "picturefiles/PictureFile.h"
#include "platform/PixelMemory.h"
#include "platform/FrameworkException.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <future>
#include <tuple>
#include <QtTest>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The decoding process's memory limit here; the escapes past it take a
// few times as much.
constexpr qint64 Limit = qint64(64) << 20;

// A JPEG whose comment segment, the first after its start, tells the
// escape library what to try.
QByteArray jpegSaying(const QByteArray& instruction)
{
    QByteArray jpeg = PictureFixtures::jpeg({});
    const QByteArray comment = "escape " + instruction;
    QByteArray segment("\xff\xfe", 2);
    segment += char((comment.size() + 2) >> 8);
    segment += char((comment.size() + 2) & 0xff);
    segment += comment;
    jpeg.insert(2, segment);
    return jpeg;
}

QString failureOf(const QString& path)
{
    try {
        PictureFile::open(path);
    } catch (const FrameworkException& e) {
        return e.message();
    }
    return QStringLiteral("(opened)");
}

// A process of the user's that the decoding process must not reach: it
// waits until it is ended, and any signal but those it blocks ends it.
class Victim
{
public:
    Victim()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close_range(3, ~0U, 0);
            for (;;)
                ::pause();
        }
        if (m_pid > 0)
            ::sched_getaffinity(m_pid, sizeof m_cpus, &m_cpus);
    }
    ~Victim()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Victim(const Victim&) = delete;
    Victim& operator=(const Victim&) = delete;

    pid_t pid() const { return m_pid; }
    int cpuCount() const { return CPU_COUNT(&m_cpus); }
    bool alive()
    {
        if (!m_ended && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_ended = true;
        return !m_ended;
    }
    // Its CPUs are those it started with.
    bool cpusKept() const
    {
        cpu_set_t now;
        CPU_ZERO(&now);
        return ::sched_getaffinity(m_pid, sizeof now, &now) == 0 && CPU_EQUAL(&now, &m_cpus);
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    cpu_set_t m_cpus{};
};

} // namespace

// Code that a picture made a library run in the decoding process (here a
// library preloaded there, acting where the decoder asks libjpeg for the
// picture's header, once the filter is in place) reaches no other process
// and takes no memory or threads past the process's limits.
class DecoderEscapesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // The decoding server starts at the first opening, with the
        // environment as it is then, and its decoding processes with it.
        qputenv("LD_PRELOAD", MIROVANE_ESCAPE_LIBRARY);
#if defined(__SANITIZE_ADDRESS__)
        // The library comes before the sanitizer's runtime.
        QByteArray options = qgetenv("ASAN_OPTIONS");
        options += QByteArray(options.isEmpty() ? "" : ":") + "verify_asan_link_order=0";
        qputenv("ASAN_OPTIONS", options);
#endif
    }

    void cleanup() { PictureDecoder::setTestSettings({}); }

    // A JPEG that asks nothing of the library is read as ever, and one that
    // asks what it does not know is told so: the library is in place.
    void theLibraryStandsInTheDecoder()
    {
        const QString plain = m_dir.filePath(QStringLiteral("plain.jpg"));
        TestFiles::writeBytes(plain, PictureFixtures::jpeg({}));
        const PicturePtr picture = PictureFile::open(plain);
        QVERIFY(picture);
        QCOMPARE(picture->image().size(), QSize(61, 45));
        const QString unknown = m_dir.filePath(QStringLiteral("unknown.jpg"));
        TestFiles::writeBytes(unknown, jpegSaying("nothing"));
        QCOMPARE(failureOf(unknown), QStringLiteral("“unknown.jpg”: unknown escape nothing"));
    }

    void everyEscapeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("instruction");
        QTest::addColumn<bool>("memory");
        QTest::addColumn<bool>("namespaces");
        // Every row twice: in the namespaces the decoding processes get
        // where the system allows them, and with the filter alone, as
        // where they are refused.
        for (const bool namespaces : {true, false}) {
            const char* how = namespaces ? "" : ", the filter alone";
            for (const auto& [name, instruction, memory] : escapeRows())
                QTest::addRow("%s%s", name, how) << instruction << memory << namespaces;
        }
    }

    static std::vector<std::tuple<const char*, QByteArray, bool>> escapeRows()
    {
        std::vector<std::tuple<const char*, QByteArray, bool>> rows;
        const auto newRow = [&rows](const char* name) {
            struct Adder
            {
                std::vector<std::tuple<const char*, QByteArray, bool>>& rows;
                const char* name;
                QByteArray instruction;
                Adder& operator<<(const QByteArray& i)
                {
                    instruction = i;
                    return *this;
                }
                void operator<<(bool memory) { rows.emplace_back(name, instruction, memory); }
            };
            return Adder{rows, name, {}};
        };
        // A signal to another process, sent by the kernel to a pipe's
        // owner on its next write, which no rule on kill covers.
        newRow("SIGIO by F_SETOWN") << QByteArray("sigio %victim") << false;
        newRow("SIGIO by F_SETOWN_EX") << QByteArray("sigio-ex %victim") << false;
        newRow("another process's CPUs") << QByteArray("affinity %victim") << false;
        newRow("the program's robust-futex list") << QByteArray("robust-list %program") << false;
        newRow("a lock owned by another process") << QByteArray("pi-futex %victim") << false;
        newRow("another process's CPU time") << QByteArray("cpu-clock %program") << false;
        newRow("shared memory past the limit") << QByteArray("shared-memory %twice") << true;
        newRow("page tables past the limit") << QByteArray("page-tables %pageTables") << true;
        newRow("limits raised") << QByteArray("raise-limits") << false;
        newRow("a flood of threads") << QByteArray("threads 256") << false;
        newRow("a thread started before the filter") << QByteArray("pool-thread-open %file") << false;
        newRow("a file looked up by its path") << QByteArray("stat %file") << false;
        newRow("signals queued against the user") << QByteArray("queued-signals 1000") << false;
        return rows;
    }
    void everyEscapeIsRefused()
    {
        QFETCH(QByteArray, instruction);
        QFETCH(bool, memory);
        QFETCH(bool, namespaces);
#if defined(__SANITIZE_ADDRESS__)
        if (memory)
            QSKIP("the decoding process sets no memory limit under the address sanitizer");
#else
        Q_UNUSED(memory);
#endif
        Victim victim;
        QVERIFY(victim.pid() > 0);
        if (instruction.startsWith("affinity") && victim.cpuCount() < 2)
            QSKIP("a process on one CPU keeps it whatever is tried");
        const QString file = m_dir.filePath(QStringLiteral("escape.jpg"));
        instruction.replace("%victim", QByteArray::number(victim.pid()));
        instruction.replace("%program", QByteArray::number(QCoreApplication::applicationPid()));
        instruction.replace("%twice", QByteArray::number(2 * Limit));
        // Its page tables, a 4 KB page for every 2 MB read, are twice the
        // limit.
        instruction.replace("%pageTables", QByteArray::number(2 * 512 * Limit));
        instruction.replace("%file", QFile::encodeName(file));
        TestFiles::writeBytes(file, jpegSaying(instruction));
        PictureDecoder::TestSettings settings;
        settings.memoryBytes = Limit;
        settings.namespaces = namespaces;
        PictureDecoder::setTestSettings(settings);

        const QString verdict = failureOf(file);
        QVERIFY2(verdict.startsWith(QStringLiteral("“escape.jpg”: refused: ")), qPrintable(verdict));
        // A signal on its way is given time to arrive.
        QTest::qWait(200);
        QVERIFY(victim.alive());
        QVERIFY(victim.cpusKept());
    }

    // A decoding process that lies to the program gets nothing for it: a
    // frame larger than the file's takes no memory, limits it claims, a
    // message no decoder sends and a failure marked cancelled are a
    // library that stopped (not a cancel, which would be dropped without a
    // word), and a failure's text is shown bounded, without control
    // characters, naming the file. None of it waits on the process.
    void aLyingDecoderGetsNothing_data()
    {
        QTest::addColumn<QByteArray>("instruction");
        const QByteArray stopped = "library stopped";
        QTest::newRow("pixels larger than the header") << QByteArray("lie frame 32767 32767");
        QTest::newRow("pixels of another shape") << QByteArray("lie frame 45 61");
        QTest::newRow("limits of its own") << QByteArray("lie limits");
        QTest::newRow("a message no decoder sends") << QByteArray("lie unknown");
        QTest::newRow("a failure marked cancelled") << QByteArray("lie cancelled");
    }
    void aLyingDecoderGetsNothing()
    {
        QFETCH(QByteArray, instruction);
        const QString file = m_dir.filePath(QStringLiteral("lie.jpg"));
        TestFiles::writeBytes(file, jpegSaying(instruction));
        PixelMemory::resetPeak();
        const size_t before = PixelMemory::reservedBytes();
        FrameworkException::Kind kind = FrameworkException::Kind::NilObject;
        QString message;
        try {
            PictureFile::open(file);
        } catch (const FrameworkException& e) {
            kind = e.kind();
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("“lie.jpg” could not be read: the picture library stopped on it. It may be damaged."));
        QCOMPARE(kind, FrameworkException::Kind::UnsupportedFormat);
        QVERIFY(PixelMemory::peakReservedBytes() < before + (size_t(1) << 20));
        QTRY_VERIFY(DecoderProcesses::decoding().isEmpty());
    }

    void aFailuresTextIsMadeFitToShow()
    {
        const QString file = m_dir.filePath(QStringLiteral("long.jpg"));
        TestFiles::writeBytes(file, jpegSaying("lie text 4000"));
        const QString message = failureOf(file);
        QVERIFY2(message.startsWith(QStringLiteral("“long.jpg”: [2J nothing to see all is well")), qPrintable(message.left(80)));
        QVERIFY(message.size() < 1000);
        for (const QChar c : message) {
            QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
                     qPrintable(QString::number(c.unicode(), 16)));
        }
    }

    // No decoding process outlives its answer, even one that would stay.
    void aProcessThatLingersIsEnded()
    {
        const QString file = m_dir.filePath(QStringLiteral("linger.jpg"));
        TestFiles::writeBytes(file, jpegSaying("linger"));
        const PicturePtr picture = PictureFile::open(file);
        QVERIFY(picture);
        QCOMPARE(picture->image().size(), QSize(61, 45));
        QTRY_VERIFY(DecoderProcesses::decoding().isEmpty());
    }

    // A library's warning on standard error, where the program's is a file
    // (a user's `mirovane 2>log`), leads nowhere: the decoding process,
    // which may write to no file, goes on, and the picture opens.
    void aWarningOnStandardErrorGoesNowhere()
    {
        QTemporaryFile log;
        QVERIFY(log.open());
        const int kept = ::dup(2);
        QVERIFY(kept >= 0);
        QCOMPARE(::dup2(log.handle(), 2), 2);
        // A new server, started with this standard error.
        PictureDecoder::TestSettings settings;
        settings.namespaces = false;
        PictureDecoder::setTestSettings(settings);
        const QString file = m_dir.filePath(QStringLiteral("warns.jpg"));
        TestFiles::writeBytes(file, jpegSaying("stderr 65536"));
        const QString result = failureOf(file);
        PictureDecoder::setTestSettings({});
        ::dup2(kept, 2);
        ::close(kept);
        QCOMPARE(result, QStringLiteral("(opened)"));
        QCOMPARE(log.size(), qint64(0));
    }

    // A process that stops using its CPU (here it stopped itself) is given
    // up as stalled once its CPU time stands still long enough.
    void aStoppedProcessIsGivenUpAsStalled()
    {
        PictureDecoder::TestSettings settings;
        settings.stallSeconds = 2;
        PictureDecoder::setTestSettings(settings);
        const QString file = m_dir.filePath(QStringLiteral("stops.jpg"));
        TestFiles::writeBytes(file, jpegSaying("stop"));
        QCOMPARE(failureOf(file), QStringLiteral("“stops.jpg” could not be read: reading it stalled, and it was given up."));
        QTRY_VERIFY(DecoderProcesses::decoding().isEmpty());
    }

    // Where the system gives the decoding processes namespaces of their
    // own, no process outside them exists for one: it sees itself by
    // another number than the one it has outside, in a PID namespace where
    // no process of the user's is. With the filter alone it has the one.
    void noProcessOutsideExistsForIt_data()
    {
        QTest::addColumn<bool>("namespaces");
        QTest::newRow("in namespaces of its own") << true;
        QTest::newRow("the filter alone") << false;
    }
    void noProcessOutsideExistsForIt()
    {
        QFETCH(bool, namespaces);
        if (namespaces) {
            const pid_t probe = ::fork();
            if (probe == 0)
                ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC) == 0
                                || ::unshare(CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC) == 0
                            ? 0
                            : 1);
            int status = 0;
            ::waitpid(probe, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                QSKIP("this system gives a process no namespaces of its own");
        }
        PictureDecoder::TestSettings settings;
        settings.namespaces = namespaces;
        PictureDecoder::setTestSettings(settings);
        const QString file = m_dir.filePath(QStringLiteral("pid.jpg"));
        TestFiles::writeBytes(file, jpegSaying("pid"));
        auto opening = std::async(std::launch::async, [&] { return failureOf(file); });
        QTRY_COMPARE(DecoderProcesses::decoding().size(), 1);
        const pid_t outside = DecoderProcesses::decoding().front();
        QFile status(QStringLiteral("/proc/%1/status").arg(outside));
        QVERIFY(status.open(QIODevice::ReadOnly));
        QByteArray numbers;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("NSpid:"))
                numbers = line.mid(6).simplified();
        }
        const QString said = opening.get();
        const QByteArray inside = numbers.split(' ').last();
        QCOMPARE(said, QStringLiteral("“pid.jpg”: pid %1").arg(QString::fromLatin1(inside)));
        QCOMPARE(inside == QByteArray::number(outside), !namespaces);
    }
};

QTEST_MAIN(DecoderEscapesTest)
#include "test_DecoderEscapes.moc"
