/*
 * Tests the program's output paths: saving pictures through each save dialog and through Module1's
 * export and bitmap helpers, keeping page setup in the preferences file, printing to PDF, and
 * ConvertToDPI scaling. Each test queues answers on ScriptedUserDialogs before the call that shows
 * a dialog. Every dialog shown is recorded, and the test reads those records afterwards. Printed
 * output is checked by readPdf, which counts pages, reads image sizes from image dictionaries and
 * follows content-stream matrices to find the size each picture is drawn at. init gives every test
 * a fresh fixture, preferences file and seeded random source; HomeFolder and initTestCase keep
 * home-based folders inside temporary directories.
 */
#include "ScriptedUserDialogs.h"
#include "WindowFixture.h"
#include "depthmap/DepthmapDrawing.h"
#include "depthmap/frmDepthmapCreator.h"
#include "floating/frmFloatingObjects.h"
#include "hiddenimage/frmHiddenImage.h"
#include "picturefiles/PictureFile.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/PrinterSetup.h"
#include "platform/RandomSource.h"
#include "shell/App.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Globals.h"
#include "shell/Module1Output.h"
#include "shell/iniClass.h"
#include "shell/modPrint96.h"
#include "texture/frmCreateTexture.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// What a PDF file shows: its pages and, for every picture drawn, the size of
// the embedded image and the size it is drawn at (in points).
struct PdfReport
{
    // Counted from "/Type /Page" dictionaries, not from the page tree.
    int pages = 0;
    // One entry per image stream, in the order the streams appear in the file.
    QList<QSize> embedded;
    // One entry per "Do" in any content stream read, in the order they are met.
    QList<QSizeF> drawn;
};

// Only prefixes a four-byte header so qUncompress accepts raw zlib data; an empty result means the
// data did not inflate.
QByteArray inflate(const QByteArray& data)
{
    // qUncompress takes zlib data behind a four-byte size hint.
    QByteArray framed(4, '\0');
    framed[0] = char(0x00);
    framed[1] = char(0x10);
    framed += data;
    return qUncompress(framed);
}

// Follows q, Q and cm through a content stream and records the current
// matrix at each "Do": a picture fills the unit square of that matrix.
void readContent(const QByteArray& content, PdfReport* report)
{
    // The six PDF matrix numbers a b c d e f, starting as the identity.
    struct Matrix { double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0; };
    // Row-vector product as PDF concatenates: the result applies m first, then n.
    auto multiply = [](const Matrix& m, const Matrix& n) {
        return Matrix{m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,
                      m.c * n.a + m.d * n.c, m.c * n.b + m.d * n.d,
                      m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
    };
    // Matrices saved by q and restored by Q.
    QList<Matrix> stack;
    Matrix ctm;
    QList<double> operands;
    // simplified turns every run of whitespace, newlines included, into one space, so split yields
    // one token per operand or operator.
    for (const QByteArray& token : content.simplified().split(' ')) {
        bool isNumber = false;
        const double value = token.toDouble(&isNumber);
        // Numbers collect as operands until the operator that follows them.
        if (isNumber) {
            operands << value;
            continue;
        }
        if (token == "q") {
            stack << ctm;
        } else if (token == "Q") {
            // An unbalanced Q keeps the current matrix rather than popping an empty stack.
            if (!stack.isEmpty())
                ctm = stack.takeLast();
        } else if (token == "cm" && operands.size() >= 6) {
            // cm takes the last six numbers and the new matrix is m × ctm, so it acts in the
            // picture's space before the existing transform. Example: a ctm scaled by 2, then "100
            // 0 0 50 0 0 cm", gives a = 200 and d = 100, so a later Do reports 200 × 100 points.
            const qsizetype n = operands.size();
            const Matrix m{operands[n - 6], operands[n - 5], operands[n - 4], operands[n - 3], operands[n - 2], operands[n - 1]};
            ctm = multiply(m, ctm);
        } else if (token == "Do") {
            // Each hypot is the length that one unit edge of the picture reaches, so the reported
            // size holds even when the page is rotated or flipped.
            report->drawn << QSizeF(std::hypot(ctm.a, ctm.b), std::hypot(ctm.c, ctm.d));
        }
        // Any operator uses up the numbers before it; name tokens such as /Im1 do not end the
        // operand list.
        if (!token.startsWith('/'))
            operands.clear();
    }
}

// An unreadable file gives an empty report with zero pages.
PdfReport readPdf(const QString& path)
{
    PdfReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return report;
    const QByteArray pdf = file.readAll();
    // The lookahead keeps "/Pages" (the page tree) and longer names from counting. Latin-1 maps
    // every byte to one character, so binary data cannot break the match.
    for (auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])")).globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++report.pages;
    qsizetype at = 0;
    // "stream" also occurs inside every "endstream"; those hits are skipped by checking the three
    // bytes before them.
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        if (at >= 3 && pdf.mid(at - 3, 3) == "end") {
            at += 6;
            continue;
        }
        // The dictionary is taken as everything from the nearest "<<" before the keyword up to it.
        const qsizetype dictStart = pdf.lastIndexOf("<<", at);
        const QByteArray dict = pdf.mid(dictStart, at - dictStart);
        // Data starts after the end of line that follows the keyword, whether CR LF or LF alone.
        qsizetype begin = at + 6;
        if (pdf[begin] == '\r')
            ++begin;
        if (pdf[begin] == '\n')
            ++begin;
        // A stream with no "endstream" ends the scan.
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        const QByteArray body = pdf.mid(begin, end - begin);
        // Image streams give only their pixel size, from /Width and /Height; their data is never
        // decoded.
        if (dict.contains("/Subtype /Image") || dict.contains("/Subtype/Image")) {
            const auto w = QRegularExpression(QStringLiteral("/Width\\s+(\\d+)")).match(QString::fromLatin1(dict));
            const auto h = QRegularExpression(QStringLiteral("/Height\\s+(\\d+)")).match(QString::fromLatin1(dict));
            if (w.hasMatch() && h.hasMatch())
                report.embedded << QSize(w.captured(1).toInt(), h.captured(1).toInt());
        } else {
            // Every other stream is treated as content: compressed ones are inflated first, and
            // only those containing " Do" are parsed.
            const QByteArray content = dict.contains("/FlateDecode") ? inflate(body) : body;
            if (content.contains(" Do"))
                readContent(content, &report);
        }
        // Resumes after the nine characters of "endstream".
        at = end + 9;
    }
    return report;
}

