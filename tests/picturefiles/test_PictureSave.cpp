#include "TestFiles.h"
#include "ChildProcess.h"
#include "TestPictures.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"
#include "platform/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

using TestFiles::readBytes;

PictureFile::Format formatNamed(const QString& name)
{
    if (name == QLatin1String("BMP"))
        return PictureFile::Format::BMP;
    if (name == QLatin1String("JPEG"))
        return PictureFile::Format::JPEG;
    return PictureFile::Format::PNG;
}

// The child's part: saves a picture as the program does after start-up,
// and says how it went. Random colours, which no format squeezes much, run
// out of room while the picture is being encoded; a picture of one colour
// makes a JPEG of a few KB that reaches the disk only when the file is
// flushed, after the writer has already reported success.
int saveUnderLimit(const QStringList& arguments)
{
    FileSizeLimit::failWritesInsteadOfEnding();
    PicturePtr picture = TestPictures::randomOpaque(400, 300, 17);
    if (arguments.value(2) == QLatin1String("one colour"))
        picture->fill(qRgb(200, 30, 40));
    try {
        PictureFile::save(*picture, arguments.value(0), formatNamed(arguments.value(1)));
        std::printf("saved\n");
    } catch (const FrameworkException& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
    }
    return 0;
}

} // namespace

class PictureSaveTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A save that runs out of room (a full disk; here the file-size limit,
    // ulimit -f) fails with the file's own reason rather than "Unknown
    // error", never ends the program, and keeps the old file. No writer may
    // report success for a file cut short.
    void aSaveThatRunsOutOfRoomFailsCleanly_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("saved");
        for (const char* format : {"BMP", "JPEG", "PNG"}) {
            for (const char* picture : {"random", "one colour"}) {
                QTest::addRow("%s, %s, room enough", format, picture)
                    << QString::fromLatin1(format) << QString::fromLatin1(picture) << qint64(64 * 1024 * 1024) << true;
                QTest::addRow("%s, %s, file-size limit", format, picture)
                    << QString::fromLatin1(format) << QString::fromLatin1(picture) << qint64(1024) << false;
            }
        }
    }

    void aSaveThatRunsOutOfRoomFailsCleanly()
    {
        QFETCH(QString, format);
        QFETCH(QString, picture);
        QFETCH(qint64, limit);
        QFETCH(bool, saved);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("picture.") + format.toLower());
        const QByteArray old("the picture saved before");
        {
            QFile previous(file);
            QVERIFY(previous.open(QIODevice::WriteOnly));
            previous.write(old);
        }
        const ChildProcess::Result result =
            ChildProcess::runUnderFileSizeLimit(limit, QStringLiteral("save"), {file, format, picture});
        QVERIFY2(result.exitedNormally, qPrintable(result.output));
        QCOMPARE(result.exitCode, 0);
        if (saved) {
            QCOMPARE(result.output.trimmed(), QStringLiteral("saved"));
            QCOMPARE(PictureFile::open(file)->size(), QSize(400, 300));
        } else {
            const QString expected = QStringLiteral("failed: “%1” could not be written: %2.")
                                         .arg(QFileInfo(file).fileName(), QString::fromLocal8Bit(std::strerror(EFBIG)));
            QCOMPARE(result.output.trimmed(), expected);
            QCOMPARE(readBytes(file), old);
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
    }
};

int main(int argc, char* argv[])
{
    int exitCode = 0;
    if (ChildProcess::runChildRole(argc, argv, {{QStringLiteral("save"), saveUnderLimit}}, &exitCode))
        return exitCode;
    QCoreApplication app(argc, argv);
    PictureSaveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_PictureSave.moc"
