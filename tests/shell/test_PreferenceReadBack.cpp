#include "PreferenceReadBack.h"
#include "TestFiles.h"
#include "shell/iniClass.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

using PreferenceReadBack::Setting;

namespace {

// Every run meets the same files; a failure names the seed and the case.
// Another seed looks at other files.
constexpr quint32 Seed = 20261214;
constexpr int Cases = 2000;
// Every so many cases, one file just past the largest that is read and
// one just below it, which a new line would push past.
constexpr int LargeEvery = 400;

// Starting files of every kind a preferences file can be found in: the
// program's own sections and keys, hand edits, every byte-order mark at the
// start and after zeros, crash damage, other encodings, and plain noise.
class FileMaker
{
public:
    explicit FileMaker(quint32 seed) : m_random(seed) {}

    // std::mt19937 gives the same numbers everywhere; the standard
    // distributions need not, so none is used.
    quint32 below(quint32 n) { return n == 0 ? 0 : static_cast<quint32>(m_random() % n); }
    bool percent(quint32 p) { return below(100) < p; }

    QByteArray file()
    {
        QByteArray bytes;
        const quint32 kind = below(100);
        if (kind < 10)
            bytes = noise(below(600));
        else if (kind < 20)
            bytes = noise(below(80)) + encoded(text());
        else
            bytes = encoded(text());

        // A mark or zeros before everything, in any order and number.
        if (percent(55)) {
            QByteArray prefix;
            for (quint32 n = 1 + below(3); n > 0; --n)
                prefix += percent(40) ? zeros() : mark();
            bytes.prepend(prefix);
        }
        if (percent(10))
            bytes.truncate(below(static_cast<quint32>(bytes.size()) + 1));
        if (percent(15)) {
            while (bytes.endsWith('\r') || bytes.endsWith('\n'))
                bytes.chop(1);
        }
        return bytes;
    }

    // The file made about `size` bytes long by a long line in its middle.
    QByteArray padded(const QByteArray& bytes, qint64 size)
    {
        const qsizetype half = bytes.size() / 2;
        const qsizetype filler = qMax<qsizetype>(0, size - bytes.size() - 2);
        return bytes.left(half) + "\r" + QByteArray(filler, 'p') + "\r" + bytes.mid(half);
    }

    // The setting to write: one of the program's, one the file seems to
    // hold, or a new one.
    Setting target(const QByteArray& bytes)
    {
        const QList<Setting> program = PreferenceReadBack::programSettings();
        const quint32 kind = below(100);
        if (kind < 30) {
            QList<Setting> found;
            for (const Setting& setting : PreferenceReadBack::settingsIn(bytes, 200)) {
                if (PreferenceReadBack::storable(setting))
                    found.append(setting);
            }
            if (!found.isEmpty())
                return found[below(static_cast<quint32>(found.size()))];
        }
        if (kind < 80)
            return program[below(static_cast<quint32>(program.size()))];
        const QString section = percent(50) ? program[below(static_cast<quint32>(program.size()))].section : name();
        return {section, name()};
    }

    // Values as the program writes them: hexadecimal colours, decimal
    // numbers, Base64; now and then an empty one.
    QString value()
    {
        switch (below(10)) {
        case 0:
            return QString();
        case 1:
        case 2:
        case 3:
            return QString::number(below(1 << 24), 16).toUpper();
        case 4:
        case 5:
            return QString::number(below(100000));
        default:
            return QString::fromLatin1(noise(below(60)).toBase64());
        }
    }

private:
    std::mt19937 m_random;

    // Bytes with the ones that matter to the file's reading over-represented.
    QByteArray noise(quint32 size)
    {
        static const char special[] = {'\0', '\r', '\n', '[', ']', '=', 'k', '\xFF', '\xFE', '\xEF', '\xBB', '\xBF'};
        QByteArray bytes;
        for (quint32 i = 0; i < size; ++i)
            bytes += percent(40) ? special[below(sizeof special)] : static_cast<char>(below(256));
        return bytes;
    }

    QByteArray zeros() { return QByteArray(static_cast<qsizetype>(percent(10) ? 1 + below(4096) : 1 + below(16)), '\0'); }

    QByteArray mark()
    {
        static const QByteArray marks[] = {QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF"),
                                           QByteArray("\xFF\xFE\0\0", 4), QByteArray("\0\0\xFE\xFF", 4)};
        return marks[below(5)];
    }

    QByteArray lineEnd()
    {
        const quint32 kind = below(100);
        if (kind < 55)
            return "\r";
        if (kind < 70)
            return "\n";
        if (kind < 90)
            return "\r\n";
        if (kind < 95)
            return "\n\r";
        return QByteArray();
    }

