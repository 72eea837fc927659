#include "CapturedStandardError.h"
#include "LowMemoryOpening.h"
#include "PngFixtures.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/PngReader.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

using PngFixtures::PngLayout;
using PngFixtures::PngPicture;
using TestFiles::writeBytes;

namespace {

const QString damagedText = QStringLiteral("it may be damaged or cut short");
const QRgb white = qRgb(255, 255, 255);
const QRgb slate = qRgb(40, 90, 160);

const char* kindName(int colourType)
{
    switch (colourType) {
    case PngFixtures::Grey: return "grey";
    case PngFixtures::Rgb: return "colour";
    case PngFixtures::Palette: return "palette";
    case PngFixtures::GreyAlpha: return "grey with alpha";
    case PngFixtures::Rgba: return "colour with alpha";
    }
    return "";
}

// A picture with transparency laid over a matte, as the program keeps
// pictures.
PicturePtr overMatte(const QImage& image, QRgb matte)
{
    if (!image.hasAlphaChannel())
        return Picture::fromImage(image);
    PicturePtr picture = Picture::create(image.width(), image.height());
    picture->fill(matte);
    QPainter painter(&picture->image());
    painter.drawImage(0, 0, image);
    return picture;
}

// What the toolkit's reader makes of the bytes, laid over the matte as the
// program laid it; null when it refuses them.
PicturePtr qtShows(const QByteArray& bytes, QRgb matte)
{
    const QImage image = QImage::fromData(bytes, "png");
    return image.isNull() ? nullptr : overMatte(image, matte);
}

// Same size, and no channel of any pixel more than `tolerance` apart.
bool closePixels(const Picture& a, const Picture& b, int tolerance, QString* where)
{
    if (a.size() != b.size()) {
        *where = QStringLiteral("sizes differ");
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance) {
                *where = QStringLiteral("(%1, %2): %3 vs %4")
                             .arg(x)
                             .arg(y)
                             .arg(p, 8, 16, QLatin1Char('0'))
                             .arg(q, 8, 16, QLatin1Char('0'));
                return false;
            }
        }
    }
    return true;
}

// A 16-bit sample as the nearest 8-bit level.
int rounded(int sample)
{
    return (sample * 255 + 32767) / 65535;
}

// The picture a grey or colour PNG of 16-bit samples and a colour key
// shows, built from its samples: pixels matching the key in all 16 bits
// of every sample show the matte.
PicturePtr keyedPicture(const PngPicture& p, QRgb matte)
{
    const bool colour = p.colourType == PngFixtures::Rgb;
    PicturePtr picture = Picture::create(p.size.width(), p.size.height());
    for (int y = 0; y < p.size.height(); ++y) {
        for (int x = 0; x < p.size.width(); ++x) {
            const int r = p.sample(x, y, 0);
            const int g = colour ? p.sample(x, y, 1) : r;
            const int b = colour ? p.sample(x, y, 2) : r;
            const bool clear = colour ? r == p.key[0] && g == p.key[1] && b == p.key[2] : r == p.key[0];
            picture->setPixel(x, y, clear ? matte : qRgb(rounded(r), rounded(g), rounded(b)));
        }
    }
    return picture;
}


// The memory blocks the next picture of this size takes, dirtied: a
// picture of another colour made and dropped while blocks are kept.
void dirtyPixelMemory(QSize size)
{
    PicturePtr dirt = Picture::create(size.width(), size.height());
    dirt->fill(qRgb(201, 13, 77));
    QImage alpha = PixelMemory::allocate(size.width(), size.height(), QImage::Format_ARGB32);
    alpha.fill(qRgba(13, 201, 77, 128));
}

// A few ancillary chunks of every kind the reader passes over.
QByteArray ancillaryChunks()
{
    using PngFixtures::chunk;
    QByteArray gamma;
    gamma.append(QByteArray("\x00\x00\xb1\x8f", 4));
    QByteArray text = QByteArray("Comment") + '\0' + QByteArray("made for the tests");
    QByteArray ztxt = QByteArray("Comment") + '\0' + '\0' + PngFixtures::zlibStream(QByteArray(5000, 'z'));
    QByteArray iccp = QByteArray("profile") + '\0' + '\0' + PngFixtures::zlibStream(QByteArray(3000, '\x01'));
    return chunk("gAMA", gamma) + chunk("sRGB", QByteArray(1, '\0')) + chunk("iCCP", iccp) + chunk("tEXt", text)
        + chunk("zTXt", ztxt) + chunk("pHYs", QByteArray("\x00\x00\x0b\x13\x00\x00\x0b\x13\x01", 9))
        + chunk("prVt", QByteArray("private", 7));
}

