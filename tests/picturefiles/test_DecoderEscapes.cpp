#include "PictureFixtures.h"
#include "TestFiles.h"
#include "picturefiles/PictureDecoder.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>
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
        // A signal to another process, sent by the kernel to a pipe's
        // owner on its next write, which no rule on kill covers.
        QTest::newRow("SIGIO by F_SETOWN") << QByteArray("sigio %victim") << false;
        QTest::newRow("SIGIO by F_SETOWN_EX") << QByteArray("sigio-ex %victim") << false;
        QTest::newRow("another process's CPUs") << QByteArray("affinity %victim") << false;
        QTest::newRow("the program's robust-futex list") << QByteArray("robust-list %program") << false;
        QTest::newRow("a lock owned by another process") << QByteArray("pi-futex %victim") << false;
        QTest::newRow("another process's CPU time") << QByteArray("cpu-clock %program") << false;
        QTest::newRow("shared memory past the limit") << QByteArray("shared-memory %twice") << true;
        QTest::newRow("page tables past the limit") << QByteArray("page-tables %pageTables") << true;
        QTest::newRow("limits raised") << QByteArray("raise-limits") << false;
        QTest::newRow("a flood of threads") << QByteArray("threads 256") << false;
        QTest::newRow("a thread started before the filter") << QByteArray("pool-thread-open %file") << false;
        QTest::newRow("a file looked up by its path") << QByteArray("stat %file") << false;
        QTest::newRow("signals queued against the user") << QByteArray("queued-signals 1000") << false;
    }
    void everyEscapeIsRefused()
    {
        QFETCH(QByteArray, instruction);
        QFETCH(bool, memory);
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
        // The filter and the limits alone, as where namespaces are refused.
        settings.namespaces = false;
        PictureDecoder::setTestSettings(settings);

        const QString verdict = failureOf(file);
        QVERIFY2(verdict.startsWith(QStringLiteral("“escape.jpg”: refused: ")), qPrintable(verdict));
        // A signal on its way is given time to arrive.
        QTest::qWait(200);
        QVERIFY(victim.alive());
        QVERIFY(victim.cpusKept());
    }
};

QTEST_MAIN(DecoderEscapesTest)
#include "test_DecoderEscapes.moc"