// Left half red at full height, top-right quarter blue, the rest as Picture::create leaves it; for
// 8 × 6 that is red columns 0–3 and blue columns 4–7 on rows 0–2. The distinct corners let scaling
// tests tell a scale from a crop.
PicturePtr testPicture(int w, int h)
{
    PicturePtr p = Picture::create(w, h);
    Graphics g = p->graphics();
    g.setForeColor(QColor(200, 30, 30));
    g.fillRect(0, 0, w / 2, h);
    g.setForeColor(QColor(30, 30, 200));
    g.fillRect(w / 2, 0, w - w / 2, h / 2);
    return p;
}

// The program's save dialogs, each reached the way a user reaches it.
enum class SaveDialog {
    HiddenImageSave,   // Save Picture in the hidden-image window
    HiddenImageClose,  // its close prompt, "Save Stereogram"
    FloatingSave,      // Save Picture in the floating-objects window
    FloatingClose,     // its close prompt, "Save Stereogram"
    Texture,           // Save Texture in the texture generator
    Depthmap,          // Save Depthmap in the depth-map creator
};

// These three dialogs get the JPEG/Bitmap/PNG expectations; all others, FloatingClose among them,
// get the bitmap-only ones.
bool offersExportTypes(SaveDialog dialog)
{
    return dialog == SaveDialog::HiddenImageSave || dialog == SaveDialog::HiddenImageClose
        || dialog == SaveDialog::FloatingSave;
}