// zlib's allocations for an inflating begun on this thread while this is
// above nought: the count made so far, and the one that fails (the first
// is zlib's inflate state, the second its window).
thread_local int zlibAllocations = 0;
thread_local int failingZlibAllocation = 0;
thread_local alloc_func givenAllocation = nullptr;

// Fails the chosen allocation as libpng's own fails, which warns and hands
// zlib nothing; the others go to the allocation libpng gave zlib.
voidpf zlibAllocation(voidpf opaque, uInt items, uInt size)
{
    if (++zlibAllocations == failingZlibAllocation) {
        using Warning = void (*)(const void*, const char*);
        static const auto warning = reinterpret_cast<Warning>(dlsym(RTLD_DEFAULT, "png_warning"));
        if (warning)
            warning(opaque, "Out of memory");
        return Z_NULL;
    }
    return givenAllocation(opaque, items, size);
}

} // namespace

// libpng's inflatings start here, in place of zlib's own, which this hands
// on to: armed, it puts the failing allocation above in place of libpng's.
extern "C" int inflateInit2_(z_streamp stream, int windowBits, const char* version, int streamSize)
{
    using Start = int (*)(z_streamp, int, const char*, int);
    static const auto zlibStart = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "inflateInit2_"));
    if (failingZlibAllocation > 0 && stream->zalloc && stream->zalloc != zlibAllocation) {
        givenAllocation = stream->zalloc;
        stream->zalloc = zlibAllocation;
    }
    return zlibStart(stream, windowBits, version, streamSize);
}

Q_DECLARE_METATYPE(PngFixtures::PngPicture)
Q_DECLARE_METATYPE(PngFixtures::PngLayout)

class PngFilesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Opens the bytes as a file; the picture, or the refusal's message.
    PicturePtr open(const QByteArray& bytes, QRgb matte, QString* refusal = nullptr)
    {
        const QString file = path(QStringLiteral("picture.png"));
        writeBytes(file, bytes);
        try {
            return PictureFile::open(file, matte);
        } catch (const FrameworkException& e) {
            if (refusal)
                *refusal = e.message();
        }
        return nullptr;
    }

