#include "CapturedStandardError.h"
#include "LowMemoryOpening.h"
#include "PictureFixtures.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "TiffFixtures.h"
#include "picturefiles/PictureFile.h"
#include "picturefiles/TiffCheck.h"
#include "picturefiles/TiffSamples.h"
#include "platform/FrameworkException.h"
#include "platform/Picture.h"
#include "platform/PixelMemory.h"

#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <cstdio>
#include <tiffio.h>
#include <unistd.h>

using TestFiles::writeBytes;
using TiffFixtures::KeptTiffHandlers;
using TiffFixtures::LibtiffRecipe;
using TiffFixtures::TiffCoding;
using TiffFixtures::TiffKind;
using TiffFixtures::TiffRecipe;

Q_DECLARE_METATYPE(TiffFixtures::SampleRecipe)

namespace {

// Tags of the first directory the tests rewrite.
constexpr int imageWidth = 256;
constexpr int imageLength = 257;
constexpr int compressionTag = 259;
constexpr int rowsPerStrip = 278;
constexpr int stripByteCounts = 279;
constexpr int colorMap = 320;

const QString damagedText = QStringLiteral("it may be damaged or cut short");

// A picture of 256 colours, every one of them used, in Qt's palette format.
QImage paletteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.append(PictureFixtures::paletteColour(i));
    image.setColorTable(colours);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x * 5 + y * 11 + (x * y) % 7) & 255));
    return image;
}

TiffRecipe recipe(TiffKind kind, TiffCoding coding = TiffCoding::None)
{
    TiffRecipe r;
    r.kind = kind;
    r.coding = coding;
    return r;
}

LibtiffRecipe tiled(TiffKind kind, int compression, QSize tile = QSize(16, 16))
{
    LibtiffRecipe r;
    r.kind = kind;
    r.compression = compression;
    r.tile = tile;
    return r;
}

const char* kindName(TiffKind kind)
{
    switch (kind) {
    case TiffKind::Mono: return "bilevel";
    case TiffKind::Grey: return "grey";
    case TiffKind::Palette: return "palette";
    case TiffKind::Rgb: return "colour";
    case TiffKind::Rgba: return "colour with alpha";
    }
    return "";
}

// A picture with transparency laid over a matte, as pictures are kept.
PicturePtr overMatte(const QImage& image, QRgb matte)
{
    PicturePtr picture = Picture::create(image.width(), image.height());
    picture->fill(matte);
    QPainter painter(&picture->image());
    painter.drawImage(0, 0, image);
    return picture;
}

// The first bytes of the first strip or tile's data overwritten, where
// every decoder finds its stream's start.
QByteArray withDamagedData(QByteArray tiff)
{
    const qsizetype at = TiffFixtures::tiffData(tiff).start;
    for (int i = 0; i < 4; ++i)
        tiff[at + i] = char(0xff - i);
    return tiff;
}

// The first JPEG strip or tile's entropy-coded data ended half-way by an
// end-of-picture marker, the file's length and every offset as they were.
QByteArray withJpegDataCut(QByteArray tiff)
{
    const TiffFixtures::TiffData data = TiffFixtures::tiffData(tiff);
    const qsizetype scan = tiff.indexOf("\xff\xda", data.start);
    const qsizetype coded = scan + 2 + ((uchar(tiff[scan + 2]) << 8) | uchar(tiff[scan + 3]));
    const qsizetype next = tiff.indexOf("\xff\xd9", coded);
    const qsizetype at = coded + (next - coded) / 2;
    tiff[at] = char(0xff);
    tiff[at + 1] = char(0xd9);
    return tiff;
}

// GraphicsMagick's reading, 16 bits a channel, laid over a matte: each
// channel worked out whole and rounded once.
PicturePtr libraryReadingOver(const QImage& reading, QRgb matte)
{
    PicturePtr picture = Picture::create(reading.width(), reading.height());
    const int under[3] = {qRed(matte), qGreen(matte), qBlue(matte)};
    for (int y = 0; y < reading.height(); ++y) {
        const auto* line = reinterpret_cast<const quint16*>(reading.constScanLine(y));
        for (int x = 0; x < reading.width(); ++x) {
            const double a = line[4 * x + 3] / 65535.0;
            int c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = int(std::lround((line[4 * x + i] / 65535.0 * a + under[i] / 255.0 * (1 - a)) * 255));
            picture->setPixel(x, y, qRgb(c[0], c[1], c[2]));
        }
    }
    return picture;
}

// The same size, and no channel of a pixel more than a level apart.
bool withinALevel(const Picture& got, const Picture& expected, QString* where)
{
    if (got.size() != expected.size()) {
        *where = QStringLiteral("%1 x %2 for %3 x %4")
                     .arg(got.width()).arg(got.height()).arg(expected.width()).arg(expected.height());
        return false;
    }
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 1 || qAbs(qGreen(a) - qGreen(b)) > 1 || qAbs(qBlue(a) - qBlue(b)) > 1) {
                *where = QStringLiteral("(%1, %2): %3 for %4").arg(x).arg(y).arg(a, 8, 16).arg(b, 8, 16);
                return false;
            }
        }
    }
    return true;
}

// The stored raster shown as the Orientation tag defines it: rows from
// the top (1, 2) or bottom (3, 4), each from the left (1, 4) or right
// (2, 3); from 5 on, the stored rows are the picture's columns.
QImage oriented(const QImage& stored, int orientation)
{
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return stored.transformed(QTransform().rotate(90));
    case 7: return stored.transformed(QTransform().rotate(-90)).mirrored(true, false);
    case 8: return stored.transformed(QTransform().rotate(-90));
    default: return stored;
    }
}

TiffFixtures::SampleRecipe samples(int photometric, int bits, int format = SAMPLEFORMAT_UINT)
{
    TiffFixtures::SampleRecipe r;
    r.photometric = photometric;
    r.bits = bits;
    r.format = format;
    return r;
}

TiffFixtures::SampleRecipe withAlpha(TiffFixtures::SampleRecipe r, int kind = EXTRASAMPLE_UNASSALPHA)
{
    r.alpha = true;
    r.alphaKind = kind;
    return r;
}

TiffFixtures::SampleRecipe inPlanes(TiffFixtures::SampleRecipe r, QSize tile = QSize())
{
    r.planes = true;
    r.tile = tile;
    return r;
}