// Runs one save dialog, whose answer the test has queued, and gives the
// size of the picture it saves; false when its command could not be chosen.
bool runSaveDialog(SaveDialog dialog, ScriptedUserDialogs& dialogs, QSize* saved)
{
    // Each case installs or reads the picture the dialog will save, records its size in *saved,
    // then reaches the dialog through a menu command or by closing the window.
    switch (dialog) {
    case SaveDialog::HiddenImageSave:
    case SaveDialog::HiddenImageClose: {
        frmHiddenImage* w = frmHiddenImage::instance();
        // A 64 × 48 test picture with didConvert set gives the window something to save.
        w->pImage = testPicture(64, 48);
        w->didConvert = true;
        *saved = QSize(64, 48);
        if (dialog == SaveDialog::HiddenImageSave)
            return w->chooseMenuItem(QStringLiteral("mnuSaveImage"));
        // With the window marked modified, close asks first; the queued Action answer accepts that
        // prompt, which leads on to the queued save dialog.
        w->Modified(true);
        dialogs.messageAnswers.push_back(UserDialogs::Button::Action);
        return w->close();
    }
    case SaveDialog::FloatingSave:
    case SaveDialog::FloatingClose: {
        frmFloatingObjects* w = frmFloatingObjects::instance();
        *saved = w->pImage ? w->pImage->size() : QSize();
        w->Modified(true);
        if (dialog == SaveDialog::FloatingSave)
            return w->chooseMenuItem(QStringLiteral("mnuFloatingSavePicture"));
        dialogs.messageAnswers.push_back(UserDialogs::Button::Action);
        return w->close();
    }
    case SaveDialog::Texture: {
        frmCreateTexture* w = frmCreateTexture::instance();
        // The tile size is read after the click, so it is the size of the tile the save then
        // writes.
        w->PushButton2()->click();
        *saved = w->currentTile()->size();
        return w->chooseMenuItem(QStringLiteral("mnuSaveTexture"));
    }
    case SaveDialog::Depthmap:
        *saved = QSize(DepthmapDrawing::MapWidth, DepthmapDrawing::MapHeight);
        return frmDepthmapCreator::instance()->chooseMenuItem(QStringLiteral("mnuSaveDepthMap"));
    }
    // Reached only for an int cast that matches no enum value.
    return false;
}

// The format a file's first bytes say it is: "jpeg", "bmp", "png" or empty.
QByteArray signatureOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Eight bytes cover the longest signature checked.
    const QByteArray head = file.read(8);
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (head.startsWith("BM"))
        return "bmp";
    if (head == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return "png";
    return QByteArray();
}

// Points HOME (and the folder of the user-folder settings) somewhere else
// for as long as it lives.
class HomeFolder
{
public:
    // Keeps the current values so the destructor can put them back; objects that nest therefore
    // restore in reverse order.
    explicit HomeFolder(const QString& home, const QString& config)
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }
    ~HomeFolder()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }

private:
    QByteArray m_home, m_config;
};

} // namespace

// Each private slot is a test; init and cleanup run around every one, and the _data slots supply
// rows to the test of the same name.
class OutputTest : public QObject
{
    Q_OBJECT

private:
    // Holds the preferences file and most outputs; removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // Set from the fixture in init, so it always points at the current test's scripted dialogs.
    ScriptedUserDialogs* m_dialogs = nullptr;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // init deletes this file before each test, so every test starts with no stored preferences.
    QString iniPath() const { return path(QStringLiteral("Mirovane.ini")); }