private Q_SLOTS:
    // Every colour type at every depth, with and without transparency,
    // interlaced or not, opens as the toolkit's reader showed it: the same
    // pixels where the picture is opaque, within a level where
    // transparency is laid over a matte. The memory each picture takes was
    // another picture's just before, so a pixel the reader never wrote
    // shows.
    void pngsOpenAsQtShowedThem_data()
    {
        QTest::addColumn<PngPicture>("picture");
        QTest::addColumn<PngLayout>("layout");
        const struct
        {
            int colourType;
            std::vector<int> depths;
        } kinds[] = {
            {PngFixtures::Grey, {1, 2, 4, 8, 16}},
            {PngFixtures::Rgb, {8, 16}},
            {PngFixtures::Palette, {1, 2, 4, 8}},
            {PngFixtures::GreyAlpha, {8, 16}},
            {PngFixtures::Rgba, {8, 16}},
        };
        const QSize sizes[] = {{37, 23}, {131, 127}, {1, 1}, {9, 2}, {3, 17}, {130, 129}};
        int turn = 0;
        for (const auto& kind : kinds) {
            const bool ownAlpha = kind.colourType == PngFixtures::GreyAlpha || kind.colourType == PngFixtures::Rgba;
            for (int depth : kind.depths) {
                for (bool transparency : {false, true}) {
                    if (ownAlpha && !transparency)
                        continue;
                    // The toolkit's reader shows 16-bit colour with a key
                    // in stripes: the test of its own below holds it.
                    if (kind.colourType == PngFixtures::Rgb && depth == 16 && transparency)
                        continue;
                    for (bool interlaced : {false, true}) {
                        const QSize size = sizes[turn++ % std::size(sizes)];
                        PngLayout layout;
                        layout.interlaced = interlaced;
                        QTest::addRow("%s, %d-bit%s%s, %dx%d", kindName(kind.colourType), depth,
                                      transparency && !ownAlpha ? (kind.colourType == PngFixtures::Palette ? ", alpha" : ", key") : "",
                                      interlaced ? ", interlaced" : "", size.width(), size.height())
                            << PngFixtures::patternPng(size, kind.colourType, depth, transparency) << layout;
                    }
                }
            }
        }
        const PngPicture colour = PngFixtures::patternPng(QSize(61, 45), PngFixtures::Rgb, 8);
        PngLayout layout;
        layout.idatSize = 7;
        QTest::newRow("colour, data in IDAT chunks of 7 bytes") << colour << layout;
        layout.interlaced = true;
        QTest::newRow("colour, interlaced, data in IDAT chunks of 7 bytes") << colour << layout;
        layout = PngLayout();
        layout.level = 0;
        QTest::newRow("colour, data stored uncompressed") << colour << layout;
        layout.level = 9;
        layout.beforeData = ancillaryChunks();
        layout.afterData = PngFixtures::chunk("tEXt", QByteArray("Title") + '\0' + QByteArray("after the data"));
        QTest::newRow("colour, gamma, colour space, text and private chunks")
            << colour << layout;
        QTest::newRow("palette of 2-bit alpha, gamma, colour space, text and private chunks")
            << PngFixtures::patternPng(QSize(61, 45), PngFixtures::Palette, 2, true) << layout;
        PngPicture shortPalette = PngFixtures::patternPng(QSize(61, 45), PngFixtures::Palette, 8);
        shortPalette.palette.resize(200);
        for (quint16& index : shortPalette.samples)
            index %= 200;
        QTest::newRow("palette of 200 colours at 8 bits") << shortPalette << PngLayout();
    }
    void pngsOpenAsQtShowedThem()
    {
        QFETCH(PngPicture, picture);
        QFETCH(PngLayout, layout);
        const QByteArray bytes = PngFixtures::png(picture, layout);
        const bool transparent = picture.keyed || picture.paletteAlpha || picture.colourType == PngFixtures::GreyAlpha
            || picture.colourType == PngFixtures::Rgba;
        PixelMemory::Reuse reuse;
        for (QRgb matte : {white, slate}) {
            const PicturePtr expected = qtShows(bytes, matte);
            QVERIFY2(expected, "Qt's reader refused the fixture");
            dirtyPixelMemory(picture.size);
            const PicturePtr opened = open(bytes, matte);
            QVERIFY(opened);
            QVERIFY(!opened->hasAlpha());
            QString where;
            QVERIFY2(closePixels(*opened, *expected, transparent ? 1 : 0, &where), qPrintable(where));
        }
    }

    // A colour key of 16-bit samples is compared in all 16 bits: pixels
    // that differ from it in the low byte alone stay, though their 8-bit
    // levels are the key's. Every other sample is rounded to the nearest
    // 8-bit level. The picture comes out the same when opened again after
    // other pictures took and left the memory it gets.
    void sixteenBitKeysAreComparedInAllTheirBits_data()
    {
        QTest::addColumn<int>("colourType");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<QSize>("size");
        QTest::newRow("colour") << int(PngFixtures::Rgb) << false << QSize(131, 127);
        QTest::newRow("colour, interlaced") << int(PngFixtures::Rgb) << true << QSize(133, 125);
        QTest::newRow("grey") << int(PngFixtures::Grey) << false << QSize(131, 127);
        QTest::newRow("grey, interlaced") << int(PngFixtures::Grey) << true << QSize(7, 5);
    }
    void sixteenBitKeysAreComparedInAllTheirBits()
    {
        QFETCH(int, colourType);
        QFETCH(bool, interlaced);
        QFETCH(QSize, size);
        const PngPicture picture = PngFixtures::patternPng(size, colourType, 16, true);
        PngLayout layout;
        layout.interlaced = interlaced;
        const QByteArray bytes = PngFixtures::png(picture, layout);
        PixelMemory::Reuse reuse;
        for (QRgb matte : {white, slate, white}) {
            const PicturePtr expected = keyedPicture(picture, matte);
            dirtyPixelMemory(size);
            const PicturePtr opened = open(bytes, matte);
            QVERIFY(opened);
            QString where;
            QVERIFY2(TestPictures::samePixels(*opened, *expected, &where), qPrintable(where));
        }
    }

    // Files the format's own library refuses are refused as damaged, and
    // nothing of its messages reaches the terminal.
    void damagedPngsAreRefusedQuietly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        using PngFixtures::chunk;
        using PngFixtures::firstChunk;
        const PngPicture colour = PngFixtures::patternPng(QSize(61, 45), PngFixtures::Rgb, 8);
        PngLayout split;
        split.idatSize = 1000;
        const QByteArray good = PngFixtures::png(colour, split);
        const auto idat = firstChunk(good, "IDAT");
        const auto iend = firstChunk(good, "IEND");
        QTest::newRow("cut in its image data") << good.left(idat.dataStart() + 500);
        QTest::newRow("cut between IDAT chunks") << good.left(idat.end());
        QTest::newRow("cut after its image data") << good.left(iend.start);
        QTest::newRow("cut in IEND's type") << good.left(iend.start + 6);
        QByteArray idatCrc = good;
        idatCrc[idat.end() - 1] = char(idatCrc[idat.end() - 1] ^ 0x40);
        QTest::newRow("an IDAT chunk's CRC wrong") << idatCrc;
        QByteArray ihdrCrc = good;
        ihdrCrc[32] = char(ihdrCrc[32] ^ 1);
        QTest::newRow("IHDR's CRC wrong") << ihdrCrc;
        QByteArray stream = good;
        for (int k = 0; k < 40; ++k)
            stream[idat.dataStart() + 200 + k] = char(0xff - k);
        QTest::newRow("its data no Deflate stream") << PngFixtures::withFixedCrc(stream, idat);
        const QByteArray whole = PngFixtures::png(colour);
        const auto data = firstChunk(whole, "IDAT");
        QByteArray adler = whole;
        adler[data.end() - 5] = char(adler[data.end() - 5] ^ 0x01);
        QTest::newRow("its data's checksum wrong") << PngFixtures::withFixedCrc(adler, data);
        const QByteArray rows = PngFixtures::filteredRows(colour, false);
        QTest::newRow("its data short of the last rows")
            << PngFixtures::pngOfData(colour.size, PngFixtures::Rgb, 8, false,
                                      PngFixtures::zlibStream(rows.left(rows.size() * 3 / 4)));
        QByteArray filters = rows;
        filters[(3 * 61 + 1) * 5] = char(9);
        QTest::newRow("a row of filter type 9")
            << PngFixtures::pngOfData(colour.size, PngFixtures::Rgb, 8, false, PngFixtures::zlibStream(filters));
        PngPicture palette = PngFixtures::patternPng(QSize(20, 10), PngFixtures::Palette, 4);
        QByteArray noPalette = PngFixtures::png(palette);
        const auto plte = firstChunk(noPalette, "PLTE");
        noPalette.remove(plte.start, plte.end() - plte.start);
        QTest::newRow("a palette picture without its palette") << noPalette;
        QByteArray critical = good;
        critical.insert(idat.start, chunk("CRIT", QByteArray("unknown", 7)));
        QTest::newRow("an unknown critical chunk") << critical;
        QByteArray depth = good;
        depth[24] = char(7);
        QTest::newRow("colour of 7 bits a sample") << PngFixtures::withFixedCrc(depth, firstChunk(depth, "IHDR"));
        QTest::newRow("only the signature") << good.left(8);
    }
    void damagedPngsAreRefusedQuietly()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY2(!qtShows(bytes, white), "Qt's reader opened the fixture");
        QString refusal;
        CapturedStandardError captured;
        const PicturePtr opened = open(bytes, white, &refusal);
        const QByteArray printed = captured.text();
        QVERIFY(!opened);
        QVERIFY2(refusal.contains(damagedText), qPrintable(refusal));
        QVERIFY2(printed.isEmpty(), printed.constData());
    }

    // Files with faults the format's library only warns of (an ancillary
    // chunk's bad CRC, an index past the palette, data past the end) open
    // as the toolkit's reader showed them, with nothing on the terminal.
    void pngsLibpngWarnsOfOpenQuietly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        using PngFixtures::chunk;
        using PngFixtures::firstChunk;
        const PngPicture colour = PngFixtures::patternPng(QSize(61, 45), PngFixtures::Rgb, 8);
        PngLayout layout;
        layout.beforeData = chunk("tEXt", QByteArray("Title") + '\0' + QByteArray("a picture"));
        const QByteArray good = PngFixtures::png(colour, layout);
        const auto text = firstChunk(good, "tEXt");
        QByteArray textCrc = good;
        textCrc[text.end() - 2] = char(textCrc[text.end() - 2] ^ 0x11);
        QTest::newRow("a text chunk's CRC wrong") << textCrc;
        const auto iend = firstChunk(good, "IEND");
        QTest::newRow("IEND without its CRC") << good.left(iend.start + 8);
        QTest::newRow("IEND with half its CRC") << good.left(iend.start + 10);
        QTest::newRow("bytes after IEND") << good + QByteArray(300, '\x7f');
        const QByteArray rows = PngFixtures::filteredRows(colour, false);
        QTest::newRow("data past the image's last row")
            << PngFixtures::pngOfData(colour.size, PngFixtures::Rgb, 8, false,
                                      PngFixtures::zlibStream(rows + QByteArray(500, '\x02')));
        PngPicture past = PngFixtures::patternPng(QSize(20, 10), PngFixtures::Palette, 8, true);
        past.palette.resize(100);
        past.alphaEntries = 50;
        QTest::newRow("indices past the palette, with alpha") << PngFixtures::png(past);
        past.paletteAlpha = false;
        QTest::newRow("indices past the palette") << PngFixtures::png(past);
        PngPicture grey = PngFixtures::patternPng(QSize(20, 10), PngFixtures::Grey, 2, true);
        grey.key[0] = 6;
        QTest::newRow("a grey key past the depth's levels") << PngFixtures::png(grey);
        PngPicture rgba = PngFixtures::patternPng(QSize(20, 10), PngFixtures::Rgba, 8);
        QTest::newRow("a colour key for a picture with alpha")
            << PngFixtures::png(rgba, PngLayout{false, 0, 6, chunk("tRNS", QByteArray(6, '\x10')), {}});
    }
    void pngsLibpngWarnsOfOpenQuietly()
    {
        QFETCH(QByteArray, bytes);
        for (QRgb matte : {white, slate}) {
            const PicturePtr expected = qtShows(bytes, matte);
            QVERIFY2(expected, "Qt's reader refused the fixture");
            CapturedStandardError captured;
            const PicturePtr opened = open(bytes, matte);
            const QByteArray printed = captured.text();
            QVERIFY(opened);
            QString where;
            QVERIFY2(closePixels(*opened, *expected, 1, &where), qPrintable(where));
            QVERIFY2(printed.isEmpty(), printed.constData());
        }
    }

    // Bytes changed at random, with the chunks' CRCs made right again or
    // not, never crash the program, never give a picture outside its
    // limits and never reach the terminal.
    void fuzzedPngsOpenOrAreRefusedQuietly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        PngLayout interlaced;
        interlaced.interlaced = true;
        QTest::newRow("4-bit palette with alpha, interlaced")
            << PngFixtures::png(PngFixtures::patternPng(QSize(23, 11), PngFixtures::Palette, 4, true), interlaced);
        PngLayout split;
        split.idatSize = 64;
        QTest::newRow("16-bit colour with a key, in IDAT chunks of 64 bytes")
            << PngFixtures::png(PngFixtures::patternPng(QSize(17, 9), PngFixtures::Rgb, 16, true), split);
        QTest::newRow("2-bit grey with a key, interlaced")
            << PngFixtures::png(PngFixtures::patternPng(QSize(29, 13), PngFixtures::Grey, 2, true), interlaced);
        QTest::newRow("8-bit grey with alpha")
            << PngFixtures::png(PngFixtures::patternPng(QSize(19, 7), PngFixtures::GreyAlpha, 8));
    }
    void fuzzedPngsOpenOrAreRefusedQuietly()
    {
        QFETCH(QByteArray, bytes);
        QRandomGenerator rng(11);
        CapturedStandardError captured;
        for (int round = 0; round < 200; ++round) {
            QByteArray changed = bytes;
            const int edits = 1 + int(rng.bounded(4));
            for (int i = 0; i < edits; ++i)
                changed[int(rng.bounded(quint32(changed.size())))] = char(rng.bounded(256));
            if (round % 5 == 4)
                changed.truncate(int(rng.bounded(quint32(changed.size()))) + 1);
            if (round % 2 == 1)
                changed = PngFixtures::withFixedCrcs(changed);
            const PicturePtr picture = open(changed, slate);
            if (picture) {
                QVERIFY(picture->width() >= 1 && picture->width() <= Picture::MaxSide);
                QVERIFY(picture->height() >= 1 && picture->height() <= Picture::MaxSide);
            }
        }
        const QByteArray printed = captured.text();
        QVERIFY2(printed.isEmpty(), printed.constData());
    }

    // A file whose image data could not hold its frame even at Deflate's
    // best is refused before the frame's memory is taken.
    void shortPngsClaimingLargeFramesTakeNoMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray zeros = PngFixtures::zlibStream(QByteArray(20000, '\0'), 9);
        QTest::newRow("1-bit grey of 32767 x 32767")
            << PngFixtures::pngOfData(QSize(32767, 32767), PngFixtures::Grey, 1, false, zeros);
        QTest::newRow("16-bit colour with alpha of 20000 x 20000, interlaced")
            << PngFixtures::pngOfData(QSize(20000, 20000), PngFixtures::Rgba, 16, true, zeros);
        const QByteArray palette = PngFixtures::png(PngFixtures::patternPng(QSize(300, 300), PngFixtures::Palette, 1));
        QTest::newRow("1-bit palette of 30000 x 30000, the data of 300 x 300")
            << PngFixtures::withFrame(palette, QSize(30000, 30000));
        // The data of a second run of IDAT chunks is no part of the image.
        QByteArray split = PngFixtures::pngOfData(QSize(20000, 20000), PngFixtures::Grey, 8, false, zeros);
        const auto iend = PngFixtures::firstChunk(split, "IEND");
        split.insert(iend.start, PngFixtures::chunk("tEXt", QByteArray("a\0b", 3))
                                     + PngFixtures::chunk("IDAT", QByteArray(1 << 20, '\0')));
        QTest::newRow("8-bit grey of 20000 x 20000, more data after another chunk") << split;
    }
    void shortPngsClaimingLargeFramesTakeNoMemory()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("claiming.png"));
        writeBytes(file, bytes);
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY(!opening.opened);
        QVERIFY2(opening.message.contains(damagedText), qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Where the memory of a legal picture cannot be had, the message says
    // so: here with no more address space to spare than 256 MB.
    void legalPngsWithoutTheMemoryGiveTheMemoryMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QSize size(16000, 16000);
        PngPicture flat;
        flat.size = size;
        flat.colourType = PngFixtures::Grey;
        flat.depth = 1;
        flat.samples.assign(size_t(size.width()) * size.height(), 0);
        PngLayout best;
        best.level = 9;
        QTest::newRow("1-bit grey of 16000 x 16000") << PngFixtures::png(flat, best);
        flat.keyed = true;
        QTest::newRow("1-bit grey of 16000 x 16000 with a key") << PngFixtures::png(flat, best);
    }
    void legalPngsWithoutTheMemoryGiveTheMemoryMessage()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("legal.png"));
        writeBytes(file, bytes);
        // Without a ceiling the picture would open for real, gigabytes of it.
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY(opening.limited);
        QVERIFY2(opening.kind == FrameworkException::Kind::OutOfMemory, qPrintable(opening.message));
        QVERIFY2(opening.message.contains(QStringLiteral("Not enough memory")), qPrintable(opening.message));
    }

    // zlib takes memory of its own to inflate the image data through
    // libpng's allocation, which only warns when it has none; zlib then
    // fails, and libpng says so in an error of zlib's words. Either of
    // zlib's allocations failing (its state, or its window on the first
    // data) is memory, never damage, through the reader and through the
    // opening of the file.
    void memoryZlibCannotHaveIsMemory_data()
    {
        QTest::addColumn<int>("failing");
        QTest::newRow("its inflate state") << 1;
        QTest::newRow("its window") << 2;
    }
    void memoryZlibCannotHaveIsMemory()
    {
        QFETCH(int, failing);
        const QByteArray bytes = PngFixtures::png(PngFixtures::patternPng(QSize(40, 30), PngFixtures::Rgb, 8));
        QVERIFY(open(bytes, white));
        struct Armed
        {
            explicit Armed(int failing)
            {
                zlibAllocations = 0;
                failingZlibAllocation = failing;
            }
            ~Armed() { failingZlibAllocation = 0; }
        };
        {
            const Armed armed(failing);
            QBuffer device;
            device.setData(bytes);
            QVERIFY(device.open(QIODevice::ReadOnly));
            PicturePtr picture;
            QImage transparent;
            QSize frame;
            CapturedStandardError printed;
            QCOMPARE(PngReader::read(device, bytes.size(), &picture, &transparent, &frame), PngReader::Result::OutOfMemory);
            QCOMPARE(printed.text(), QByteArray());
            QVERIFY(zlibAllocations >= failing);
        }
        {
            // The allocator that fails is this process's: the reading
            // the decoding process does, done here.
            const Armed armed(failing);
            QString refusal;
            const QString file = path(QStringLiteral("picture.png"));
            writeBytes(file, bytes);
            try {
                PictureFile::openInProcess(file, white);
                QFAIL("a picture whose decoder had no memory opened");
            } catch (const FrameworkException& e) {
                refusal = e.message();
            }
            QVERIFY2(refusal.contains(QStringLiteral("Not enough memory")), qPrintable(refusal));
            QVERIFY(zlibAllocations >= failing);
        }
    }

    // A frame over the program's limits is refused from the header, cut
    // off or not, with the frame's size in the message.
    void framesBeyondTheLimitsAreRefusedFromTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("frame");
        const QByteArray data = PngFixtures::zlibStream(QByteArray(100, '\0'));
        QTest::newRow("32768 x 1") << PngFixtures::pngOfData(QSize(32768, 1), PngFixtures::Rgb, 8, false, data)
                                   << "32768 x 1";
        QTest::newRow("1 x 40000, cut") << PngFixtures::pngOfData(QSize(1, 40000), PngFixtures::Grey, 8, false, data).left(40)
                                        << "1 x 40000";
    }
    void framesBeyondTheLimitsAreRefusedFromTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, frame);
        QString refusal;
        QVERIFY(!open(bytes, white, &refusal));
        QVERIFY2(refusal.contains(frame) && refusal.contains(QStringLiteral("32767")), qPrintable(refusal));
    }

    // The bytes a frame's rows come to, as the test's own writer lays
    // them out, pass by pass; and the least data the check asks for stays
    // below what zlib's best makes of the flattest rows there are.
    void theLeastDataAFrameNeedsIsBelowDeflatesBest_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("colourType");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("interlaced");
        const QSize sizes[] = {{1, 1}, {5, 3}, {9, 9}, {61, 45}, {3000, 2000}};
        for (QSize size : sizes) {
            for (bool interlaced : {false, true}) {
                QTest::addRow("1-bit grey %dx%d%s", size.width(), size.height(), interlaced ? ", interlaced" : "")
                    << size << int(PngFixtures::Grey) << 1 << interlaced;
                QTest::addRow("16-bit colour with alpha %dx%d%s", size.width(), size.height(), interlaced ? ", interlaced" : "")
                    << size << int(PngFixtures::Rgba) << 16 << interlaced;
                QTest::addRow("4-bit palette %dx%d%s", size.width(), size.height(), interlaced ? ", interlaced" : "")
                    << size << int(PngFixtures::Palette) << 4 << interlaced;
            }
        }
    }
    void theLeastDataAFrameNeedsIsBelowDeflatesBest()
    {
        QFETCH(QSize, size);
        QFETCH(int, colourType);
        QFETCH(int, depth);
        QFETCH(bool, interlaced);
        PngPicture flat;
        flat.size = size;
        flat.colourType = colourType;
        flat.depth = depth;
        flat.samples.assign(size_t(size.width()) * size.height() * PngFixtures::channelsOf(colourType), 0);
        const QByteArray rows = PngFixtures::filteredRows(flat, interlaced);
        const int bits = depth * PngFixtures::channelsOf(colourType);
        QCOMPARE(PngReader::filteredBytes(size, bits, interlaced), qint64(rows.size()));
        const qint64 best = PngFixtures::zlibStream(QByteArray(rows.size(), '\0'), 9).size();
        QVERIFY2(PngReader::leastDataBytes(size, bits, interlaced) <= best,
                 qPrintable(QStringLiteral("%1 asked for, %2 made").arg(PngReader::leastDataBytes(size, bits, interlaced)).arg(best)));
    }
};

QTEST_MAIN(PngFilesTest)
#include "test_PngFiles.moc"
