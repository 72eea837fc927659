/*
 * Tests how preference values are parsed from text, turned back into text, and read and written
 * through an ini file. The data tables feed edge cases to PreferenceValue::toColor and toNumber.
 * writtenFormsReadBack checks that fromColor and fromNumber produce text those readers accept
 * again. The last two tests go through iniClass and PreferenceWriter: one checks the file's exact
 * bytes, the other checks that failed writes raise a single dialog, and only when reportFailure is
 * called. init runs before each test, removing the ini file and installing ScriptedUserDialogs.
 */
#include "ScriptedUserDialogs.h"
#include "shell/PreferenceValue.h"
#include "shell/PreferenceWriter.h"
#include "shell/iniClass.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands for "absent" in the tables below.
const QColor Absent(1, 2, 3);

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data supplies the rows for slot X,
// which fetches them by column name.
class PreferenceValueTest : public QObject
{
    Q_OBJECT

private:
    // Made once for the whole test object, so every test shares the same folder. Only the ini file
    // inside it is cleared between tests.
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Mirovane.ini")); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Removing the file makes every test start with no ini file, whatever an earlier test
        // wrote.
        QFile::remove(path());
        ScriptedUserDialogs::install();
    }

    // One rule for every colour key: the value is entirely hexadecimal
    // digits of a number that fits 64 bits, or it counts as absent.
    void colourValues_data()
    {
        QTest::addColumn<QString>("text");
        // colourValues compares with Absent by value, so any row expecting QColor(1, 2, 3) is
        // checked for absence instead.
        QTest::addColumn<QColor>("expected");  // Absent: the key's default applies
        QTest::newRow("empty") << "" << Absent;
        QTest::newRow("blank") << " " << Absent;
        QTest::newRow("leading blank") << " A0B4F0" << Absent;
        QTest::newRow("trailing blank") << "A0B4F0 " << Absent;
        QTest::newRow("tab") << "\tFF" << Absent;
        QTest::newRow("plus sign") << "+FF" << Absent;
        QTest::newRow("minus sign") << "-1" << Absent;
        QTest::newRow("prefix &h") << "&hFF" << Absent;
        QTest::newRow("prefix 0x") << "0xFF" << Absent;
        QTest::newRow("not hexadecimal") << "blue" << Absent;
        QTest::newRow("one wrong digit") << "12G4" << Absent;
        QTest::newRow("leading digits then junk") << "12xz" << Absent;
        QTest::newRow("trailing semicolon") << "A0B4F0;" << Absent;
        QTest::newRow("full-width digit") << QString::fromUtf8("\xef\xbc\x91") << Absent;
        QTest::newRow("1 digit") << "0" << QColor(0, 0, 0);
        // Only the low 24 bits give the colour, read as 0xRRGGBB. So "FF" is 0x0000FF, which is
        // pure blue.
        QTest::newRow("2 digits") << "FF" << QColor(0, 0, 255);
        QTest::newRow("3 digits") << "1FF" << QColor(0, 1, 255);
        QTest::newRow("4 digits") << "1234" << QColor(0, 18, 52);
        QTest::newRow("5 digits") << "12345" << QColor(1, 35, 69);
        QTest::newRow("6 digits") << "A0B4F0" << QColor(160, 180, 240);
        // 0x1FF0000 keeps its low 24 bits, 0xFF0000, so the bit above them is dropped and the
        // colour is red 255.
        QTest::newRow("7 digits") << "1FF0000" << QColor(255, 0, 0);
        QTest::newRow("8 digits") << "FF102030" << QColor(0x10, 0x20, 0x30);
        QTest::newRow("12 digits") << "ABCDEF123456" << QColor(0x12, 0x34, 0x56);
        QTest::newRow("16 digits") << "FFFFFFFFFFA0B4F0" << QColor(160, 180, 240);
        // Seventeen significant hex digits need more than 64 bits, so the value is rejected rather
        // than truncated.
        QTest::newRow("17 digits") << "1FFFFFFFFFFA0B4F0" << Absent;
        QTest::newRow("40 digits") << QString(40, QLatin1Char('F')) << Absent;
        // Leading zeros don't count against the 64-bit limit: the value is 0xFF, which fits, so it
        // reads as blue.
        QTest::newRow("leading zeros past 16 digits") << "00000000000000000000FF" << QColor(0, 0, 255);
        QTest::newRow("lower case") << "a0b4f0" << QColor(160, 180, 240);
        QTest::newRow("upper case") << "FFFFFF" << QColor(255, 255, 255);
        QTest::newRow("mixed case") << "a0B4f0" << QColor(160, 180, 240);
    }

    void colourValues()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const std::optional<QColor> read = PreferenceValue::toColor(text);
        if (expected == Absent) {
            // When a value was wrongly accepted, its colour name is shown in the failure message.
            QVERIFY2(!read, qPrintable(read ? read->name() : QString()));
        } else {
            QVERIFY(read);
            QCOMPARE(*read, expected);
        }
    }

    // The number keys: decimal digits only, within the key's range.
    void numberValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("highest");
        // Every accepted value is at least the lowest bound, 0, so -1 can never be a real result.
        QTest::addColumn<int>("expected");  // -1: absent
        QTest::newRow("empty") << "" << 4 << -1;
        QTest::newRow("blank") << " " << 4 << -1;
        QTest::newRow("leading blank") << " 3" << 4 << -1;
        QTest::newRow("trailing blank") << "3 " << 4 << -1;
        QTest::newRow("plus sign") << "+3" << 4 << -1;
        QTest::newRow("minus sign") << "-1" << 4 << -1;
        QTest::newRow("fraction") << "3.9" << 4 << -1;
        QTest::newRow("exponent") << "3e0" << 4 << -1;
        QTest::newRow("hexadecimal") << "A" << 4 << -1;
        QTest::newRow("trailing junk") << "3x" << 4 << -1;
        QTest::newRow("not a number") << "many" << 4 << -1;
        QTest::newRow("lowest") << "0" << 4 << 0;
        QTest::newRow("highest") << "4" << 4 << 4;
        QTest::newRow("past the highest") << "5" << 4 << -1;
        QTest::newRow("leading zeros") << "0003" << 4 << 3;
        // The range check is inclusive, and 123456 lies within 0..1000000.
        QTest::newRow("6 digits") << "123456" << 1000000 << 123456;
        QTest::newRow("7 digits, out of range") << "1234567" << 1000000 << -1;
        QTest::newRow("10 digits, largest int") << "2147483647" << 2147483647 << 2147483647;
        // The text is rejected because it exceeds highest, which is INT_MAX here. The shown code
        // does not reveal whether it also overflows an int inside toNumber.
        QTest::newRow("10 digits, past int") << "2147483648" << 2147483647 << -1;
        QTest::newRow("16 digits") << "1234567890123456" << 2147483647 << -1;
        QTest::newRow("more than 16 digits") << "18446744073709551617" << 2147483647 << -1;
        // As with colours, the digit limit applies to the value and not to the text length: 21
        // characters still read as 2.
        QTest::newRow("leading zeros past 16 digits") << "000000000000000000002" << 4 << 2;
    }

    void numberValues()
    {
        QFETCH(QString, text);
        QFETCH(int, highest);
        QFETCH(int, expected);
        const std::optional<int> read = PreferenceValue::toNumber(text, 0, highest);
        // value_or(-1) turns an absent result into -1, so one comparison covers both outcomes.
        QCOMPARE(read.value_or(-1), expected);
    }

    // The written form: upper-case hexadecimal without leading zeros, and
    // plain decimal; each reads back as what was written.
    void writtenFormsReadBack_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("text");
        QTest::newRow("default solid") << QColor(160, 180, 240) << "A0B4F0";
        QTest::newRow("white") << QColor(255, 255, 255) << "FFFFFF";
        // Black is written as a single "0", since the written form drops leading zeros.
        QTest::newRow("black") << QColor(0, 0, 0) << "0";
        QTest::newRow("blue") << QColor(0, 0, 255) << "FF";
        QTest::newRow("small green") << QColor(0, 18, 52) << "1234";
        QTest::newRow("dark green") << QColor(0, 100, 0) << "6400";
        // (1, 2, 3) packs to 0x010203, written without its leading zero as "10203".
        QTest::newRow("low red") << QColor(1, 2, 3) << "10203";
    }

    void writtenFormsReadBack()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, text);
        QCOMPARE(PreferenceValue::fromColor(colour), text);
        QCOMPARE(PreferenceValue::toColor(text), std::optional<QColor>(colour));
        // This number round trip does not depend on the row, so it is repeated for each colour row
        // over 0..4.
        for (int n = 0; n <= 4; ++n)
            QCOMPARE(PreferenceValue::toNumber(PreferenceValue::fromNumber(n), 0, 4), std::optional<int>(n));
    }

    // Through the file: no file, an empty value and a damaged value are all
    // absent alike.
    void readingThroughTheFile()
    {
        iniClass ini(path());
        // Before any write the file does not exist, and reading from it gives no value.
        QCOMPARE(PreferenceValue::readColor(&ini, QStringLiteral("S"), QStringLiteral("c")), std::nullopt);
        // A null ini pointer is accepted and also gives no value.
        QCOMPARE(PreferenceValue::readColor(nullptr, QStringLiteral("S"), QStringLiteral("c")), std::nullopt);
        PreferenceWriter writer(&ini);
        writer.writeColor(QStringLiteral("S"), QStringLiteral("c"), QColor(160, 180, 240));
        writer.writeNumber(QStringLiteral("S"), QStringLiteral("n"), 3);
        writer.writeText(QStringLiteral("S"), QStringLiteral("empty"), QString());
        writer.writeText(QStringLiteral("S"), QStringLiteral("bad"), QStringLiteral("12xz"));
        QVERIFY(!writer.failed());
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the section header, then one key=value line per write in call order, each
        // ending in a lone CR. An empty text is still written as "empty=".
        QCOMPARE(file.readAll(), QByteArray("[S]\rc=A0B4F0\rn=3\rempty=\rbad=12xz\r"));
        QCOMPARE(PreferenceValue::readColor(&ini, QStringLiteral("S"), QStringLiteral("c")),
                 std::optional<QColor>(QColor(160, 180, 240)));
        QCOMPARE(PreferenceValue::readNumber(&ini, QStringLiteral("S"), QStringLiteral("n"), 0, 4), std::optional<int>(3));
        // A stored 3 outside 0..2 is absent rather than clamped to 2.
        QCOMPARE(PreferenceValue::readNumber(&ini, QStringLiteral("S"), QStringLiteral("n"), 0, 2), std::nullopt);
        QCOMPARE(PreferenceValue::readColor(&ini, QStringLiteral("S"), QStringLiteral("empty")), std::nullopt);
        // Junk written as plain text fails the colour rule when it is read back.
        QCOMPARE(PreferenceValue::readColor(&ini, QStringLiteral("S"), QStringLiteral("bad")), std::nullopt);
    }

    // However many writes fail, the user is told once, with the reason.
    void failedWritesAreReportedOnce()
    {
        // This takes a reference to the scripted dialogs, so the messages they record can be
        // inspected after the writes.
        ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
        // A file where the folder should be: nothing can be written there.
        const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path runs through an ordinary file, so the writer can't create the ini file and
        // every write fails.
        iniClass ini(blocker + QStringLiteral("/Mirovane.ini"));
        PreferenceWriter writer(&ini);
        for (int k = 0; k < 6; ++k)
            writer.writeColor(QStringLiteral("TextureCreator"), QStringLiteral("Color%1").arg(k), Qt::white);
        writer.writeNumber(QStringLiteral("TextureCreator"), QStringLiteral("NumOfColors"), 0);
        QVERIFY(writer.failed());
        // Failed writes only set failed(); nothing reaches the user until reportFailure is called.
        QVERIFY(dialogs.asked.empty());
        writer.reportFailure();
        writer.reportFailure();
        // The second reportFailure adds no message, so the failure is shown only once.
        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(dialogs.asked.front().message.icon, 2);
        const QString text = dialogs.messages().front();
        QVERIFY2(text.startsWith(QStringLiteral("Your settings could not be saved for the next start.")), qPrintable(text));
        // The message names the ini file in the platform's own path separators.
        QVERIFY2(text.contains(QDir::toNativeSeparators(ini.fileName())), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Unknown error")), qPrintable(text));

        // Writes that go through report nothing.
        iniClass good(path());
        PreferenceWriter fine(&good);
        fine.writeColor(QStringLiteral("S"), QStringLiteral("c"), Qt::red);
        // A writer with no failed write shows nothing when asked to report.
        fine.reportFailure();
        QCOMPARE(dialogs.messages().size(), 1);
    }
};

QTEST_MAIN(PreferenceValueTest)
#include "test_PreferenceValue.moc"