    QByteArray iniBytes() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A page-setup answer that sets the resolution and confirms; returning true is what the tests
    // below treat as the user accepting.
    static std::function<bool(PrinterSetup&)> confirmAt(int dpi)
    {
        return [dpi](PrinterSetup& setup) {
            setup.setResolution(dpi);
            return true;
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Runs once, before any dialog lists file types.
        FileTypes1::Initialize();
        // Save dialogs make the pictures folder of the home they find; keep
        // that inside the test's own folder.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("home")));
        // HOME stays here for the whole run; HomeFolder objects restore to these values.
        qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home/config"))));
    }

    void init()
    {
        // reset returns the scripted dialogs with no queued answers and no records from an earlier
        // test.
        m_dialogs = &WindowFixture::reset();
        QFile::remove(iniPath());
        // A fresh preferences object and a fixed seed, so neither stored settings nor random
        // choices carry over between tests.
        Module1::myINI = std::make_shared<iniClass>(iniPath());
        Module1::r = std::make_shared<RandomSource>(12345);
        App::instance()->Default2SampleFolders = false;
    }

    // Resets again so windows a test opened don't leak into the next.
    void cleanup() { WindowFixture::reset(); }

    // While nothing has been saved in this run (as after every reset of the
    // fixture), save dialogs start in the user's pictures folder (made when
    // missing; the home folder when it cannot be made), and from the first
    // save on, in the folder of the last picture saved by any of them. Never
    // in the folder another dialog last visited.
    void saveDialogsStartWhereTheLastSaveWent()
    {
        QTemporaryDir homes;
        QVERIFY(homes.isValid());
        // In "blocked" a plain file sits where Pictures would be, so that folder cannot be made
        // and the dialog falls back to the home folder; "fresh" has nothing, so Pictures gets
        // made.
        QVERIFY(QDir(homes.path()).mkpath(QStringLiteral("blocked")));
        QFile blocker(homes.filePath(QStringLiteral("blocked/Pictures")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(QDir(homes.path()).mkpath(QStringLiteral("fresh")));
        const QString config = homes.filePath(QStringLiteral("config"));
        // askedOf keeps the order of asking, so back() is the newest save dialog.
        const auto lastStart = [this] { return m_dialogs->askedOf(QStringLiteral("save")).back().file.initialFolder; };
        PicturePtr picture = testPicture(8, 6);
        {
            HomeFolder home(homes.filePath(QStringLiteral("blocked")), config);
            // No answer is queued, so the dialog is cancelled; a true result means nothing was
            // saved, as the tests of successful saves, which return false, show.
            QVERIFY(Module1::ExportThisPicture(picture));
            QCOMPARE(lastStart(), homes.filePath(QStringLiteral("blocked")));
        }
        HomeFolder home(homes.filePath(QStringLiteral("fresh")), config);
        const QString pictures = homes.filePath(QStringLiteral("fresh/Pictures"));
        QVERIFY(Module1::SaveBMPWithDialog(picture, QStringLiteral("New Stereogram Texture")));
        QCOMPARE(lastStart(), pictures);
        QVERIFY(QFileInfo(pictures).isDir());

        // Cancelled and failed saves move nothing.
        QVERIFY(Module1::ExportThisPicture(picture));
        QCOMPARE(lastStart(), pictures);
        // The target's folder does not exist, so the write fails and the start folder stays put.
        m_dialogs->saveAnswers.push_back({homes.filePath(QStringLiteral("no/such/folder/a.png")), QStringLiteral("PNG")});
        QVERIFY(Module1::ExportThisPicture(picture));
        QCOMPARE(lastStart(), pictures);
        // Only the records are cleared; the remembered folder is untouched.
        m_dialogs->asked.clear();

        // A save from one kind of dialog moves where the other kind starts,
        // and the other way round.
        QTemporaryDir first, second;
        // Saved as tile.bmp in first, hence false; the export dialog after it starts in first.
        m_dialogs->saveAnswers.push_back({first.filePath(QStringLiteral("tile")), QStringLiteral("Bitmap")});
        QVERIFY(!Module1::SaveBMPWithDialog(picture, QStringLiteral("New Stereogram Texture")));
        QVERIFY(Module1::ExportThisPicture(picture));
        QCOMPARE(lastStart(), first.path());
        m_dialogs->saveAnswers.push_back({second.filePath(QStringLiteral("picture")), QStringLiteral("PNG")});
        QVERIFY(!Module1::ExportThisPicture(picture));
        QVERIFY(Module1::SaveBMPWithDialog(picture, QStringLiteral("New Stereogram Depthmap")));
        QCOMPARE(lastStart(), second.path());

        // A folder that has gone since is not offered.
        QVERIFY(second.remove());
        QVERIFY(Module1::ExportThisPicture(picture));
        QCOMPARE(lastStart(), pictures);
    }

    // Every save dialog, whatever name is typed, writes a file whose content
    // is the format its name says and which the program opens again.
    void everySaveWritesWhatTheNameSays_data()
    {
        // The dialog travels as an int, so SaveDialog needs no metatype registration.
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("format");
        struct Case
        {
            const char* label;
            const char* typed;
            const char* chosen;  // the row of "Files of type" in the export dialog
            const char* exportWritten;
            const char* exportFormat;
            const char* bitmapWritten;  // the Bitmap-only dialogs; null: no such row
        };
        // Example: "own extension" types pic.jpg with JPEG chosen; export dialogs keep pic.jpg and
        // write JPEG, while bitmap-only dialogs append .bmp and write pic.jpg.bmp.
        const Case cases[] = {
            {"bare", "pic", "JPEG", "pic.jpeg", "jpeg", "pic.bmp"},
            {"bare, PNG chosen", "pic", "PNG", "pic.png", "png", nullptr},
            {"own extension", "pic.jpg", "JPEG", "pic.jpg", "jpeg", "pic.jpg.bmp"},
            {"own extension, bmp", "pic.bmp", "Bitmap", "pic.bmp", "bmp", "pic.bmp"},
            {"upper-case extension", "PIC.BMP", "Bitmap", "PIC.BMP", "bmp", "PIC.BMP"},
            {"upper-case .JPEG", "pic.JPEG", "JPEG", "pic.JPEG", "jpeg", "pic.JPEG.bmp"},
            {"another offered type's extension", "hidden4.png", "JPEG", "hidden4.png", "png", "hidden4.png.bmp"},
            {"another offered type's, bmp", "pic.bmp", "PNG", "pic.bmp", "bmp", nullptr},
            {"unoffered .gif", "pic.gif", "JPEG", "pic.gif.jpeg", "jpeg", "pic.gif.bmp"},
            {"unoffered .tif", "pic.tif", "PNG", "pic.tif.png", "png", "pic.tif.bmp"},
            {"double extension", "a.b.png", "JPEG", "a.b.png", "png", "a.b.png.bmp"},
            {"double extension, bmp", "a.png.bmp", "JPEG", "a.png.bmp", "bmp", "a.png.bmp"},
            {"spaces", "my hidden picture", "JPEG", "my hidden picture.jpeg", "jpeg", "my hidden picture.bmp"},
            {"spaces and extension", "my picture.png", "Bitmap", "my picture.png", "png", "my picture.png.bmp"},
        };
        const std::pair<SaveDialog, const char*> dialogs[] = {
            {SaveDialog::HiddenImageSave, "hidden-image save"},
            {SaveDialog::HiddenImageClose, "hidden-image close"},
            {SaveDialog::FloatingSave, "floating-objects save"},
            {SaveDialog::FloatingClose, "floating-objects close"},
            {SaveDialog::Texture, "texture"},
            {SaveDialog::Depthmap, "depth map"},
        };
        for (const auto& [dialog, dialogName] : dialogs) {
            const bool exportTypes = offersExportTypes(dialog);
            for (const Case& c : cases) {
                // Cases with no bitmap-only outcome are skipped for those dialogs: 3 × 14 export
                // rows plus 3 × 12 bitmap rows, 78 in all.
                if (!exportTypes && !c.bitmapWritten)
                    continue;
                // For bitmap-only dialogs the chosen row is always Bitmap and the format bmp,
                // whatever the case says.
                QTest::addRow("%s: %s", dialogName, c.label)
                    << int(dialog) << QString::fromUtf8(c.typed)
                    << QString::fromUtf8(exportTypes ? c.chosen : "Bitmap")
                    << QString::fromUtf8(exportTypes ? c.exportWritten : c.bitmapWritten)
                    << QByteArray(exportTypes ? c.exportFormat : "bmp");
            }
        }
    }

    void everySaveWritesWhatTheNameSays()
    {
        QFETCH(int, dialog);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);
        // A fresh empty folder, so the listing below sees only what this save wrote.
        QTemporaryDir folder;
        m_dialogs->saveAnswers.push_back({folder.filePath(typed), chosen});
        QSize size;
        QVERIFY(runSaveDialog(SaveDialog(dialog), *m_dialogs, &size));
        for (const auto& shown : m_dialogs->askedOf(QStringLiteral("message")))
            QVERIFY2(shown.message.icon != 2, qPrintable(shown.message.text));  // no failure
        // Exactly one save dialog, so the close prompt did not lead to a second one.
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("save")).size(), size_t(1));

        // Exactly one file, under the expected name, with no extra copy.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(signatureOf(folder.filePath(written)), format);
        // Reopening through PictureFile shows the program reads the file back at the size it
        // saved.
        QCOMPARE(PictureFile::open(folder.filePath(written))->size(), size);
    }