    QString name()
    {
        static const char* const pieces[] = {"Color", "Color1", "Gradient", "Prefs", "Settings", "Num", "k", "x"};
        QString text = QString::fromLatin1(pieces[below(8)]);
        for (quint32 n = below(3); n > 0; --n)
            text += QChar(u"ABCabc0129_"[below(11)]);
        return text;
    }

    QByteArray keyLine()
    {
        QByteArray key;
        const QList<Setting> program = PreferenceReadBack::programSettings();
        const Setting known = program[below(static_cast<quint32>(program.size()))];
        if (percent(60))
            key = (percent(70) ? known.key : known.key.mid(below(static_cast<quint32>(known.key.size())))).toLatin1();
        else
            key = name().toLatin1();
        const QByteArray text = percent(2) ? QByteArray(static_cast<qsizetype>(300 + below(6000)), 'L')
                                           : value().toLatin1();
        return key + '=' + text;
    }

    // One line of damage or hand editing.
    QByteArray oddLine()
    {
        switch (below(8)) {
        case 0:
            return noise(below(40));
        case 1:
            return QByteArray();
        case 2:
            return "[" + noise(below(8));
        case 3:
            return "; a note";
        case 4:
            return mark() + "[Prefs]";
        case 5:
            return QByteArray(static_cast<qsizetype>(1 + below(300)), '\0');
        case 6:
            return "=" + value().toLatin1();
        default:
            return QByteArray(static_cast<qsizetype>(300 + below(3000)), 'j');
        }
    }

    // A file in the format, or near it, as Latin-1 text.
    QByteArray text()
    {
        const QList<Setting> program = PreferenceReadBack::programSettings();
        QList<QByteArray> lines;
        for (quint32 s = below(6); s > 0; --s) {
            if (percent(80))
                lines.append("[" + (percent(75) ? program[below(static_cast<quint32>(program.size()))].section : name()).toLatin1() + "]");
            for (quint32 k = below(8); k > 0; --k)
                lines.append(percent(90) ? keyLine() : oddLine());
        }
        QByteArray bytes;
        for (QByteArray line : lines) {
            if (percent(4))
                bytes += zeros();
            if (percent(3) && !line.isEmpty())
                line.insert(below(static_cast<quint32>(line.size())), zeros());
            bytes += line + lineEnd();
        }
        return bytes;
    }

    QByteArray encoded(const QByteArray& latin1)
    {
        const quint32 kind = below(100);
        QStringConverter::Encoding encoding;
        if (kind < 8)
            encoding = QStringConverter::Utf16LE;
        else if (kind < 14)
            encoding = QStringConverter::Utf16BE;
        else if (kind < 16)
            encoding = QStringConverter::Utf32LE;
        else if (kind < 18)
            encoding = QStringConverter::Utf32BE;
        else
            return latin1;
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        return encoder.encode(QString::fromLatin1(latin1));
    }
};

} // namespace

class PreferenceReadBackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A rewrite of any starting file keeps its reading: the key written
    // reads back its value, every other key reads as it did (or as absent,
    // with the old file kept whole, where the old file could not be read).
    // Up to three writes follow each other, so rewritten files are
    // rewritten again.
    void everyRewriteReadsBackWhatItWroteAndKeepsTheRest()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Mirovane.ini"));
        FileMaker maker(Seed);
        for (int n = 0; n < Cases; ++n) {
            QByteArray bytes = maker.file();
            if (n % LargeEvery == 1)
                bytes = maker.padded(bytes, iniClass::MaxFileSize + 1 + maker.below(100));
            else if (n % LargeEvery == 2)
                bytes = maker.padded(bytes, iniClass::MaxFileSize - maker.below(60));
            const QByteArray start = bytes;
            for (quint32 write = maker.percent(30) ? 2 + maker.below(2) : 1, step = 1; step <= write; ++step) {
                const Setting target = maker.target(bytes);
                const QString value = maker.value();
                const QList<Setting> others = PreferenceReadBack::settingsIn(bytes, bytes.size() > 65536 ? 12 : 24);
                const QString problem = PreferenceReadBack::checkRewrite(path, bytes, target, value, others);
                if (!problem.isEmpty()) {
                    QFAIL(qPrintable(QStringLiteral("seed %1, case %2, write %3: %4\nstarting file: %5\nfile before this write: %6")
                                         .arg(Seed)
                                         .arg(n)
                                         .arg(step)
                                         .arg(problem, PreferenceReadBack::describe(start),
                                              PreferenceReadBack::describe(bytes))));
                }
                bytes = TestFiles::readBytes(path);
            }
        }
    }
};

QTEST_GUILESS_MAIN(PreferenceReadBackTest)
#include "test_PreferenceReadBack.moc"