// sRGB's curve (IEC 61966-2-1): linear light to the level it is stored
// at, both from nought to one.
double srgbLevel(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// CIE L*a*b* relative to a white of chromaticity (wx, wy) in sRGB, each
// channel from nought to one, clamped: XYZ by the CIE's formulas, adapted
// to D65 by the Bradford transform, then sRGB's matrix and curve, all as
// the standards write them.
std::array<double, 3> labAsSrgb(double l, double a, double b, double wx, double wy)
{
    using Matrix = double[3][3];
    const auto times = [](const Matrix& m, const std::array<double, 3>& v) {
        std::array<double, 3> out{};
        for (int i = 0; i < 3; ++i)
            out[size_t(i)] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        return out;
    };
    const Matrix bradford = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    const Matrix bradfordInverse = {
        {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
    const Matrix toSrgb = {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
    const std::array<double, 3> d65 = {0.95047, 1.0, 1.08883};

    const double epsilon = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    const auto relative = [&](double f) { return f * f * f > epsilon ? f * f * f : (116 * f - 16) / kappa; };
    const std::array<double, 3> white = {wx / wy, 1, (1 - wx - wy) / wy};
    const std::array<double, 3> xyz = {white[0] * relative(fx), l > kappa * epsilon ? fy * fy * fy : l / kappa,
                                       white[2] * relative(fz)};
    std::array<double, 3> cone = times(bradford, xyz);
    const std::array<double, 3> from = times(bradford, white);
    const std::array<double, 3> to = times(bradford, d65);
    for (size_t i = 0; i < 3; ++i)
        cone[i] *= to[i] / from[i];
    const std::array<double, 3> linear = times(toSrgb, times(bradfordInverse, cone));
    std::array<double, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = srgbLevel(std::clamp(linear[i], 0.0, 1.0));
    return out;
}

// The picture a recipe's samples mean, as TIFF defines each kind, laid
// over a matte: each channel worked out whole and rounded once. Associated
// colour is taken for grey and RGB, whose colour adds to the matte as it
// is; L*a*b* is relative to D50 where the recipe gives no white.
PicturePtr definedOver(const TiffFixtures::SampleRecipe& r, QRgb matte)
{
    PicturePtr picture = Picture::create(r.size.width(), r.size.height());
    const double under[3] = {qRed(matte) / 255.0, qGreen(matte) / 255.0, qBlue(matte) / 255.0};
    const bool associated = r.alpha && r.alphaKind == EXTRASAMPLE_ASSOCALPHA;
    for (int y = 0; y < r.size.height(); ++y) {
        for (int x = 0; x < r.size.width(); ++x) {
            const TiffFixtures::DefinedPixel pixel = TiffFixtures::definedPixel(r, x, y);
            const std::vector<double>& c = pixel.colour;
            std::array<double, 3> colour{};
            switch (r.photometric) {
            case PHOTOMETRIC_MINISBLACK: colour = {c[0], c[0], c[0]}; break;
            case PHOTOMETRIC_MINISWHITE: colour = {1 - c[0], 1 - c[0], 1 - c[0]}; break;
            case PHOTOMETRIC_SEPARATED:
                for (size_t i = 0; i < 3; ++i)
                    colour[i] = (1 - c[i]) * (1 - c[3]);
                break;
            case PHOTOMETRIC_CIELAB:
            case PHOTOMETRIC_ICCLAB:
                colour = labAsSrgb(c[0], c[1], c[2], r.whiteY > 0 ? r.whiteX : 0.3457, r.whiteY > 0 ? r.whiteY : 0.3585);
                break;
            default: colour = {c[0], c[1], c[2]}; break;
            }
            int level[3];
            for (size_t i = 0; i < 3; ++i) {
                const double v = (associated ? colour[i] : colour[i] * pixel.alpha) + under[i] * (1 - pixel.alpha);
                level[i] = int(std::lround(v * 255));
            }
            picture->setPixel(x, y, qRgb(level[0], level[1], level[2]));
        }
    }
    return picture;
}

// Counts what reaches libtiff's handlers for the whole process while it
// lives.
class CountedTiffHandlers
{
public:
    CountedTiffHandlers()
    {
        calls = 0;
        TIFFSetErrorHandler(plain);
        TIFFSetWarningHandler(plain);
        TIFFSetErrorHandlerExt(extended);
        TIFFSetWarningHandlerExt(extended);
    }
    static inline std::atomic<int> calls{0};

private:
    static void plain(const char*, const char*, va_list) { ++calls; }
    static void extended(thandle_t, const char*, const char*, va_list) { ++calls; }
    KeptTiffHandlers m_kept;
};


} // namespace

class TiffFilesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    // Every layout, kind of picture and coding the toolkit's reader takes
    // passes the check and opens as that reader shows it, pixel for pixel.
    void legalTiffsOpenAsQtReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage pattern = PictureFixtures::pattern(61, 45);
        QTest::newRow("Qt, colour") << TiffFixtures::tiffByQt(pattern);
        QTest::newRow("Qt, colour, LZW") << TiffFixtures::tiffByQt(pattern, true);
        QTest::newRow("Qt, palette") << TiffFixtures::tiffByQt(paletteImage(61, 45));
        QTest::newRow("Qt, palette, LZW") << TiffFixtures::tiffByQt(paletteImage(61, 45), true);
        QTest::newRow("Qt, grey") << TiffFixtures::tiffByQt(pattern.convertToFormat(QImage::Format_Grayscale8));
        QTest::newRow("Qt, one bit a pixel") << TiffFixtures::tiffByQt(pattern.convertToFormat(QImage::Format_Mono));
        QImage clear = pattern.convertToFormat(QImage::Format_ARGB32);
        for (int x = 10; x < 40; ++x)
            clear.setPixel(x, 20, qRgba(x, 0, 0, x * 4));
        QTest::newRow("Qt, transparency") << TiffFixtures::tiffByQt(clear);

        for (TiffCoding coding : {TiffCoding::None, TiffCoding::PackBits, TiffCoding::Lzw, TiffCoding::Deflate}) {
            const QString name = QStringLiteral("GraphicsMagick, %1, ")
                                     .arg(QStringList{"uncompressed", "PackBits", "LZW", "Deflate"}.at(int(coding)));
            QTest::newRow(qPrintable(name + "palette")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Palette, coding));
            TiffRecipe r = recipe(TiffKind::Palette, coding);
            r.colours = 16;
            QTest::newRow(qPrintable(name + "palette of 16, 4 bits")) << TiffFixtures::tiffByLibrary(r);
            QTest::newRow(qPrintable(name + "grey")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Grey, coding));
            QTest::newRow(qPrintable(name + "one bit")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Mono, coding));
            QTest::newRow(qPrintable(name + "colour")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Rgb, coding));
            QTest::newRow(qPrintable(name + "transparency")) << TiffFixtures::tiffByLibrary(recipe(TiffKind::Rgba, coding));
            r = recipe(TiffKind::Rgb, coding);
            r.rowsPerStrip = 4;
            QTest::newRow(qPrintable(name + "colour, strips of 4 rows")) << TiffFixtures::tiffByLibrary(r);
            r.rowsPerStrip = 1;
            r.kind = TiffKind::Palette;
            QTest::newRow(qPrintable(name + "palette, strips of 1 row")) << TiffFixtures::tiffByLibrary(r);
            // The library writes uncompressed colour tiles of four samples
            // a pixel and calls them three, which libtiff refuses.
            r = recipe(TiffKind::Rgb, coding);
            r.tile = QSize(16, 16);
            if (coding != TiffCoding::None)
                QTest::newRow(qPrintable(name + "colour, tiles of 16 x 16")) << TiffFixtures::tiffByLibrary(r);
            r.kind = TiffKind::Palette;
            r.tile = QSize(32, 16);
            QTest::newRow(qPrintable(name + "palette, tiles of 32 x 16")) << TiffFixtures::tiffByLibrary(r);
            r.kind = TiffKind::Grey;
            QTest::newRow(qPrintable(name + "grey, tiles of 32 x 16")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Rgb, coding);
            r.planes = true;
            r.rowsPerStrip = 8;
            QTest::newRow(qPrintable(name + "colour in three planes")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Rgb, coding);
            r.depth = 16;
            QTest::newRow(qPrintable(name + "colour, 16 bits a sample")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Palette, coding);
            r.bigEndian = true;
            r.rowsPerStrip = 8;
            QTest::newRow(qPrintable(name + "palette, big-endian")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(coding == TiffCoding::None ? TiffKind::Grey : TiffKind::Rgb, coding);
            r.bigEndian = true;
            r.tile = QSize(16, 16);
            QTest::newRow(qPrintable(name + "big-endian, tiles")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Palette, coding);
            r.bigTiff = true;
            r.rowsPerStrip = 8;
            QTest::newRow(qPrintable(name + "palette, BigTIFF")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(coding == TiffCoding::None ? TiffKind::Palette : TiffKind::Rgb, coding);
            r.bigTiff = true;
            r.bigEndian = true;
            r.tile = QSize(16, 32);
            QTest::newRow(qPrintable(name + "BigTIFF, big-endian, tiles")) << TiffFixtures::tiffByLibrary(r);
            r = recipe(TiffKind::Rgb, coding);
            r.pages = 3;
            QTest::newRow(qPrintable(name + "three pages")) << TiffFixtures::tiffByLibrary(r);
            // The highest ratios each coding reaches.
            r = recipe(TiffKind::Grey, coding);
            r.flat = true;
            r.size = QSize(1000, 300);
            QTest::newRow(qPrintable(name + "grey, one level throughout")) << TiffFixtures::tiffByLibrary(r);
        }
        QTest::newRow("GraphicsMagick, JPEG, colour") << TiffFixtures::tiffByLibrary(recipe(TiffKind::Rgb, TiffCoding::Jpeg));
        QTest::newRow("GraphicsMagick, JPEG, grey") << TiffFixtures::tiffByLibrary(recipe(TiffKind::Grey, TiffCoding::Jpeg));
        TiffRecipe jpeg = recipe(TiffKind::Rgb, TiffCoding::Jpeg);
        jpeg.tile = QSize(16, 16);
        QTest::newRow("GraphicsMagick, JPEG, colour, tiles") << TiffFixtures::tiffByLibrary(jpeg);
        // Whole JPEG streams as strips, Huffman- and arithmetic-coded.
        PictureFixtures::JpegRecipe grey;
        grey.colours = PictureFixtures::JpegColours::Grey;
        QTest::newRow("JPEG stream of grey levels as its strip")
            << TiffFixtures::greyTiffOfStrips(QSize(grey.width, grey.height), grey.height, 7, {PictureFixtures::jpeg(grey)});
        grey.arithmetic = true;
        QTest::newRow("arithmetic-coded JPEG stream as its strip")
            << TiffFixtures::greyTiffOfStrips(QSize(grey.width, grey.height), grey.height, 7, {PictureFixtures::jpeg(grey)});
        QTest::newRow("GraphicsMagick, group 4 fax") << TiffFixtures::tiffByLibrary(recipe(TiffKind::Mono, TiffCoding::Group4));
        TiffRecipe blank = recipe(TiffKind::Mono, TiffCoding::Group4);
        blank.flat = true;
        blank.size = QSize(3000, 2000);
        QTest::newRow("GraphicsMagick, group 4 fax, a blank page") << TiffFixtures::tiffByLibrary(blank);

        // A picture's one strip with its byte count left out or wrong, as
        // some writers leave it: libtiff works it out from the frame when
        // the data is uncompressed, and takes the rest of the file for
        // compressed data.
        QTest::newRow("Qt, colour, its byte count left out")
            << TiffFixtures::withTiffTag(TiffFixtures::tiffByQt(pattern), stripByteCounts, 65001);
        QTest::newRow("Qt, colour, a byte count of nought")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(pattern), stripByteCounts, 0);
        QTest::newRow("Qt, colour, a byte count past the end of the file")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(pattern), stripByteCounts, 1000000);
        QTest::newRow("Qt, colour, a byte count of one row")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(pattern), stripByteCounts, 61 * 3);
        QTest::newRow("Qt, colour, LZW, its byte count left out")
            << TiffFixtures::withTiffTag(TiffFixtures::tiffByQt(pattern, true), stripByteCounts, 65001);
        QTest::newRow("Qt, colour, LZW, a byte count of nought")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(pattern, true), stripByteCounts, 0);

        QImage flat(2000, 1000, QImage::Format_Grayscale8);
        flat.fill(77);
        QTest::newRow("Qt, grey, LZW, one level throughout") << TiffFixtures::tiffByQt(flat, true);
        std::vector<QByteArray> strips(40, TiffFixtures::deflatedZeros(2000 * 25));
        QTest::newRow("Deflate strips of zeros") << TiffFixtures::greyTiffOfStrips(QSize(2000, 1000), 25, 8, strips);
    }
    void legalTiffsOpenAsQtReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole, facts.fault);
        const QString file = path(QStringLiteral("legal.tif"));
        writeBytes(file, bytes);
        QImageReader reader(file);
        const QImage expected = reader.read();
        QVERIFY2(!expected.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(facts.size, expected.size());
        QString where;
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *Picture::fromImage(expected), &where),
                 qPrintable(where));
    }

    // Tiles of every kind in several codings, samples in planes of their
    // own, sixteen bits a sample: each opens as libtiff's RGBA reading shows
    // it, the same pixels at every opening, transparent parts over the
    // matte. The toolkit's reader refused tiles, and showed 16-bit colour
    // in planes as its red plane in grey, with bytes it never wrote.
    void tiffsOpenAsLibtiffShowsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const struct
        {
            int compression;
            const char* name;
        } codings[] = {
            {COMPRESSION_NONE, "uncompressed"},
            {COMPRESSION_LZW, "LZW"},
            {COMPRESSION_ADOBE_DEFLATE, "Deflate"},
        };
        for (TiffKind kind : {TiffKind::Mono, TiffKind::Grey, TiffKind::Palette, TiffKind::Rgb, TiffKind::Rgba}) {
            for (const auto& coding : codings)
                QTest::newRow(qPrintable(QStringLiteral("tiles, %1, %2").arg(QLatin1String(kindName(kind)), QLatin1String(coding.name))))
                    << TiffFixtures::tiffByLibtiff(tiled(kind, coding.compression));
        }
        QTest::newRow("tiles, bilevel, group 4 fax") << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Mono, COMPRESSION_CCITTFAX4));
        QTest::newRow("tiles, grey, JPEG") << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Grey, COMPRESSION_JPEG));
        QTest::newRow("tiles, colour, JPEG") << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_JPEG));
        QTest::newRow("tiles, colour, PackBits") << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_PACKBITS));
        QTest::newRow("tiles, colour, Zstandard") << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_ZSTD));
        QTest::newRow("tiles, colour, LZMA") << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_LZMA));
        QTest::newRow("tiles, colour, WebP") << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_WEBP));
        QTest::newRow("tiles, colour with alpha, WebP") << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgba, COMPRESSION_WEBP));
        QTest::newRow("tiles of 32 x 48, colour, Deflate")
            << TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_ADOBE_DEFLATE, QSize(32, 48)));
        LibtiffRecipe r = tiled(TiffKind::Rgb, COMPRESSION_ADOBE_DEFLATE);
        r.depth = 16;
        QTest::newRow("tiles, colour, 16 bits a sample") << TiffFixtures::tiffByLibtiff(r);
        r = tiled(TiffKind::Rgba, COMPRESSION_LZW);
        r.alpha = EXTRASAMPLE_ASSOCALPHA;
        QTest::newRow("tiles, colour with associated alpha") << TiffFixtures::tiffByLibtiff(r);

        r = LibtiffRecipe();
        r.planes = true;
        r.depth = 16;
        QTest::newRow("colour in three planes, 16 bits a sample") << TiffFixtures::tiffByLibtiff(r);
        r.compression = COMPRESSION_ADOBE_DEFLATE;
        QTest::newRow("colour in three planes, 16 bits a sample, Deflate") << TiffFixtures::tiffByLibtiff(r);
        r.tile = QSize(16, 16);
        QTest::newRow("colour in three planes of tiles, 16 bits a sample") << TiffFixtures::tiffByLibtiff(r);
        r = LibtiffRecipe();
        r.kind = TiffKind::Rgba;
        r.planes = true;
        r.depth = 16;
        QTest::newRow("colour with alpha in four planes, 16 bits a sample") << TiffFixtures::tiffByLibtiff(r);
        r.depth = 8;
        r.compression = COMPRESSION_LZW;
        QTest::newRow("colour with alpha in four planes, LZW") << TiffFixtures::tiffByLibtiff(r);
        r = LibtiffRecipe();
        r.planes = true;
        r.compression = COMPRESSION_WEBP;
        r.rowsPerStrip = 9;
        QTest::newRow("colour in three planes, WebP") << TiffFixtures::tiffByLibtiff(r);
        r.tile = QSize(48, 48);
        QTest::newRow("colour in three planes of tiles, WebP") << TiffFixtures::tiffByLibtiff(r);
    }
    void tiffsOpenAsLibtiffShowsThem()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole, facts.fault);
        const QImage shown = TiffFixtures::rgbaReading(bytes);
        QVERIFY(!shown.isNull());
        const QString file = path(QStringLiteral("libtiff.tif"));
        writeBytes(file, bytes);
        const PicturePtr expected = Picture::fromImage(shown);
        QString where;
        for (int opening = 0; opening < 2; ++opening)
            QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *expected, &where), qPrintable(where));
        const QRgb matte = qRgb(30, 160, 90);
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(file, matte), *overMatte(shown, matte), &where),
                 qPrintable(where));
    }

    // Tiles reaching past the picture's right edge (61 pixels wide in tiles
    // of 16) open as the same picture in strips does, for every size of
    // pixel: libtiff's RGBA reading steps over the rest of such a tile as
    // if each pixel were a byte for 16-bit grey and for grey or palette
    // pixels of two samples, which would shift every row after the first.
    void tilesOpenAsTheSamePictureInStrips_data()
    {
        QTest::addColumn<QByteArray>("tiles");
        QTest::addColumn<QByteArray>("strips");
        const auto add = [](const char* name, LibtiffRecipe r) {
            r.tile = QSize(16, 16);
            const QByteArray tiles = TiffFixtures::tiffByLibtiff(r);
            r.tile = QSize();
            QTest::newRow(name) << tiles << TiffFixtures::tiffByLibtiff(r);
        };
        LibtiffRecipe r;
        r.kind = TiffKind::Grey;
        r.depth = 16;
        add("grey, 16 bits a sample", r);
        r.compression = COMPRESSION_ADOBE_DEFLATE;
        add("grey, 16 bits a sample, Deflate", r);
        r.greyAlpha = true;
        add("grey with alpha, 16 bits a sample", r);
        r.depth = 8;
        add("grey with alpha", r);
        r.alpha = EXTRASAMPLE_ASSOCALPHA;
        add("grey with associated alpha", r);
        r.kind = TiffKind::Palette;
        add("palette with alpha", r);
        r = LibtiffRecipe();
        r.compression = COMPRESSION_LZW;
        for (TiffKind kind : {TiffKind::Mono, TiffKind::Grey, TiffKind::Palette, TiffKind::Rgb, TiffKind::Rgba}) {
            r.kind = kind;
            add(kindName(kind), r);
        }
        r.depth = 16;
        add("colour with alpha, 16 bits a sample", r);
        r.kind = TiffKind::Rgb;
        add("colour, 16 bits a sample", r);
    }
    void tilesOpenAsTheSamePictureInStrips()
    {
        QFETCH(QByteArray, tiles);
        QFETCH(QByteArray, strips);
        QVERIFY(TiffCheck::inspect(tiles).whole);
        QVERIFY(TiffCheck::inspect(strips).whole);
        const QString tilesFile = path(QStringLiteral("tiles.tif"));
        const QString stripsFile = path(QStringLiteral("strips.tif"));
        writeBytes(tilesFile, tiles);
        writeBytes(stripsFile, strips);
        QString where;
        for (QRgb matte : {qRgb(255, 255, 255), qRgb(30, 160, 90)})
            QVERIFY2(TestPictures::samePixels(*PictureFile::open(tilesFile, matte), *PictureFile::open(stripsFile, matte), &where),
                     qPrintable(where));
    }

    // Colour in planes of 16 bits, read twice: the right colours, and the
    // same ones, where the toolkit's reader showed its red plane in grey
    // with bytes that changed from one reading to the next.
    void sixteenBitPlanesOpenInTheirColours()
    {
        LibtiffRecipe r;
        r.planes = true;
        r.depth = 16;
        r.compression = COMPRESSION_LZW;
        const QByteArray bytes = TiffFixtures::tiffByLibtiff(r);
        const QString file = path(QStringLiteral("planes.tif"));
        writeBytes(file, bytes);
        const PicturePtr first = PictureFile::open(file);
        const PicturePtr second = PictureFile::open(file);
        QString where;
        QVERIFY2(TestPictures::samePixels(*first, *second, &where), qPrintable(where));
        // libtiff takes 16 bits to 8 by rounding.
        const QImage pattern = PictureFixtures::pattern(r.size.width(), r.size.height());
        for (int y = 0; y < r.size.height(); ++y) {
            for (int x = 0; x < r.size.width(); ++x) {
                const QRgb want = pattern.pixel(x, y);
                const QRgb got = first->pixel(x, y);
                const int channels[3][2] = {{qRed(want), qRed(got)}, {qGreen(want), qGreen(got)}, {qBlue(want), qBlue(got)}};
                for (const auto& c : channels)
                    QVERIFY2(qAbs(c[0] - c[1]) <= 1, qPrintable(QStringLiteral("(%1, %2): %3 for %4")
                                                                    .arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
            }
        }
    }

    // Every kind libtiff's RGBA reading has no way to show (samples of
    // other depths, floating point, RGB of fewer than 8 bits, palettes of
    // more, CMYK of 16 bits, alpha beside bilevel pixels or in planes of
    // their own) opens as GraphicsMagick reads it, within a level, over
    // white and over a coloured matte, the same at every opening: they
    // were refused as damaged, and floating point in planes opened as a
    // grey third with bytes never written.
    void kindsLibtiffCannotShowOpenAsTheGraphicsLibraryReadsThem_data()
    {
        using TiffFixtures::SampleRecipe;
        QTest::addColumn<QByteArray>("bytes");
        const auto add = [](const QString& name, const SampleRecipe& r) {
            QTest::newRow(qPrintable(name)) << TiffFixtures::tiffOfSamples(r);
        };
        for (int bits : {6, 10, 12, 14, 24, 32})
            add(QStringLiteral("grey, %1-bit integers").arg(bits), samples(PHOTOMETRIC_MINISBLACK, bits));
        add("grey, 12-bit integers, white is nought", samples(PHOTOMETRIC_MINISWHITE, 12));
        add("RGB, 12-bit integers", samples(PHOTOMETRIC_RGB, 12));
        SampleRecipe r = samples(PHOTOMETRIC_RGB, 24);
        r.bigEndian = true;
        add("RGB, 24-bit integers, big-endian", r);
        for (int bits : {16, 24, 32, 64})
            add(QStringLiteral("RGB, %1-bit floating point").arg(bits), samples(PHOTOMETRIC_RGB, bits, SAMPLEFORMAT_IEEEFP));
        add("grey, 32-bit floating point", samples(PHOTOMETRIC_MINISBLACK, 32, SAMPLEFORMAT_IEEEFP));
        r = samples(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP);
        r.compression = COMPRESSION_ZSTD;
        add("RGB, 32-bit floating point, Zstandard", r);
        add("RGB, 32-bit floating point in planes", inPlanes(r));
        add("RGB, 32-bit floating point in planes of tiles", inPlanes(r, QSize(16, 16)));
        r.low = -0.5;
        r.high = 1.25;
        add("RGB, floating point beyond nought and one, clamped", r);
        r.range = true;
        add("RGB, floating point from its SMinSampleValue to its SMaxSampleValue", r);
        r = samples(PHOTOMETRIC_RGB, 64, SAMPLEFORMAT_IEEEFP);
        r.bigEndian = true;
        r.tile = QSize(16, 32);
        add("RGB, 64-bit floating point in tiles, big-endian", r);
        r = samples(PHOTOMETRIC_RGB, 16, SAMPLEFORMAT_IEEEFP);
        r.compression = COMPRESSION_ADOBE_DEFLATE;
        add("RGB with alpha, 16-bit floating point in planes, Deflate", inPlanes(withAlpha(r)));
        for (int bits : {1, 2, 4})
            add(QStringLiteral("RGB, %1 bits a sample").arg(bits), samples(PHOTOMETRIC_RGB, bits));
        r = samples(PHOTOMETRIC_RGB, 4);
        r.tile = QSize(16, 16);
        add("RGB, 4 bits a sample, tiles", r);
        for (int bits : {12, 16})
            add(QStringLiteral("palette of %1 bits").arg(bits), samples(PHOTOMETRIC_PALETTE, bits));
        add("palette of 12 bits with alpha", withAlpha(samples(PHOTOMETRIC_PALETTE, 12)));
        add("bilevel with an extra sample", withAlpha(samples(PHOTOMETRIC_MINISWHITE, 1), EXTRASAMPLE_UNSPECIFIED));
        add("bilevel with alpha", withAlpha(samples(PHOTOMETRIC_MINISBLACK, 1)));
        add("grey with alpha, 10-bit integers, tiles", withAlpha(samples(PHOTOMETRIC_MINISBLACK, 10)));
        add("RGB with associated alpha, 12-bit integers", withAlpha(samples(PHOTOMETRIC_RGB, 12), EXTRASAMPLE_ASSOCALPHA));
        add("RGB with alpha in planes, 14-bit integers", inPlanes(withAlpha(samples(PHOTOMETRIC_RGB, 14))));
        add("CMYK, 16 bits a sample", samples(PHOTOMETRIC_SEPARATED, 16));
        r = samples(PHOTOMETRIC_SEPARATED, 16);
        r.compression = COMPRESSION_LZW;
        add("CMYK, 16 bits a sample in planes of tiles, LZW", inPlanes(r, QSize(16, 16)));
        add("CMYK with alpha in planes", inPlanes(withAlpha(samples(PHOTOMETRIC_SEPARATED, 8))));
        add("CMYK with alpha in planes, 16 bits a sample", inPlanes(withAlpha(samples(PHOTOMETRIC_SEPARATED, 16))));
    }
    void kindsLibtiffCannotShowOpenAsTheGraphicsLibraryReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        const TiffCheck::Facts facts = TiffCheck::inspect(bytes);
        QVERIFY2(facts.whole, facts.fault);
        QVERIFY(TiffFixtures::rgbaReading(bytes).isNull());
        const QImage reading = TiffFixtures::tiffAsLibraryReads(bytes);
        QVERIFY(!reading.isNull());
        const QString file = path(QStringLiteral("kind.tif"));
        writeBytes(file, bytes);
        const PicturePtr first = PictureFile::open(file);
        QString where;
        QVERIFY2(withinALevel(*first, *libraryReadingOver(reading, qRgb(255, 255, 255)), &where), qPrintable(where));
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *first, &where), qPrintable(where));
        const QRgb matte = qRgb(30, 160, 90);
        QVERIFY2(withinALevel(*PictureFile::open(file, matte), *libraryReadingOver(reading, matte), &where),
                 qPrintable(where));
    }

    // Every kind of picture with an alpha sample shows that alpha, over
    // white and over a coloured matte, as TIFF defines the picture: grey
    // of every depth and either sense, palettes, RGB and CMYK, in one
    // plane or in planes of their own, in strips or tiles, alpha
    // unassociated, associated or left unspecified, and with a further
    // extra sample after it. libtiff's RGBA reading takes many of these and
    // drops their alpha (16-bit grey, palettes and CMYK in one plane, grey
    // with alpha unspecified or beside another extra sample), or shows grey
    // whose nought is white in planes uninverted; transparent black in
    // 16-bit grey showed black where the matte was meant.
    void alphaShowsInEveryKind_data()
    {
        using TiffFixtures::SampleRecipe;
        QTest::addColumn<SampleRecipe>("recipe");
        const auto add = [](const QString& name, const SampleRecipe& r) { QTest::newRow(qPrintable(name)) << r; };
        const struct
        {
            int photometric;
            const char* name;
            std::vector<int> bits;
        } kinds[] = {
            {PHOTOMETRIC_MINISBLACK, "grey", {1, 2, 4, 8, 12, 16}},
            {PHOTOMETRIC_MINISWHITE, "grey whose nought is white", {1, 8, 16}},
            {PHOTOMETRIC_PALETTE, "palette", {1, 2, 4, 8}},
            {PHOTOMETRIC_RGB, "RGB", {2, 8, 16}},
            {PHOTOMETRIC_SEPARATED, "CMYK", {4, 8, 16}},
        };
        for (const auto& kind : kinds) {
            for (int bits : kind.bits) {
                const QString name = QStringLiteral("%1, %2 bits").arg(QLatin1String(kind.name)).arg(bits);
                const SampleRecipe r = withAlpha(samples(kind.photometric, bits));
                add(name, r);
                add(name + QStringLiteral(", in planes"), inPlanes(r));
                if (bits != 8 && bits != 16)
                    continue;
                if (kind.photometric == PHOTOMETRIC_MINISBLACK || kind.photometric == PHOTOMETRIC_RGB) {
                    const SampleRecipe associated = withAlpha(samples(kind.photometric, bits), EXTRASAMPLE_ASSOCALPHA);
                    add(name + QStringLiteral(", associated"), associated);
                    add(name + QStringLiteral(", associated, in planes"), inPlanes(associated));
                }
                const SampleRecipe unspecified = withAlpha(samples(kind.photometric, bits), EXTRASAMPLE_UNSPECIFIED);
                add(name + QStringLiteral(", unspecified"), unspecified);
                add(name + QStringLiteral(", unspecified, in planes"), inPlanes(unspecified));
                SampleRecipe tiles = r;
                tiles.tile = QSize(16, 16);
                tiles.compression = COMPRESSION_LZW;
                add(name + QStringLiteral(", tiles, LZW"), tiles);
                add(name + QStringLiteral(", in planes of tiles, LZW"), inPlanes(tiles, tiles.tile));
                SampleRecipe more = r;
                more.extras = 2;
                add(name + QStringLiteral(", and another extra sample"), more);
                add(name + QStringLiteral(", and another extra sample, in planes"), inPlanes(more));
            }
        }
    }
    void alphaShowsInEveryKind()
    {
        using TiffFixtures::SampleRecipe;
        QFETCH(SampleRecipe, recipe);
        const QByteArray bytes = TiffFixtures::tiffOfSamples(recipe);
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(TiffCheck::inspect(bytes).whole, TiffCheck::inspect(bytes).fault);
        const QString file = path(QStringLiteral("alpha.tif"));
        writeBytes(file, bytes);
        QString where;
        for (QRgb matte : {qRgb(255, 255, 255), qRgb(30, 160, 90)})
            QVERIFY2(withinALevel(*PictureFile::open(file, matte), *definedOver(recipe, matte), &where), qPrintable(where));
    }

    // libtiff's JBIG decoder decodes a strip whole or not at all: it has
    // no reading of scan lines, and the reading of samples took every such
    // picture for damaged. Legal JBIG pictures of the kinds that reading
    // shows (L*a*b*, grey of 16 bits and palettes with alpha, CMYK with
    // alpha, floating point) open as their uncompressed twins, pixel for
    // pixel, over white and over a coloured matte, in every orientation
    // the strip's rows may show in.
    void jbigPicturesOfTheSampleReadingOpenAsTheirTwins_data()
    {
        using TiffFixtures::SampleRecipe;
        QTest::addColumn<SampleRecipe>("recipe");
        const auto add = [](const char* name, SampleRecipe r) {
            r.rowsPerStrip = r.size.height();
            QTest::newRow(name) << r;
        };
        add("CIE L*a*b*, 8 bits", samples(PHOTOMETRIC_CIELAB, 8));
        add("ICC L*a*b*, 16 bits", samples(PHOTOMETRIC_ICCLAB, 16));
        add("grey and alpha, 16 bits", withAlpha(samples(PHOTOMETRIC_MINISBLACK, 16)));
        add("grey and alpha, 4 bits", withAlpha(samples(PHOTOMETRIC_MINISBLACK, 4)));
        add("palette and alpha, 8 bits", withAlpha(samples(PHOTOMETRIC_PALETTE, 8)));
        add("CMYK and alpha, 8 bits", withAlpha(samples(PHOTOMETRIC_SEPARATED, 8)));
        add("CMYK, 16 bits", samples(PHOTOMETRIC_SEPARATED, 16));
        add("RGB, 32-bit floating point", samples(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP));
        SampleRecipe turned = withAlpha(samples(PHOTOMETRIC_MINISBLACK, 16));
        turned.orientation = 6;
        add("grey and alpha, 16 bits, turned", turned);
    }
    void jbigPicturesOfTheSampleReadingOpenAsTheirTwins()
    {
        using TiffFixtures::SampleRecipe;
        QFETCH(SampleRecipe, recipe);
        const QByteArray plain = TiffFixtures::tiffOfSamples(recipe);
        const QByteArray jbig = TiffFixtures::withStripInJbig(plain);
        QVERIFY(!plain.isEmpty() && !jbig.isEmpty());
        QCOMPARE(TiffFixtures::tiffValues(jbig, compressionTag), std::vector<quint64>{COMPRESSION_JBIG});
        QVERIFY2(TiffCheck::inspect(jbig).whole, TiffCheck::inspect(jbig).fault);
        const QString twin = path(QStringLiteral("plain.tif"));
        const QString file = path(QStringLiteral("jbig.tif"));
        writeBytes(twin, plain);
        writeBytes(file, jbig);
        for (QRgb matte : {qRgb(255, 255, 255), qRgb(30, 160, 90)}) {
            CapturedStandardError printed;
            PicturePtr picture;
            try {
                picture = PictureFile::open(file, matte);
            } catch (const FrameworkException& e) {
                QFAIL(qPrintable(e.message()));
            }
            QCOMPARE(printed.text(), QByteArray());
            QString where;
            QVERIFY2(TestPictures::samePixels(*picture, *PictureFile::open(twin, matte), &where), qPrintable(where));
        }
    }

    // Kinds GraphicsMagick reads otherwise than TIFF defines them open as
    // libtiff's RGBA reading shows the same picture in a kind it reads:
    // grey with associated alpha and floating-point grey whose nought is
    // white as the same at 8 or 16 bits (the library shows the one as
    // plain alpha and the other not inverted).
    void kindsOpenAsLibtiffShowsTheSamePictureInAKindItReads_data()
    {
        using TiffFixtures::SampleRecipe;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("readable");
        const auto add = [](const char* name, const SampleRecipe& r, const SampleRecipe& same) {
            QTest::newRow(name) << TiffFixtures::tiffOfSamples(r) << TiffFixtures::tiffOfSamples(same);
        };
        add("grey with associated alpha, 12-bit integers", withAlpha(samples(PHOTOMETRIC_MINISBLACK, 12), EXTRASAMPLE_ASSOCALPHA),
            withAlpha(samples(PHOTOMETRIC_MINISBLACK, 8), EXTRASAMPLE_ASSOCALPHA));
        add("grey, floating point, white is nought", samples(PHOTOMETRIC_MINISWHITE, 32, SAMPLEFORMAT_IEEEFP),
            samples(PHOTOMETRIC_MINISWHITE, 16));
    }
    void kindsOpenAsLibtiffShowsTheSamePictureInAKindItReads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, readable);
        QVERIFY2(TiffCheck::inspect(bytes).whole, TiffCheck::inspect(bytes).fault);
        QVERIFY(TiffFixtures::rgbaReading(bytes).isNull());
        const QImage shown = TiffFixtures::rgbaReading(readable);
        QVERIFY(!shown.isNull());
        const QString file = path(QStringLiteral("kind.tif"));
        writeBytes(file, bytes);
        QString where;
        for (QRgb matte : {qRgb(255, 255, 255), qRgb(30, 160, 90)})
            QVERIFY2(withinALevel(*PictureFile::open(file, matte), *overMatte(shown, matte), &where), qPrintable(where));
    }

    // Every kind of L*a*b* shows as the CIE defines it, adapted from its
    // white (D50 where the file names none) to sRGB's by the Bradford
    // transform, against the picture worked out here from the CIE's and
    // sRGB's formulas: CIE L*a*b* of 8 and 16 bits and of floating point,
    // ICC L*a*b* of 8 and 16 bits, with alpha, in planes and tiles, under
    // other whites. libtiff's RGBA reading showed greys warm, its D50 white
    // unadapted, and refused ICC L*a*b* and floating point.
    void labShowsAsTheCieDefinesIt_data()
    {
        using TiffFixtures::SampleRecipe;
        QTest::addColumn<SampleRecipe>("recipe");
        const auto add = [](const QString& name, const SampleRecipe& r) { QTest::newRow(qPrintable(name)) << r; };
        const auto whites = [&add](const QString& name, SampleRecipe r) {
            r.whiteX = 0.3127;
            r.whiteY = 0.3290;
            add(name + QStringLiteral(", white D65"), r);
            r.whiteX = 0.44757;
            r.whiteY = 0.40745;
            add(name + QStringLiteral(", white of illuminant A"), r);
        };
        for (int photometric : {PHOTOMETRIC_CIELAB, PHOTOMETRIC_ICCLAB}) {
            for (int bits : {8, 16}) {
                const QString name = QStringLiteral("%1 L*a*b*, %2 bits")
                                         .arg(QLatin1String(photometric == PHOTOMETRIC_CIELAB ? "CIE" : "ICC"))
                                         .arg(bits);
                SampleRecipe r = samples(photometric, bits);
                add(name, r);
                add(name + QStringLiteral(", with alpha"), withAlpha(r));
                add(name + QStringLiteral(", in planes"), inPlanes(r));
                add(name + QStringLiteral(", with alpha in planes of tiles"), inPlanes(withAlpha(r), QSize(16, 16)));
                whites(name, r);
                r.bigEndian = true;
                r.compression = COMPRESSION_LZW;
                add(name + QStringLiteral(", big-endian, LZW"), r);
            }
        }
        for (int bits : {16, 32, 64}) {
            const QString name = QStringLiteral("CIE L*a*b*, %1-bit floating point").arg(bits);
            const SampleRecipe r = samples(PHOTOMETRIC_CIELAB, bits, SAMPLEFORMAT_IEEEFP);
            add(name, r);
            add(name + QStringLiteral(", with alpha"), withAlpha(r));
        }
        SampleRecipe floats = samples(PHOTOMETRIC_CIELAB, 32, SAMPLEFORMAT_IEEEFP);
        floats.compression = COMPRESSION_ADOBE_DEFLATE;
        add("CIE L*a*b*, 32-bit floating point with alpha in planes, Deflate", inPlanes(withAlpha(floats)));
        floats.tile = QSize(16, 16);
        add("CIE L*a*b*, 32-bit floating point in tiles, Deflate", floats);
        whites("CIE L*a*b*, 32-bit floating point", samples(PHOTOMETRIC_CIELAB, 32, SAMPLEFORMAT_IEEEFP));
    }
    void labShowsAsTheCieDefinesIt()
    {
        using TiffFixtures::SampleRecipe;
        QFETCH(SampleRecipe, recipe);
        const QByteArray bytes = TiffFixtures::tiffOfSamples(recipe);
        QVERIFY(!bytes.isEmpty());
        QVERIFY2(TiffCheck::inspect(bytes).whole, TiffCheck::inspect(bytes).fault);
        const QString file = path(QStringLiteral("lab.tif"));
        writeBytes(file, bytes);
        QString where;
        for (QRgb matte : {qRgb(255, 255, 255), qRgb(30, 160, 90)})
            QVERIFY2(withinALevel(*PictureFile::open(file, matte), *definedOver(recipe, matte), &where), qPrintable(where));
    }

    // L*a*b* with a* and b* of nought is grey in every kind and under any
    // white, R = G = B exactly, at sRGB's level of its luminance: L* = 50
    // (or the nearest level to it) at 119 and L* = 100 at 255, where
    // libtiff's RGBA reading showed (133, 123, 107) and (255, 252, 222).
    void neutralLabIsGrey_data()
    {
        using TiffFixtures::SampleRecipe;
        QTest::addColumn<SampleRecipe>("recipe");
        const SampleRecipe kinds[] = {
            samples(PHOTOMETRIC_CIELAB, 8),
            samples(PHOTOMETRIC_CIELAB, 16),
            samples(PHOTOMETRIC_ICCLAB, 8),
            samples(PHOTOMETRIC_ICCLAB, 16),
            samples(PHOTOMETRIC_CIELAB, 32, SAMPLEFORMAT_IEEEFP),
        };
        const struct
        {
            const char* name;
            double x;
            double y;
        } whites[] = {{"no white named", 0, 0}, {"white D65", 0.3127, 0.3290}, {"white of illuminant A", 0.44757, 0.40745}};
        for (SampleRecipe r : kinds) {
            // L* from nought to 100 in steps of a half.
            r.size = QSize(201, 2);
            r.neutral = true;
            for (const auto& white : whites) {
                r.whiteX = white.x;
                r.whiteY = white.y;
                QTest::newRow(qPrintable(QStringLiteral("%1 L*a*b*, %2 bits%3, %4")
                                             .arg(QLatin1String(r.photometric == PHOTOMETRIC_CIELAB ? "CIE" : "ICC"))
                                             .arg(r.bits)
                                             .arg(QLatin1String(r.format == SAMPLEFORMAT_IEEEFP ? " floating point" : ""),
                                                  QLatin1String(white.name))))
                    << r;
            }
        }
    }
    void neutralLabIsGrey()
    {
        using TiffFixtures::SampleRecipe;
        QFETCH(SampleRecipe, recipe);
        const QString file = path(QStringLiteral("neutral.tif"));
        writeBytes(file, TiffFixtures::tiffOfSamples(recipe));
        const PicturePtr picture = PictureFile::open(file);
        QCOMPARE(picture->size(), recipe.size);
        for (int x = 0; x < recipe.size.width(); ++x) {
            const QRgb shown = picture->pixel(x, 0);
            const double l = TiffFixtures::definedPixel(recipe, x, 0).colour[0];
            const double luminance = l > 8 ? std::pow((l + 16) / 116, 3) : l * 27 / 24389;
            const int meant = int(std::lround(srgbLevel(luminance) * 255));
            QVERIFY2(qRed(shown) == qGreen(shown) && qGreen(shown) == qBlue(shown) && qAbs(qRed(shown) - meant) <= 1,
                     qPrintable(QStringLiteral("L* %1: %2 for %3").arg(l).arg(shown, 8, 16).arg(meant)));
        }
        QCOMPARE(qRed(picture->pixel(0, 0)), 0);
        QCOMPARE(qRed(picture->pixel(100, 0)), 119);
        QCOMPARE(qRed(picture->pixel(200, 0)), 255);
    }

    // L*a*b* whose white no light has (y of nought, x + y past one, or a
    // chromaticity no cone of the eye answers) shows as under D50, the
    // white of L*a*b* that names none.
    void labOfAWhiteNoLightHasShowsAsUnderD50_data()
    {
        using TiffFixtures::SampleRecipe;
        QTest::addColumn<QByteArray>("bytes");
        constexpr int whitePointTag = 318;
        SampleRecipe r = samples(PHOTOMETRIC_CIELAB, 8);
        r.whiteX = 0.3127;
        r.whiteY = 0.3290;
        QTest::newRow("y of nought")
            << TiffFixtures::withTiffValues(TiffFixtures::tiffOfSamples(r), whitePointTag, 5, {1, 0});
        r.whiteX = 0.5;
        r.whiteY = 0.6;
        QTest::newRow("x + y past one") << TiffFixtures::tiffOfSamples(r);
        r.whiteX = 0.01;
        r.whiteY = 0.01;
        QTest::newRow("deep blue past the eye's reach") << TiffFixtures::tiffOfSamples(r);
    }
    void labOfAWhiteNoLightHasShowsAsUnderD50()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("white.tif"));
        const QString d50File = path(QStringLiteral("d50.tif"));
        writeBytes(file, bytes);
        writeBytes(d50File, TiffFixtures::tiffOfSamples(samples(PHOTOMETRIC_CIELAB, 8)));
        QString where;
        QVERIFY2(TestPictures::samePixels(*PictureFile::open(file), *PictureFile::open(d50File), &where), qPrintable(where));
    }

    // The conversion of L*a*b* a run at a time, with a table of sRGB's
    // levels in place of its curve, against the CIE's and sRGB's formulas
    // worked out whole for each colour: within a level over a grid of L*,
    // a* and b* reaching far outside sRGB, under several whites; and greys,
    // whose every channel is their luminance, at exactly the level sRGB's
    // curve rounds it to, for L* in thousandths.
    void labConversionMatchesTheFormulas()
    {
        std::vector<float> greys;
        for (int i = 0; i <= 100000; ++i)
            greys.push_back(float(i) / 1000);
        const std::vector<float> nought(greys.size(), 0.0F);
        std::vector<quint32> grey(greys.size());
        LabToSrgb(0.3457, 0.3585).convert(greys.data(), nought.data(), nought.data(), int(greys.size()), grey.data());
        for (size_t i = 0; i < greys.size(); ++i) {
            const double l = greys[i];
            const double luminance = l > 8 ? std::pow((l + 16) / 116, 3) : l * 27 / 24389;
            const quint32 level = quint32(std::lround(srgbLevel(luminance) * 255));
            if (grey[i] != ((level << 16) | (level << 8) | level))
                QFAIL(qPrintable(QStringLiteral("L* %1: %2 for %3").arg(l).arg(grey[i], 6, 16, QLatin1Char('0')).arg(level)));
        }

        const struct
        {
            double x;
            double y;
        } whites[] = {{0.34570292, 0.35853857}, {0.3127, 0.3290}, {0.44757, 0.40745}, {1.0 / 3, 1.0 / 3}};
        std::vector<float> l, a, b;
        for (int li = 0; li <= 200; ++li)
            for (int ai = -32; ai < 32; ++ai)
                for (int bi = -32; bi < 32; ++bi) {
                    l.push_back(float(li) / 2);
                    a.push_back(float(ai * 4) + 0.25F);
                    b.push_back(float(bi * 4) - 0.5F);
                }
        std::vector<quint32> shown(l.size());
        for (const auto& white : whites) {
            const LabToSrgb conversion(white.x, white.y);
            conversion.convert(l.data(), a.data(), b.data(), int(l.size()), shown.data());
            for (size_t i = 0; i < l.size(); ++i) {
                const std::array<double, 3> meant = labAsSrgb(l[i], a[i], b[i], white.x, white.y);
                const int levels[3] = {int((shown[i] >> 16) & 0xff), int((shown[i] >> 8) & 0xff), int(shown[i] & 0xff)};
                for (size_t c = 0; c < 3; ++c) {
                    if (qAbs(levels[c] - std::lround(meant[c] * 255)) > 1)
                        QFAIL(qPrintable(QStringLiteral("L*a*b* (%1, %2, %3) under (%4, %5): %6 for (%7, %8, %9)")
                                             .arg(l[i]).arg(a[i]).arg(b[i]).arg(white.x).arg(white.y)
                                             .arg(shown[i], 6, 16, QLatin1Char('0'))
                                             .arg(meant[0] * 255).arg(meant[1] * 255).arg(meant[2] * 255)));
                }
            }
        }
    }

    // A kind no reader here can show is refused with a message that says
    // what it holds, never as damaged.
    void kindsNoReaderShowsAreRefusedForWhatTheyHold_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("holds");
        QTest::newRow("64-bit integers") << TiffFixtures::tiffOfSamples(samples(PHOTOMETRIC_RGB, 64))
                                         << QStringLiteral("holds an RGB colour picture of 3 samples a pixel, each a 64-bit integer, which");
        QTest::newRow("complex floating point")
            << TiffFixtures::tiffOfSamples(samples(PHOTOMETRIC_MINISBLACK, 64, SAMPLEFORMAT_COMPLEXIEEEFP))
            << QStringLiteral("holds a grey picture of 1 sample a pixel, each a 64-bit complex floating-point number, which");
        QTest::newRow("YCbCr of 16 bits in planes")
            << TiffFixtures::tiffOfSamples(inPlanes(samples(PHOTOMETRIC_YCBCR, 16)))
            << QStringLiteral("holds a YCbCr colour picture of 3 samples a pixel, each a 16-bit integer, in separate planes, which");
    }
    void kindsNoReaderShowsAreRefusedForWhatTheyHold()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, holds);
        QVERIFY2(TiffCheck::inspect(bytes).whole, TiffCheck::inspect(bytes).fault);
        const QString file = path(QStringLiteral("unshown.tif"));
        writeBytes(file, bytes);
        try {
            PictureFile::open(file);
            QFAIL("opened");
        } catch (const FrameworkException& e) {
            QCOMPARE(e.kind(), FrameworkException::Kind::UnsupportedFormat);
            QVERIFY2(e.message().startsWith(QStringLiteral("“unshown.tif” ") + holds), qPrintable(e.message()));
            QVERIFY2(e.message().endsWith(QStringLiteral("this program cannot show.")), qPrintable(e.message()));
        }
    }

    // Each of the Orientation tag's eight ways shows as TIFF defines it, and
    // as GraphicsMagick's -auto-orient shows it: 5 to 8, whose stored rows
    // are the picture's columns, turned to H x W. libtiff's RGBA reading
    // only flips, and showed 5 to 8 as 1 to 4, mirrored. In strips and in
    // tiles, through both readings.
    void orientationsShowAsTheTagDefinesThem_data()
    {
        using TiffFixtures::SampleRecipe;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("upright");
        QTest::addColumn<int>("orientation");
        SampleRecipe r = samples(PHOTOMETRIC_RGB, 8);
        r.size = QSize(23, 17);
        SampleRecipe tiles = r;
        tiles.tile = QSize(16, 16);
        SampleRecipe greyTiles = withAlpha(samples(PHOTOMETRIC_MINISBLACK, 8));
        greyTiles.size = r.size;
        greyTiles.tile = QSize(16, 16);
        SampleRecipe deep = r;
        deep.bits = 12;
        SampleRecipe floatTiles = tiles;
        floatTiles.bits = 32;
        floatTiles.format = SAMPLEFORMAT_IEEEFP;
        // Large enough to be read in several bands, each of which libtiff
        // flips in itself.
        SampleRecipe banded = r;
        banded.size = QSize(300, 700);
        SampleRecipe bandedTiles = banded;
        bandedTiles.tile = QSize(64, 48);
        const struct
        {
            const char* name;
            SampleRecipe recipe;
        } layouts[] = {
            {"RGB, strips", r},
            {"RGB, tiles", tiles},
            {"RGB, strips, several bands", banded},
            {"RGB, tiles, several bands", bandedTiles},
            {"grey with alpha, tiles", greyTiles},
            {"12-bit RGB, strips", deep},
            {"12-bit RGB in planes", inPlanes(deep)},
            {"floating-point RGB, tiles", floatTiles},
        };
        for (const auto& layout : layouts) {
            const QByteArray upright = TiffFixtures::tiffOfSamples(layout.recipe);
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SampleRecipe tagged = layout.recipe;
                tagged.orientation = orientation;
                QTest::newRow(qPrintable(QStringLiteral("%1, orientation %2").arg(QLatin1String(layout.name)).arg(orientation)))
                    << TiffFixtures::tiffOfSamples(tagged) << upright << orientation;
            }
        }
    }
    void orientationsShowAsTheTagDefinesThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, upright);
        QFETCH(int, orientation);
        QVERIFY(TiffCheck::inspect(bytes).whole);
        const QString file = path(QStringLiteral("turned.tif"));
        const QString uprightFile = path(QStringLiteral("upright.tif"));
        writeBytes(file, bytes);
        writeBytes(uprightFile, upright);
        QString where;
        for (QRgb matte : {qRgb(255, 255, 255), qRgb(30, 160, 90)}) {
            const PicturePtr expected = Picture::fromImage(oriented(PictureFile::open(uprightFile, matte)->image(), orientation));
            QVERIFY2(TestPictures::samePixels(*PictureFile::open(file, matte), *expected, &where), qPrintable(where));
        }
        const QImage library = TiffFixtures::tiffAsLibraryReads(bytes, true);
        QVERIFY(!library.isNull());
        QVERIFY2(withinALevel(*PictureFile::open(file), *libraryReadingOver(library, qRgb(255, 255, 255)), &where),
                 qPrintable(where));
    }

    // libtiff's errors and warnings stay with the file it reads: none
    // reaches the handlers set for the whole process (another library's
    // may end the program), and a file libtiff fails to decode is damaged.
    void libtiffsMessagesStayWithTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        QTest::newRow("tiles, Deflate, their data damaged")
            << withDamagedData(TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_ADOBE_DEFLATE))) << false;
        QTest::newRow("tiles, LZW, their data damaged")
            << withDamagedData(TiffFixtures::tiffByLibtiff(tiled(TiffKind::Grey, COMPRESSION_LZW))) << false;
        QTest::newRow("tiles, Zstandard, their data damaged")
            << withDamagedData(TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_ZSTD))) << false;
        // As a file found by fuzzing: the decoder refuses a frame's window
        // of 2 TB, "too much memory" for it, which is damage, not a want of
        // memory here.
        QByteArray window = TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_ZSTD));
        const qsizetype frame = TiffFixtures::tiffData(window).start;
        QCOMPARE(window.mid(frame, 4), QByteArray("\x28\xb5\x2f\xfd"));
        window[frame + 4] = '\0';
        window[frame + 5] = char(0xf8);
        QTest::newRow("tiles, Zstandard, a frame asking for a window of 2 TB") << window << false;
        LibtiffRecipe r;
        r.compression = COMPRESSION_ADOBE_DEFLATE;
        r.planes = true;
        QTest::newRow("planes in strips, Deflate, their data damaged") << withDamagedData(TiffFixtures::tiffByLibtiff(r)) << false;
        r = LibtiffRecipe();
        r.compression = COMPRESSION_WEBP;
        QTest::newRow("strips, WebP, their data damaged") << withDamagedData(TiffFixtures::tiffByLibtiff(r)) << false;
        // Warnings: a tag libtiff does not know, out of order.
        r = tiled(TiffKind::Palette, COMPRESSION_LZW);
        r.software = "fixture";
        QTest::newRow("tiles, with a tag libtiff does not know")
            << TiffFixtures::withTiffTag(TiffFixtures::tiffByLibtiff(r), TIFFTAG_SOFTWARE, 65001) << true;
        QTest::newRow("Qt, colour, its byte count left out")
            << TiffFixtures::withTiffTag(TiffFixtures::tiffByQt(PictureFixtures::pattern(61, 45)), stripByteCounts, 65001)
            << true;
        // The reading of samples libtiff's RGBA reading cannot show, whose
        // planes after the first are read through files of their own.
        TiffFixtures::SampleRecipe floats = inPlanes(samples(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP));
        floats.compression = COMPRESSION_ADOBE_DEFLATE;
        QByteArray lastPlane = TiffFixtures::tiffOfSamples(floats);
        const qsizetype last = qsizetype(TiffFixtures::tiffValues(lastPlane, 273).back());
        for (int i = 0; i < 4; ++i)
            lastPlane[last + i] = char(0xff - i);
        QTest::newRow("floating point in planes, Deflate, the last plane's data damaged") << lastPlane << false;
        TiffFixtures::SampleRecipe deep = samples(PHOTOMETRIC_MINISBLACK, 12);
        deep.tile = QSize(16, 16);
        deep.compression = COMPRESSION_LZW;
        QTest::newRow("12-bit grey in tiles, LZW, their data damaged")
            << withDamagedData(TiffFixtures::tiffOfSamples(deep)) << false;
        QTest::newRow("12-bit grey in tiles, with a tag libtiff does not know")
            << TiffFixtures::withUnknownTiffTags(TiffFixtures::tiffOfSamples(deep), 2) << true;
    }
    void libtiffsMessagesStayWithTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QVERIFY(TiffCheck::inspect(bytes).whole);
        QCOMPARE(!TiffFixtures::rgbaReading(bytes).isNull() || !TiffFixtures::tiffAsLibraryReads(bytes).isNull(), opens);
        const QString file = path(QStringLiteral("messages.tif"));
        writeBytes(file, bytes);
        const CountedTiffHandlers handlers;
        CapturedStandardError standardError;
        QString message;
        try {
            PictureFile::open(file);
        } catch (const FrameworkException& e) {
            QCOMPARE(e.kind(), FrameworkException::Kind::UnsupportedFormat);
            message = e.message();
        }
        const QByteArray printed = standardError.text();
        QCOMPARE(CountedTiffHandlers::calls.load(), 0);
        QVERIFY2(printed.isEmpty(), printed.constData());
        QVERIFY2(opens ? message.isEmpty() : message.contains(damagedText), qPrintable(message));
    }

    // libjpeg only warns of JPEG data cut short or corrupt, and libtiff
    // of a JPEG frame shorter than its strip, and shows such a strip or
    // tile with grey or smeared blocks or rows it never decoded: the
    // program refuses it, as it refuses a JPEG file for the same warnings,
    // and still says nothing on the terminal.
    void jpegDataLibjpegOnlyWarnsOfIsDamaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        LibtiffRecipe strips;
        strips.compression = COMPRESSION_JPEG;
        QTest::newRow("strips, colour") << withJpegDataCut(TiffFixtures::tiffByLibtiff(strips));
        QTest::newRow("tiles, grey") << withJpegDataCut(TiffFixtures::tiffByLibtiff(tiled(TiffKind::Grey, COMPRESSION_JPEG)));
        // libjpeg hands on only the first warning of a strip: stray bytes
        // before a marker, which alone cost no pixel, hid the data cut
        // after them, and the strip showed grey lower rows.
        PictureFixtures::JpegRecipe grey;
        grey.colours = PictureFixtures::JpegColours::Grey;
        grey.width = 301;
        grey.height = 203;
        QByteArray stray = PictureFixtures::jpeg(grey);
        stray.insert(stray.indexOf("\xff\xda"), QByteArray("\x01\x02\x03", 3));
        QTest::newRow("stray bytes before a marker, then the data cut")
            << withJpegDataCut(TiffFixtures::greyTiffOfStrips(QSize(grey.width, grey.height), grey.height, 7, {stray}));
        // A frame shorter than its strip: libtiff only warns, and its
        // missing rows kept whatever the buffer held.
        grey.height = 16;
        const QByteArray whole = PictureFixtures::jpeg(grey);
        grey.height = 8;
        const QByteArray shorter = PictureFixtures::jpeg(grey);
        const QSize frame(grey.width, 48);
        QTest::newRow("a frame shorter than its strip, in the first strip")
            << TiffFixtures::greyTiffOfStrips(frame, 16, 7, {shorter, whole, whole});
        QTest::newRow("a frame shorter than its strip, in a later strip")
            << TiffFixtures::greyTiffOfStrips(frame, 16, 7, {whole, shorter, whole});
    }
    void jpegDataLibjpegOnlyWarnsOfIsDamaged()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(TiffCheck::inspect(bytes).whole);
        QVERIFY(!TiffFixtures::rgbaReading(bytes).isNull());
        const QString file = path(QStringLiteral("cut.tif"));
        writeBytes(file, bytes);
        CapturedStandardError standardError;
        QString message;
        try {
            PictureFile::open(file);
        } catch (const FrameworkException& e) {
            message = e.message();
        }
        const QByteArray printed = standardError.text();
        QVERIFY2(printed.isEmpty(), printed.constData());
        QVERIFY2(message.contains(damagedText), qPrintable(message));
    }

    // With GraphicsMagick's handlers for the whole process in place, as
    // a program that used it for another picture has them, a damaged TIFF
    // is damaged and legal ones open, through libtiff's RGBA reading and
    // its reading of samples alike, from threads at once, with nothing on
    // the terminal.
    void damagedTiffsAreDamagedUnderTheGraphicsLibrarysHandlers()
    {
        const QString damaged = path(QStringLiteral("damaged.tif"));
        writeBytes(damaged, withDamagedData(TiffFixtures::tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_ADOBE_DEFLATE))));
        const QString legal = path(QStringLiteral("tiled.tif"));
        LibtiffRecipe r = tiled(TiffKind::Rgba, COMPRESSION_LZW);
        r.software = "fixture";
        const QByteArray legalBytes = TiffFixtures::withTiffTag(TiffFixtures::tiffByLibtiff(r), TIFFTAG_SOFTWARE, 65001);
        writeBytes(legal, legalBytes);
        const PicturePtr expected = Picture::fromImage(TiffFixtures::rgbaReading(legalBytes));
        const QString floating = path(QStringLiteral("floating.tif"));
        TiffFixtures::SampleRecipe planes = inPlanes(withAlpha(samples(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP)));
        planes.compression = COMPRESSION_ZSTD;
        writeBytes(floating, TiffFixtures::tiffOfSamples(planes));
        const PicturePtr floatingExpected = PictureFile::open(floating);

        const KeptTiffHandlers kept;
        const TIFFErrorHandler before = TIFFSetErrorHandler(nullptr);
        TIFFSetErrorHandler(before);
        TiffFixtures::leaveGraphicsLibraryTiffHandlers();
        const TIFFErrorHandler graphicsLibrary = TIFFSetErrorHandler(nullptr);
        TIFFSetErrorHandler(graphicsLibrary);
        QVERIFY(graphicsLibrary != before);

        CapturedStandardError standardError;
        std::atomic<int> damagedCount{0};
        std::atomic<int> opened{0};
        std::atomic<int> floatingOpened{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 10; ++i) {
                    try {
                        PictureFile::open(damaged);
                    } catch (const FrameworkException& e) {
                        if (e.message().contains(damagedText))
                            ++damagedCount;
                    }
                    try {
                        if (TestPictures::samePixels(*PictureFile::open(legal), *expected, nullptr))
                            ++opened;
                        if (TestPictures::samePixels(*PictureFile::open(floating), *floatingExpected, nullptr))
                            ++floatingOpened;
                    } catch (const FrameworkException&) {
                    }
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        const QByteArray printed = standardError.text();
        QVERIFY2(printed.isEmpty(), printed.constData());
        QCOMPARE(damagedCount.load(), 40);
        QCOMPARE(opened.load(), 40);
        QCOMPARE(floatingOpened.load(), 40);
    }

    // A file cut anywhere in the first image (its strips or tiles, its
    // directory or the values the directory points at) is refused before
    // the toolkit's reader takes its frame, where libtiff would leave out
    // what it cannot read and show the rest: a palette picture without its
    // colour map in greys, missing strips as far as it got.
    void cutTiffsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        TiffRecipe palette = recipe(TiffKind::Palette, TiffCoding::Lzw);
        palette.size = QSize(300, 200);
        palette.rowsPerStrip = 16;
        TiffRecipe tiled = recipe(TiffKind::Rgb, TiffCoding::Deflate);
        tiled.size = QSize(300, 200);
        tiled.tile = QSize(64, 64);
        TiffRecipe bigTiff = tiled;
        bigTiff.bigTiff = true;
        bigTiff.bigEndian = true;
        const struct
        {
            const char* name;
            QByteArray whole;
        } files[] = {
            {"palette", TiffFixtures::tiffByLibrary(palette)},
            {"tiled", TiffFixtures::tiffByLibrary(tiled)},
            {"tiled BigTIFF, big-endian", TiffFixtures::tiffByLibrary(bigTiff)},
        };
        for (const auto& f : files) {
            const TiffFixtures::TiffData data = TiffFixtures::tiffData(f.whole);
            const TiffFixtures::TiffDirectory directory = TiffFixtures::tiffDirectory(f.whole);
            // The writer puts the data first, then the directory and the
            // values it points at.
            QVERIFY(data.pieces > 4 && data.end <= directory.start && directory.end < f.whole.size());
            const struct
            {
                const char* where;
                qsizetype size;
            } cuts[] = {
                {"in its first strip or tile", data.start + 10},
                {"halfway through its data", (data.start + data.end) / 2},
                {"in its last strip or tile", data.end - 3},
                {"right after its data", data.end},
                {"in its directory", (directory.start + directory.end) / 2},
                {"in the offset of the next directory", directory.end - 1},
                {"right after its directory", directory.end},
                {"halfway through the values the directory points at", (directory.end + f.whole.size()) / 2},
                {"a byte short", f.whole.size() - 1},
            };
            for (const auto& cut : cuts)
                QTest::newRow(qPrintable(QStringLiteral("%1, cut %2").arg(QLatin1String(f.name), QLatin1String(cut.where))))
                    << f.whole.left(cut.size);
        }

        // A palette picture of one strip whose colour map, the last value in
        // the file, is lost: libtiff shows it in grey levels.
        const QByteArray qtPalette = TiffFixtures::tiffByQt(paletteImage(300, 200));
        const TiffFixtures::TiffField map = TiffFixtures::tiffField(qtPalette, colorMap);
        QVERIFY(map.found && map.values + map.bytes == qtPalette.size());
        QTest::newRow("palette, its colour map gone") << qtPalette.left(map.values);
        QTest::newRow("palette, its colour map cut halfway") << qtPalette.left(map.values + map.bytes / 2);
        QTest::newRow("palette, its colour map a byte short") << qtPalette.left(qtPalette.size() - 1);
        // Whole files whose colour map libtiff ignores all the same.
        QTest::newRow("palette without a colour map") << TiffFixtures::withTiffTag(qtPalette, colorMap, 65000);
        QTest::newRow("palette whose colour map is an entry short")
            << TiffFixtures::withTiffCount(qtPalette, colorMap, 3 * 256 - 3);

        // Whole files whose strips or tiles do not cover the frame.
        const QByteArray strips = TiffFixtures::tiffByLibrary(palette);
        QTest::newRow("palette, strips claimed of 8 rows, written of 16")
            << TiffFixtures::withTiffValue(strips, rowsPerStrip, 8);
        QTest::newRow("palette, claiming twice its height") << TiffFixtures::withTiffValue(strips, imageLength, 400);
        QTest::newRow("tiled, claiming twice its width")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByLibrary(tiled), imageWidth, 600);
        // A JPEG strip that does not reach its frame header, which libjpeg
        // would fill in grey with a warning only had the header been in the
        // tables the strips share.
        TiffRecipe jpeg = recipe(TiffKind::Rgb, TiffCoding::Jpeg);
        jpeg.size = QSize(300, 200);
        jpeg.rowsPerStrip = 16;
        QByteArray headless = TiffFixtures::tiffByLibrary(jpeg);
        const qsizetype strip = qsizetype(TiffFixtures::tiffValues(headless, 273).at(2));
        headless[strip + 2] = char(0xff);
        headless[strip + 3] = char(0xd9);
        QTest::newRow("JPEG, a strip ending before its frame header") << headless;
        // A strip's byte count that libtiff would work out is worked out
        // here too, and must then fit the file.
        QTest::newRow("uncompressed colour, byte count nought, claiming twice its height")
            << TiffFixtures::withTiffValue(
                   TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(PictureFixtures::pattern(300, 200)), stripByteCounts, 0), imageLength, 400);
        QTest::newRow("uncompressed colour, claiming twice its height")
            << TiffFixtures::withTiffValue(TiffFixtures::tiffByQt(PictureFixtures::pattern(300, 200)), imageLength, 400);
    }
    void cutTiffsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!TiffCheck::inspect(bytes).whole);
        const QString file = path(QStringLiteral("cut.tif"));
        writeBytes(file, bytes);
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.kind == FrameworkException::Kind::UnsupportedFormat && opening.message.contains(damagedText),
                 qPrintable(opening.message));
    }

    // A file of a few hundred bytes claiming a frame of hundreds of
    // megapixels is refused from its directory, with no more address space
    // to spare than 256 MB: the toolkit's reader would take the whole
    // frame first, and fail for want of it.
    void shortTiffsClaimingLargeFramesTakeNoMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QSize huge(30000, 30000);
        // The frame rewritten, in strips (where there are strips) of its
        // whole height, so that their number covers it.
        const auto claiming = [&huge](const QByteArray& tiff) {
            QByteArray bytes = TiffFixtures::withTiffValue(tiff, imageWidth, quint64(huge.width()));
            bytes = TiffFixtures::withTiffValue(bytes, imageLength, quint64(huge.height()));
            return TiffFixtures::withTiffValue(bytes, rowsPerStrip, quint64(huge.height()));
        };
        QTest::newRow("Qt's 7 x 5 colour picture, uncompressed") << claiming(TiffFixtures::tiffByQt(PictureFixtures::pattern(7, 5)));
        QTest::newRow("Qt's 16 x 16 grey picture, LZW")
            << claiming(TiffFixtures::tiffByQt(PictureFixtures::pattern(16, 16).convertToFormat(QImage::Format_Grayscale8), true));
        TiffRecipe r = recipe(TiffKind::Palette, TiffCoding::Lzw);
        r.size = QSize(16, 16);
        r.colours = 4;
        r.rowsPerStrip = 4;
        QTest::newRow("palette, LZW") << claiming(TiffFixtures::tiffByLibrary(r));
        r.kind = TiffKind::Grey;
        r.coding = TiffCoding::Deflate;
        r.rowsPerStrip = 0;
        r.bigTiff = true;
        QTest::newRow("grey, Deflate, BigTIFF") << claiming(TiffFixtures::tiffByLibrary(r));
        r = recipe(TiffKind::Grey, TiffCoding::PackBits);
        r.size = QSize(16, 16);
        r.tile = QSize(16, 16);
        r.bigEndian = true;
        r.flat = true;
        QTest::newRow("grey in one tile, PackBits, big-endian") << claiming(TiffFixtures::tiffByLibrary(r));
        // As 518- to 533-byte files found by fuzzing, each of which cost
        // 3 GB before libtiff found it could not decode its strips.
        QTest::newRow("a coding there is no decoder for")
            << TiffFixtures::withTiffValue(claiming(TiffFixtures::tiffByQt(PictureFixtures::pattern(7, 5))), compressionTag, 32772);
        r = recipe(TiffKind::Palette, TiffCoding::None);
        r.size = QSize(16, 16);
        r.colours = 16;
        const QByteArray fourBits = claiming(TiffFixtures::tiffByLibrary(r));
        QTest::newRow("fax codes for four bits a pixel") << TiffFixtures::withTiffValue(fourBits, compressionTag, 4);
        QTest::newRow("old-style JPEG") << TiffFixtures::withTiffValue(fourBits, compressionTag, 6);
        r = recipe(TiffKind::Mono, TiffCoding::Group4);
        r.size = QSize(16, 16);
        QTest::newRow("group 4 fax") << claiming(TiffFixtures::tiffByLibrary(r));
        r = recipe(TiffKind::Rgb, TiffCoding::Jpeg);
        r.size = QSize(16, 16);
        r.flat = true;
        QTest::newRow("JPEG in Huffman codes") << claiming(TiffFixtures::tiffByLibrary(r));
        QTest::newRow("one strip of Deflate zeros")
            << TiffFixtures::greyTiffOfStrips(huge, huge.height(), 8, {TiffFixtures::deflatedZeros(400)});
    }
    void shortTiffsClaimingLargeFramesTakeNoMemory()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY2(bytes.size() < 1000, qPrintable(QString::number(bytes.size())));
        QVERIFY(!TiffCheck::inspect(bytes).whole);
        const QString file = path(QStringLiteral("claiming.tif"));
        writeBytes(file, bytes);
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.kind == FrameworkException::Kind::UnsupportedFormat && opening.message.contains(damagedText),
                 qPrintable(opening.message));
        QVERIFY(!opening.tookPixelMemory);
    }

    // Whole data at the highest ratio a coding reaches is legal however
    // large its frame: with the memory there it opens, without it the
    // message says memory was short, never that the file is damaged.
    void legalTiffsOfLargeFramesAreShortOfMemoryNotDamaged()
    {
        const QSize size(16000, 16000);
        const int rows = 50;
        const std::vector<QByteArray> strips(size_t(size.height() / rows),
                                             TiffFixtures::deflatedZeros(qsizetype(size.width()) * rows));
        const QByteArray bytes = TiffFixtures::greyTiffOfStrips(size, rows, 8, strips);
        QVERIFY(bytes.size() < 1000 * 1000);
        QVERIFY(TiffCheck::inspect(bytes).whole);
        const QString file = path(QStringLiteral("large.tif"));
        writeBytes(file, bytes);
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(opening.kind == FrameworkException::Kind::OutOfMemory
                     && opening.message.contains(QStringLiteral("Not enough memory")),
                 qPrintable(opening.message));
    }

    // libtiff reports a tag's value out of range (ResolutionUnit 9) as an
    // error of its own module, passes over the tag and reads the picture
    // on. Short of memory for libtiff's strip buffer, with that of the
    // picture had, such a legal file is short of memory as its clean twin
    // is, never damaged: here 16-bit RGB in one strip of Deflate zeros,
    // whose picture (144 MB) fits in 256 MB of address space to spare and
    // whose strip (216 MB) does not fit beside it, whatever the C
    // library keeps free.
    void aTagLibtiffPassesOverTellsNothingOfMemory_data()
    {
        QTest::addColumn<int>("unit");
        QTest::newRow("ResolutionUnit 9") << 9;
        QTest::newRow("ResolutionUnit 0") << 0;
    }
    void aTagLibtiffPassesOverTellsNothingOfMemory()
    {
        QFETCH(int, unit);
        constexpr int resolutionUnit = 296;
        constexpr int bitsPerSample = 258, photometric = 262, samplesPerPixel = 277;
        const QSize size(6000, 6000);
        QByteArray plain = TiffFixtures::greyTiffOfStrips(
            size, size.height(), 8, {TiffFixtures::deflatedZeros(qsizetype(size.width()) * size.height() * 6)});
        plain = TiffFixtures::withTiffValues(plain, bitsPerSample, 3, {16, 16, 16});
        plain = TiffFixtures::withTiffValue(plain, photometric, PHOTOMETRIC_RGB);
        plain = TiffFixtures::withTiffValue(plain, samplesPerPixel, 3);
        plain = TiffFixtures::withTiffTag(TiffFixtures::withUnknownTiffTags(plain, 1), 60000, resolutionUnit);
        plain = TiffFixtures::withTiffValue(plain, resolutionUnit, 2);
        const QByteArray odd = TiffFixtures::withTiffValue(plain, resolutionUnit, quint64(unit));
        QCOMPARE(TiffFixtures::tiffValues(odd, resolutionUnit), std::vector<quint64>{quint64(unit)});
        QVERIFY(TiffCheck::inspect(plain).whole);
        QVERIFY(TiffCheck::inspect(odd).whole);
        if (!AddressSpaceCeiling::canBeSet())
            QSKIP("the address space cannot be limited here");
        const QString twin = path(QStringLiteral("clean.tif"));
        const QString file = path(QStringLiteral("unit.tif"));
        writeBytes(twin, plain);
        writeBytes(file, odd);
        const LowMemoryOpening clean = openWithLittleMemory(twin);
        const LowMemoryOpening opening = openWithLittleMemory(file);
        QVERIFY2(clean.kind == FrameworkException::Kind::OutOfMemory, qPrintable(clean.message));
        // The picture's memory was had: libtiff's was not.
        QVERIFY(clean.tookPixelMemory);
        QVERIFY2(opening.kind == clean.kind, qPrintable(opening.message));
        QCOMPARE(opening.message, QString(clean.message).replace(QStringLiteral("clean.tif"), QStringLiteral("unit.tif")));
    }

    // The least data a strip can hold: a bound no encoder can beat, and
    // one that whole data reaching each coding's real best still meets.
    void theLeastDataAStripHoldsIsBelowEachCodingsBest_data()
    {
        QTest::addColumn<quint64>("compression");
        QTest::addColumn<quint64>("decoded");
        QTest::addColumn<quint64>("rows");
        QTest::addColumn<quint64>("coded");
        // PackBits: 128 repeated bytes in 2.
        QTest::newRow("PackBits, runs of 128") << quint64(32773) << quint64(128 * 1000) << quint64(1000) << quint64(2 * 1000);
        // Deflate's limit: 258 bytes a match, two bits each.
        QTest::newRow("Deflate, the format's limit") << quint64(8) << quint64(258 * 4000) << quint64(1000) << quint64(1000);
        QTest::newRow("Deflate (old code), the format's limit") << quint64(32946) << quint64(258 * 4000) << quint64(1000) << quint64(1000);
        const QByteArray zeros = TiffFixtures::deflatedZeros(10 * 1000 * 1000);
        QTest::newRow("Deflate, zlib's best") << quint64(8) << quint64(10 * 1000 * 1000) << quint64(1000) << quint64(zeros.size());
        // LZW: codes of 12 bits, each naming a string of up to 4094 bytes
        // once the table is full.
        QTest::newRow("LZW, a full table of one byte's runs") << quint64(5) << quint64(4094 * 2000) << quint64(1000) << quint64(3 * 1000);
        QTest::newRow("no compression") << quint64(1) << quint64(5000) << quint64(10) << quint64(5000);
        QTest::newRow("JPEG, unbounded") << quint64(7) << quint64(1000 * 1000) << quint64(1000) << quint64(1);
        // Old-style JPEG: a bit for each block of 64 samples.
        QTest::newRow("old-style JPEG, a bit a block") << quint64(6) << quint64(64 * 8000) << quint64(1000) << quint64(1000);
        // Group 4 fax: a row like the one above it in a single bit.
        QTest::newRow("group 4 fax, a bit a row") << quint64(4) << quint64(4096 * 8000) << quint64(8000) << quint64(1000);
        QTest::newRow("group 3 fax, a bit a row") << quint64(3) << quint64(4096 * 8000) << quint64(8000) << quint64(1000);
    }
    void theLeastDataAStripHoldsIsBelowEachCodingsBest()
    {
        QFETCH(quint64, compression);
        QFETCH(quint64, decoded);
        QFETCH(quint64, rows);
        QFETCH(quint64, coded);
        QVERIFY(TiffCheck::leastCodedBytes(decoded, rows, compression) <= coded);
        QVERIFY(TiffCheck::leastCodedBytes(decoded, rows, compression) >= 1);
    }

};

QTEST_MAIN(TiffFilesTest)
#include "test_TiffFiles.moc"