    void exportCancelledSavesNothing()
    {
        // No answer queued: cancelled, so true, and the recorded dialog is checked for its default
        // name and types.
        QVERIFY(Module1::ExportThisPicture(testPicture(8, 6)));
        const auto asked = m_dialogs->askedOf(QStringLiteral("save"));
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].file.defaultName, QStringLiteral("New Stereogram Image"));
        QStringList names;
        for (const FileType& type : asked[0].file.types)
            names << type.name();
        // The offered types, in this order.
        QCOMPARE(names, (QStringList{QStringLiteral("JPEG"), QStringLiteral("Bitmap"), QStringLiteral("PNG")}));
    }

    void exportWritesTheChosenType_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("JPEG, no extension") << "JPEG" << "a" << "a.jpeg" << QByteArray("jpeg");
        QTest::newRow("Bitmap, no extension") << "Bitmap" << "b" << "b.bmp" << QByteArray("bmp");
        QTest::newRow("PNG, no extension") << "PNG" << "c" << "c.png" << QByteArray("png");
        QTest::newRow("JPEG, typed .jpg") << "JPEG" << "d.jpg" << "d.jpg" << QByteArray("jpeg");
        QTest::newRow("PNG, dotted name") << "PNG" << "e.v2" << "e.v2.png" << QByteArray("png");
    }

    void exportWritesTheChosenType()
    {
        QFETCH(QString, typeName);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);
        m_dialogs->saveAnswers.push_back({path(typed), typeName});
        PicturePtr picture = testPicture(40, 30);
        // false means the picture was written.
        QVERIFY(!Module1::ExportThisPicture(picture));
        QImageReader reader(path(written));
        QCOMPARE(reader.format(), format);
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(40, 30));
        // JPEG is lossy, so the pixel check runs only for lossless formats; the mask drops alpha,
        // and (5, 5) lies in the red half.
        if (format != "jpeg")
            QCOMPARE(image.pixel(5, 5) & 0xffffff, picture->pixel(5, 5) & 0xffffff);
        QVERIFY(m_dialogs->messages().isEmpty());
    }

    void exportOfAnotherTypeSavesNothing()
    {
        m_dialogs->saveAnswers.push_back({path(QStringLiteral("f.gif")), QStringLiteral("GIF")});
        // GIF is not among the offered types, so nothing is written and the call counts as nothing
        // saved.
        QVERIFY(Module1::ExportThisPicture(testPicture(8, 6)));
        QVERIFY(!QFile::exists(path(QStringLiteral("f.gif"))));
    }

    // A file that cannot be written is reported and counts as nothing saved,
    // so the caller keeps its unsaved work.
    void failedWriteIsReported()
    {
        const QString target = path(QStringLiteral("no/such/folder/g"));
        m_dialogs->saveAnswers.push_back({target, QStringLiteral("PNG")});
        // The folder is missing, so the write fails: true, one error message, no file.
        QVERIFY(Module1::ExportThisPicture(testPicture(8, 6)));
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY(m_dialogs->messages().first().startsWith(QStringLiteral("The picture could not be saved.")));
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("message"))[0].message.icon, 2);
        QVERIFY(!QFile::exists(target + QStringLiteral(".png")));

        m_dialogs->saveAnswers.push_back({path(QStringLiteral("h")), QStringLiteral("PNG")});
        // A null picture with an answer queued still saves nothing and returns true.
        QVERIFY(Module1::ExportThisPicture(nullptr));
        QVERIFY(!QFile::exists(path(QStringLiteral("h.png"))));
    }

    void bmpSaveOffersOnlyBitmap()
    {
        m_dialogs->saveAnswers.push_back({path(QStringLiteral("tile")), QStringLiteral("Bitmap")});
        // false means tile.bmp was written; the dialog offered Bitmap alone.
        QVERIFY(!Module1::SaveBMPWithDialog(testPicture(12, 12), QStringLiteral("New Stereogram Texture")));
        const auto asked = m_dialogs->askedOf(QStringLiteral("save"));
        QCOMPARE(asked[0].file.types.size(), size_t(1));
        QCOMPARE(asked[0].file.types[0].name(), QStringLiteral("Bitmap"));
        QCOMPARE(asked[0].file.defaultName, QStringLiteral("New Stereogram Texture"));
        QCOMPARE(QImageReader(path(QStringLiteral("tile.bmp"))).format(), QByteArray("bmp"));
        // No answer is queued this time, so it is cancelled and returns true.
        QVERIFY(Module1::SaveBMPWithDialog(testPicture(12, 12), QStringLiteral("x")));
    }

    void confirmedPageSetupIsKept()
    {
        m_dialogs->pageSetupAnswers.push_back([](PrinterSetup& setup) {
            setup.setResolution(300);
            setup.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12)));
            return true;
        });
        Module1::ShowPageSetup();
        QVERIFY(Module1::myPrinterSetup);
        QCOMPARE(Module1::myPrinterSetup->horizontalResolution(), 300);
        QCOMPARE(Module1::myPrinterSetup->pageLayout().orientation(), QPageLayout::Landscape);

        const QByteArray file = iniBytes();
        // "[PageSetup]\r" is 12 bytes and "Settings=" 9, so the value starts at byte 21; size − 22
        // drops those 21 and the trailing CR.
        QVERIFY(file.startsWith("[PageSetup]\rSettings="));
        QVERIFY(file.endsWith("\r"));
        const QByteArray value = file.mid(21, file.size() - 22);
        QVERIFY(!value.contains('\r') && !value.contains('\n'));
        // The stored value is the setup string, UTF-8 encoded, then Base64.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(value)), Module1::myPrinterSetup->setupString());

        // The next start restores the same setup.
        const QString stored = Module1::myPrinterSetup->setupString();
        Module1::myPrinterSetup.reset();
        // Dropping the setup and running Initialize again reads it back from the file, as a new
        // start would.
        App::instance()->Initialize();
        QVERIFY(Module1::myPrinterSetup);
        QCOMPARE(Module1::myPrinterSetup->setupString(), stored);

        // A later dialog starts from the kept setup; cancelling it changes nothing.
        int seenResolution = 0;
        // The cancelled dialog starts from the kept resolution 300; its change to 600 must be
        // thrown away.
        m_dialogs->pageSetupAnswers.push_back([&seenResolution](PrinterSetup& setup) {
            seenResolution = setup.horizontalResolution();
            setup.setResolution(600);
            return false;
        });
        Module1::ShowPageSetup();
        QCOMPARE(seenResolution, 300);
        QCOMPARE(Module1::myPrinterSetup->setupString(), stored);
        QCOMPARE(iniBytes(), file);

        // Another copy of the program stores its own setup; confirming this
        // copy's setup unchanged is the user's choice, and stored again.
        iniClass other(iniPath());
        QVERIFY(other.SetPreference(QStringLiteral("PageSetup"), QStringLiteral("Settings"), QStringLiteral("QUJD")));
        m_dialogs->pageSetupAnswers.push_back([](PrinterSetup&) { return true; });
        Module1::ShowPageSetup();
        QCOMPARE(iniBytes(), file);
    }

    // A confirmed setup holds for this run even when the preferences file
    // cannot keep it; the user is told so once.
    void pageSetupThatCannotBeStoredIsReported()
    {
        // A plain file where the preferences file's folder should be makes every write to it fail.
        const QString blocker = path(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Module1::myINI = std::make_shared<iniClass>(blocker + QStringLiteral("/Mirovane.ini"));
        m_dialogs->pageSetupAnswers.push_back(confirmAt(300));
        Module1::ShowPageSetup();
        QVERIFY(Module1::myPrinterSetup);
        QCOMPARE(Module1::myPrinterSetup->horizontalResolution(), 300);
        const auto messages = m_dialogs->askedOf(QStringLiteral("message"));
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].message.icon, 2);
        QVERIFY2(messages[0].message.text.startsWith(QStringLiteral("Your settings could not be saved")),
                 qPrintable(messages[0].message.text));
        // Removed by hand; the file sits in the shared temporary folder for the rest of the run.
        QFile::remove(blocker);
    }

    void firstPrintAsksForPageSetupFirst()
    {
        // Page setup cancelled: printing goes on with the defaults, and
        // nothing is stored.
        const QString pdf = path(QStringLiteral("first.pdf"));
        // No page-setup answer is queued, so the page setup asked first is cancelled; the print
        // answer names the PDF and one copy.
        m_dialogs->printAnswers.push_back({pdf, 1});
        Module1::PrintImage(testPicture(64, 48), nullptr);
        QCOMPARE(m_dialogs->asked.size(), size_t(2));
        QCOMPARE(m_dialogs->asked[0].kind, QStringLiteral("pageSetup"));
        QCOMPARE(m_dialogs->asked[1].kind, QStringLiteral("print"));
        QVERIFY(Module1::myPrinterSetup);
        // A cancelled page setup stores nothing, so the preferences file is never created.
        QVERIFY(!QFile::exists(iniPath()));
        QCOMPARE(readPdf(pdf).pages, 1);

        // With a setup in place the page setup is not asked again.
        m_dialogs->asked.clear();
        m_dialogs->printAnswers.push_back({QString(), 1});
        Module1::PrintImage(testPicture(64, 48), nullptr);
        // Only the print dialog is asked, since myPrinterSetup now exists.
        QCOMPARE(m_dialogs->asked.size(), size_t(1));
        QCOMPARE(m_dialogs->asked[0].kind, QStringLiteral("print"));
    }

    void nothingToPrintAsksNothing()
    {
        // With no picture no dialog at all is shown.
        Module1::PrintImage(nullptr, nullptr);
        QVERIFY(m_dialogs->asked.empty());
    }

    // Every copy is a page of its own carrying the one picture, scaled from
    // 72 pixels per inch to the printer's resolution by the painter: the PDF
    // holds the picture at its own size, drawn at the scaled size.
    void pagesCarryTheScaledPicture_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("printed");
        // The printed size truncates picture × dpi / 72: 640 × 300 / 72 = 2666.67 gives 2666, 480
        // gives 2000; 101 × 600 / 72 = 841.67 gives 841, 37 gives 308.
        QTest::newRow("72 dpi, one copy") << 72 << 1 << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("300 dpi, three copies") << 300 << 3 << QSize(640, 480) << QSize(2666, 2000);
        QTest::newRow("600 dpi, two copies") << 600 << 2 << QSize(101, 37) << QSize(841, 308);
    }

    void pagesCarryTheScaledPicture()
    {
        QFETCH(int, dpi);
        QFETCH(int, copies);
        QFETCH(QSize, picture);
        QFETCH(QSize, printed);
        // Confirming the setup first keeps PrintImage from asking for it; the PDF name is unique
        // per row.
        m_dialogs->pageSetupAnswers.push_back(confirmAt(dpi));
        Module1::ShowPageSetup();
        const QString pdf = path(QStringLiteral("print-%1-%2.pdf").arg(dpi).arg(copies));
        m_dialogs->printAnswers.push_back({pdf, copies});
        PicturePtr source = testPicture(picture.width(), picture.height());
        // A pixel taken beforehand shows printing leaves the source picture unchanged.
        const QRgb before = source->pixel(3, 3);
        Module1::PrintImage(source, nullptr);
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(source->size(), picture);
        QCOMPARE(source->pixel(3, 3), before);

        const PdfReport report = readPdf(pdf);
        QCOMPARE(report.pages, copies);
        QCOMPARE(report.drawn.size(), copies);
        for (const QSizeF& points : report.drawn) {
            // Points are 1/72 inch: back to printer pixels.
            QVERIFY2(std::abs(points.width() * dpi / 72.0 - printed.width()) < 0.6, qPrintable(QString::number(points.width() * dpi / 72.0)));
            QVERIFY2(std::abs(points.height() * dpi / 72.0 - printed.height()) < 0.6, qPrintable(QString::number(points.height() * dpi / 72.0)));
        }
        // Embedded at the picture's own size: the painter scales it, not a resampled copy.
        QVERIFY(!report.embedded.isEmpty());
        for (const QSize& size : report.embedded)
            QCOMPARE(size, picture);
    }

    void printingFailureIsReported()
    {
        m_dialogs->pageSetupAnswers.push_back(confirmAt(72));
        Module1::ShowPageSetup();
        // The PDF's folder is missing, so writing the output fails.
        m_dialogs->printAnswers.push_back({path(QStringLiteral("no/such/folder/out.pdf")), 1});
        Module1::PrintImage(testPicture(20, 20), nullptr);
        QCOMPARE(m_dialogs->messages(),
                 QStringList{QStringLiteral("The picture could not be printed.\n\n“out.pdf” could not be written: %1.")
                                 .arg(QString::fromLocal8Bit(std::strerror(ENOENT)))});
        QCOMPARE(m_dialogs->askedOf(QStringLiteral("message"))[0].message.icon, 2);
    }

    void convertToDpi_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QSize>("expected");
        // Sizes truncate source × dpi / 72: 640 × 300 / 72 = 2666.67 gives 2666; 7 × 150 / 72 =
        // 14.58 gives 14 and 5 gives 10; 100 × 36 / 72 gives 50.
        QTest::newRow("300 dpi") << QSize(640, 480) << 300.0 << QSize(2666, 2000);
        QTest::newRow("72 dpi") << QSize(640, 480) << 72.0 << QSize(640, 480);
        QTest::newRow("150 dpi, odd size") << QSize(7, 5) << 150.0 << QSize(14, 10);
        QTest::newRow("shrinking") << QSize(100, 50) << 36.0 << QSize(50, 25);
    }

    void convertToDpi()
    {
        QFETCH(QSize, source);
        QFETCH(double, dpi);
        QFETCH(QSize, expected);
        PicturePtr picture = testPicture(source.width(), source.height());
        PicturePtr converted = modPrint96::ConvertToDPI(*picture, dpi);
        QCOMPARE(converted->size(), expected);
        // The converted picture carries no mask.
        QVERIFY(!converted->hasMask());
        // The picture is scaled, not cropped: its corners keep their colours.
        QCOMPARE(converted->pixel(0, 0), picture->pixel(0, 0));
        QCOMPARE(converted->pixel(expected.width() - 1, expected.height() - 1),
                 picture->pixel(source.width() - 1, source.height() - 1));
    }

    void convertToDpiOutOfRangeThrows()
    {
        // At 600 dpi the 4000-pixel width grows to 33333, while at 10 dpi the 2-pixel height
        // shrinks below one; both calls must throw.
        PicturePtr picture = testPicture(4000, 2);
        QVERIFY_THROWS_EXCEPTION(FrameworkException, modPrint96::ConvertToDPI(*picture, 600));
        QVERIFY_THROWS_EXCEPTION(FrameworkException, modPrint96::ConvertToDPI(*picture, 10));
    }
};

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because
// Q_OBJECT appears in a .cpp file.
QTEST_MAIN(OutputTest)
#include "test_Output.moc"
