// Writes the seed corpora of the fuzz targets, one folder a kind, from the
// tests' picture fixtures: every BMP depth and coding, GIFs of every
// encoder setting, JPEGs of every coding, PICTs, PNGs of every colour type
// and depth, TIFFs of every layout and coding. Small pictures, so that a run spends its time on the
// readers' paths and not on pixels.
//
//     fuzz_seeds <folder>

#include "PictureFixtures.h"
#include "PngFixtures.h"
#include "TiffFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>
#include <tiffio.h>

namespace {

using namespace PictureFixtures;

// Counts the seeds put has written so far; main prints the total at the end. It is only raised
// after a write succeeds, because any failed write ends the program first.
int written = 0;

// Creates the folder and any missing parents, then writes one seed. Empty bytes count as a
// failure, and the check comes before the open, so no empty file is left behind. Fixture builders
// such as writtenByLibtiff return empty bytes when they fail, so such a failure stops the whole
// run with exit code 1 instead of going unnoticed.
void put(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    ++written;
}

// Small seeds: the fuzzer changes each byte the more often.
BmpRecipe bmpOf(int bits, BmpCoding coding, bool topDown = false, int infoSize = 40)
{
    // The size is set after bmpRecipe returns, so every BMP seed is 13 x 7 whatever the recipe's
    // default is. An odd width of 13 means most depths need padding at the end of each row. At 24
    // bits, for example, a row holds 39 bytes and is rounded up to 40.
    BmpRecipe r = bmpRecipe(bits, coding, topDown, infoSize);
    r.width = 13;
    r.height = 7;
    return r;
}

void bmpSeeds(const QString& folder)
{
    // Six depths, each stored both bottom-up and top-down, give twelve files.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        put(folder, QStringLiteral("plain%1.bmp").arg(bits), bmp(bmpOf(bits, BmpCoding::Plain)));
        put(folder, QStringLiteral("plain%1-topdown.bmp").arg(bits), bmp(bmpOf(bits, BmpCoding::Plain, true)));
    }
    // The fourth argument of bmpOf is the info header's size. These three seeds use 12, 108 and,
    // further down, 124 bytes, where the others use the default of 40.
    put(folder, QStringLiteral("os2-8.bmp"), bmp(bmpOf(8, BmpCoding::Plain, false, 12)));
    put(folder, QStringLiteral("os2-24.bmp"), bmp(bmpOf(24, BmpCoding::Plain, false, 12)));
    put(folder, QStringLiteral("v4-24.bmp"), bmp(bmpOf(24, BmpCoding::Plain, false, 108)));
    // short-palette8 is written from this recipe before the next fields change. The
    // offset-palette8 seed below builds on the same recipe, so it keeps the 20-entry palette.
    // Moving the lines would change both files.
    BmpRecipe shortPalette = bmpOf(8, BmpCoding::Plain);
    shortPalette.paletteSize = 20;
    put(folder, QStringLiteral("short-palette8.bmp"), bmp(shortPalette));
    // Palettes shorter than their headers say, ended by the pixels' offset.
    shortPalette.claimedColours = 0;
    shortPalette.indicesPastPalette = 0;
    put(folder, QStringLiteral("offset-palette8.bmp"), bmp(shortPalette));
    // This is the 4-bit run-length variant of the offset-ended palette, with 6 entries instead of
    // the 20 used above.
    BmpRecipe shortPalette4 = bmpOf(4, BmpCoding::RunLength);
    shortPalette4.paletteSize = 6;
    shortPalette4.claimedColours = 0;
    shortPalette4.indicesPastPalette = 0;
    put(folder, QStringLiteral("offset-palette-rle4.bmp"), bmp(shortPalette4));
    for (int bits : {4, 24}) {
        BmpRecipe unpadded = bmpOf(bits, BmpCoding::Plain);
        // The value is a row's padded length minus its shortest byte length. At 4 bits: (52 + 31)
        // / 32 * 4 = 8, minus (52 + 7) / 8 = 7, gives 1. At 24 bits: 40 - 39 = 1.
        unpadded.cut = ((unpadded.width * bits + 31) / 32) * 4 - (unpadded.width * bits + 7) / 8;
        put(folder, QStringLiteral("unpadded%1.bmp").arg(bits), bmp(unpadded));
    }
    // The masks are 5-6-5 bits for red, green and blue in 16 bits. Below come 4-4-4-4 with alpha
    // in the top nibble, and 8-8-8 (with alpha when a fourth mask is given).
    put(folder, QStringLiteral("fields565.bmp"), bmp(withMasks(bmpOf(16, BmpCoding::BitFields), 0xf800, 0x07e0, 0x001f)));
    put(folder, QStringLiteral("fields4444-v5.bmp"),
        bmp(withMasks(bmpOf(16, BmpCoding::BitFields, false, 124), 0x0f00, 0x00f0, 0x000f, 0xf000)));
    put(folder, QStringLiteral("fields8888.bmp"), bmp(withMasks(bmpOf(32, BmpCoding::BitFields), 0xff0000, 0xff00, 0xff)));
    put(folder, QStringLiteral("fields8888-alpha-v5.bmp"),
        bmp(withMasks(bmpOf(32, BmpCoding::BitFields, true, 124), 0xff0000, 0xff00, 0xff, 0xff000000u)));
    // These are three 10-bit fields at bits 20-29, 10-19 and 0-9, which leaves the top two bits of
    // each 32-bit pixel unused.
    put(folder, QStringLiteral("fields10.bmp"), bmp(withMasks(bmpOf(32, BmpCoding::BitFields), 0x3ff00000, 0x000ffc00, 0x3ff)));
    // Each depth gives six run-length seeds: plain, top-down, with a jump, without an end code,
    // ended early, and a tall map of deltas.
    for (int bits : {8, 4}) {
        put(folder, QStringLiteral("rle%1.bmp").arg(bits), bmp(bmpOf(bits, BmpCoding::RunLength)));
        put(folder, QStringLiteral("rle%1-topdown.bmp").arg(bits), bmp(bmpOf(bits, BmpCoding::RunLength, true)));
        BmpRecipe jump = bmpOf(bits, BmpCoding::RunLength);
        jump.jump = true;
        put(folder, QStringLiteral("rle%1-jump.bmp").arg(bits), bmp(jump));
        BmpRecipe open = bmpOf(bits, BmpCoding::RunLength);
        open.endCode = false;
        put(folder, QStringLiteral("rle%1-no-end.bmp").arg(bits), bmp(open));
        BmpRecipe early = bmpOf(bits, BmpCoding::RunLength);
        // 3 * 13 + 5 = 44, that is three whole 13-pixel rows and five more.
        early.endAt = 3 * early.width + 5;
        put(folder, QStringLiteral("rle%1-early-end.bmp").arg(bits), bmp(early));
        // This seed does not go through bmpOf, so it keeps its own 40 x 700 size. Its codes come
        // from jumpingRunLengthCodes for that same size.
        const QSize tall(40, 700);
        put(folder, QStringLiteral("rle%1-deltas.bmp").arg(bits), runLengthBmp(bits, tall, jumpingRunLengthCodes(bits, tall)));
    }
}

// The recipe is 17 x 11 with the first frame covering the whole screen. The code relies on a
// default GifRecipe already having a first frame, since it indexes frames[0] directly.
GifRecipe small()
{
    GifRecipe r;
    r.screen = QSize(17, 11);
    r.frames[0].rect = QRect(0, 0, 17, 11);
    return r;
}

void gifSeeds(const QString& folder)
{
    put(folder, QStringLiteral("plain.gif"), gif(small()));
    for (int colours : {2, 4, 256}) {
        GifRecipe r = small();
        r.colours = colours;
        put(folder, QStringLiteral("colours%1.gif").arg(colours), gif(r));
    }
    // Each variant starts again from small(), so settings from one seed never carry into the next.
    // The exceptions are the table and code-size seeds below, which build on the recipe before
    // them.
    GifRecipe r = small();
    r.frames[0].interlaced = true;
    put(folder, QStringLiteral("interlaced.gif"), gif(r));
    r = small();
    r.frames[0].transparent = 2;
    r.frames[0].localPalette = true;
    put(folder, QStringLiteral("transparent-local.gif"), gif(r));
    r = small();
    r.endCode = false;
    r.clearFirst = false;
    put(folder, QStringLiteral("bare-codes.gif"), gif(r));
    r = small();
    r.frames[0].rect = QRect(3, 2, 9, 6);
    put(folder, QStringLiteral("small-image.gif"), gif(r));
    // A second frame, smaller than the screen and offset inside it, is added after the full first
    // frame. Together with the loop and the comment, it gives the reader several blocks to walk
    // through.
    r = small();
    GifFrame second;
    second.rect = QRect(2, 2, 8, 5);
    second.disposal = 3;
    second.transparent = 1;
    r.frames.push_back(second);
    r.loop = true;
    r.comment = true;
    put(folder, QStringLiteral("frames.gif"), gif(r));
    // Starts from a default recipe, not small(), so that an 80 x 60 picture of 256 colours gives
    // the coder a larger image. table-kept then reuses this same recipe with only tableFull
    // changed.
    r = GifRecipe();
    r.colours = 256;
    r.screen = QSize(80, 60);
    r.frames[0].rect = QRect(0, 0, 80, 60);
    put(folder, QStringLiteral("table-full.gif"), gif(r));
    r.tableFull = GifTableFull::KeepCoding;
    put(folder, QStringLiteral("table-kept.gif"), gif(r));
    // The same 256-colour recipe is written twice, first with a minimum code size of 9 and then of
    // 12.
    r = small();
    r.colours = 256;
    for (int codeSize : {9, 12}) {
        r.minimumCodeSize = codeSize;
        put(folder, QStringLiteral("code-size%1.gif").arg(codeSize), gif(r));
    }
    // Drops the final byte of a plain GIF, which is the trailer named in the file name.
    put(folder, QStringLiteral("no-trailer.gif"), gif(small()).chopped(1));
    put(folder, QStringLiteral("on-screen.gif"), gifOnScreen(QSize(30, 20)));
    // clear is an ARGB32 copy in which two pixels are set to 0, fully transparent. Used as the
    // second frame, it gives gifByLibrary transparency to encode.
    const QImage picture = pattern(17, 11);
    QImage clear = picture.convertToFormat(QImage::Format_ARGB32);
    clear.setPixel(3, 3, 0u);
    clear.setPixel(4, 3, 0u);
    put(folder, QStringLiteral("library.gif"), gifByLibrary({picture}, false));
    put(folder, QStringLiteral("library-interlaced.gif"), gifByLibrary({picture}, true));
    put(folder, QStringLiteral("library-frames.gif"), gifByLibrary({picture, clear}, false));
}

void jpegSeeds(const QString& folder)
{
    // A single recipe is changed step by step, so each seed inherits everything set before it. For
    // example, arithmetic.jpg is 4:2:0 because that was set for the progressive seeds.
    // restarts.jpg is 4:2:0 Huffman at 19 x 40. Reordering these lines changes what the files
    // hold.
    JpegRecipe r;
    r.width = 19;
    r.height = 13;
    put(folder, QStringLiteral("baseline.jpg"), jpeg(r));
    r.colours = JpegColours::YCbCr444;
    put(folder, QStringLiteral("444.jpg"), jpeg(r));
    r.colours = JpegColours::Grey;
    put(folder, QStringLiteral("grey.jpg"), jpeg(r));
    r.colours = JpegColours::Cmyk;
    put(folder, QStringLiteral("cmyk.jpg"), jpeg(r));
    r.colours = JpegColours::YCbCr420;
    r.progressive = true;
    put(folder, QStringLiteral("progressive.jpg"), jpeg(r));
    r.arithmetic = true;
    put(folder, QStringLiteral("progressive-arithmetic.jpg"), jpeg(r));
    r.progressive = false;
    put(folder, QStringLiteral("arithmetic.jpg"), jpeg(r));
    r.arithmetic = false;
    r.restartRows = 1;
    r.height = 40;
    put(folder, QStringLiteral("restarts.jpg"), jpeg(r));
}

void pictSeeds(const QString& folder)
{
    // For each of the three sizes, the frame passed equals the picture size.
    for (QSize size : {QSize(8, 6), QSize(20, 10), QSize(33, 17)})
        put(folder, QStringLiteral("pict%1x%2.pict").arg(size.width()).arg(size.height()), pictWithFrame(size, size));
    // Indices and a colour table, alpha, rows with word counts; version 1
    // bitmaps stored and packed; opcodes of other kinds before the pixels.
    put(folder, QStringLiteral("indexed.pict"), pictByLibrary(QSize(12, 5), PictPixels::Indexed));
    put(folder, QStringLiteral("alpha.pict"), pictByLibrary(QSize(6, 4), PictPixels::DirectWithAlpha));
    put(folder, QStringLiteral("wide.pict"), pictByLibrary(QSize(70, 2), PictPixels::Direct));
    put(folder, QStringLiteral("version1-stored.pict"), pictVersion1(QSize(40, 6)));
    // The length 7 is given explicitly because the bytes contain zeros. Without it, QByteArray
    // would stop at the first zero byte. The 46 given for opcodes below is needed for the same
    // reason.
    put(folder, QStringLiteral("version1-packed.pict"), pictVersion1(QSize(70, 4), QByteArray("\x28\x00\x01\x00\x02\x01x", 7)));
    // Text and its pad byte, a long comment, a region, a QuickTime picture
    // and a reserved opcode, each counted in a long word.
    const QByteArray opcodes("\x00\x28\x00\x0a\x00\x14\x02hi\x00"
                             "\x00\xa1\x00\x64\x00\x04wxyz"
                             "\x00\x81\x00\x0a\x00\x00\x00\x00\x00\x05\x00\x05"
                             "\x82\x01\x00\x00\x00\x02\x01\x02"
                             "\x00\xd0\x00\x00\x00\x00",
                             46);
    put(folder, QStringLiteral("opcodes.pict"), pictWithOpcodesBeforePixels(pictByLibrary(QSize(9, 4), PictPixels::Direct), opcodes));
    // From here to the end of pictSeeds, this local recipe hides the GIF helper small(). It
    // describes a 16 x 8 JPEG that is placed inside a 24 x 12 picture.
    JpegRecipe small;
    small.width = 16;
    small.height = 8;
    put(folder, QStringLiteral("quicktime.pict"), pictWithQuickTimeJpeg(QSize(24, 12), small));
    // No clip rectangle; bands of pixel maps, the last of no size (a copy
    // of the canvas), and one map hidden from the format's reading after a
    // reserved opcode.
    put(folder, QStringLiteral("noclip.pict"), pictWithoutClip(pictByLibrary(QSize(10, 3), PictPixels::Indexed)));
    QByteArray bands;
    // Three bands of two rows each, at y = 0, 2 and 4, cover the 6-row canvas. The second argument
    // alternates 0, 1, 0.
    for (int y = 0; y < 6; y += 2)
        bands += pictIndexedMap(QRect(0, y, 12, 2), y / 2 % 2);
    // Eight bytes of a full-canvas map, starting at offset 4, are overwritten with zeros. That
    // offset and length must stay in step with the layout pictIndexedMap writes.
    QByteArray copy = pictIndexedMap(QRect(0, 0, 12, 6), 1);
    copy.replace(4, 8, QByteArray(8, '\0'));
    bands += copy;
    const QByteArray hidden = QByteArray("\x00\xd0\x00\x00", 4) + pictIndexedMap(QRect(0, 0, 12, 6), 0);
    // The zero padding makes hidden plus padding come to 0x98 + 6 = 158 bytes, so its length
    // follows any change in hidden's size.
    put(folder, QStringLiteral("bands.pict"), pictOfOpcodes(QSize(12, 6), bands + hidden + QByteArray(0x98 + 6 - hidden.size(), '\0')));
    // A colour pattern whose rows the library counts in words, a map inside
    // its colour table as the format reads it, and a map one pixel wide and
    // as tall as the canvas has pixels.
    put(folder, QStringLiteral("pattern.pict"),
        pictOfOpcodes(QSize(12, 6), pictColourPatternHiding(220, pictIndexedMap(QRect(0, 0, 12, 1), 1))
                                        + pictIndexedMap(QRect(0, 0, 1, 72), 0)));
    // A grid of small maps, direct pixels and indices in turn.
    QByteArray tiles;
    // This loop builds a 4 x 4 grid of 4 x 4 tiles on a 16 x 16 canvas. (x + y) / 4 % 2 alternates
    // like a chessboard. The tile at (0, 0) is indexed, while the one at (4, 0) is direct with
    // colour qRgb(64, 0, 90).
    for (int y = 0; y < 16; y += 4) {
        for (int x = 0; x < 16; x += 4) {
            const QRect tile(x, y, 4, 4);
            tiles += (x + y) / 4 % 2 ? pictDirectMap(tile, qRgb(x * 16, y * 16, 90)) : pictIndexedMap(tile, x / 4 % 2);
        }
    }
    put(folder, QStringLiteral("tiles.pict"), pictOfOpcodes(QSize(16, 16), tiles));
}

void pngSeeds(const QString& folder)
{
    using namespace PngFixtures;
    const struct
    {
        int colourType;
        std::vector<int> depths;
        const char* name;
    } kinds[] = {
        {Grey, {1, 2, 4, 8, 16}, "grey"},
        {Rgb, {8, 16}, "rgb"},
        {Palette, {1, 2, 4, 8}, "palette"},
        {GreyAlpha, {8, 16}, "grey-alpha"},
        {Rgba, {8, 16}, "rgba"},
    };
    // Every kind plain; with a key or palette alpha where it can have
    // one; interlaced, at a size where every one of the seven passes has
    // pixels.
    for (const auto& kind : kinds) {
        // Only grey, RGB and palette pictures get a -key seed. Their interlaced seed also carries
        // the key, through the same flag.
        const bool keyable = kind.colourType == Grey || kind.colourType == Rgb || kind.colourType == Palette;
        // The five kinds have 5 + 2 + 4 + 2 + 2 = 15 depths. With plain, interlaced and 11 keyed
        // seeds, that makes 41 PNG files. Names run from grey1 to rgba16.
        for (int depth : kind.depths) {
            const QString name = QStringLiteral("%1%2").arg(QLatin1String(kind.name)).arg(depth);
            put(folder, name + QStringLiteral(".png"), png(patternPng(QSize(13, 7), kind.colourType, depth)));
            if (keyable)
                put(folder, name + QStringLiteral("-key.png"), png(patternPng(QSize(13, 7), kind.colourType, depth, true)));
            PngLayout interlaced;
            interlaced.interlaced = true;
            put(folder, name + QStringLiteral("-interlaced.png"),
                png(patternPng(QSize(11, 9), kind.colourType, depth, keyable), interlaced));
        }
    }
    // The data in many IDAT chunks, stored uncompressed, among ancillary
    // chunks; IEND without its CRC.
    const PngPicture colour = patternPng(QSize(12, 6), Rgb, 8);
    // Only idatSize is set here, so the compressed data is split into many 16-byte IDAT chunks.
    PngLayout layout;
    layout.idatSize = 16;
    put(folder, QStringLiteral("split.png"), png(colour, layout));
    // The layout is reset once, for stored.png. ancillary.png then keeps the same layout with
    // level 9 replacing level 0, and adds the extra chunks around the data.
    layout = PngLayout();
    layout.level = 0;
    put(folder, QStringLiteral("stored.png"), png(colour, layout));
    layout.level = 9;
    // The chunk payloads contain zero bytes, such as the separator after the iCCP name and after
    // the tEXt keyword. That is why each one is built with an explicit length.
    layout.beforeData = chunk("gAMA", QByteArray("\x00\x00\xb1\x8f", 4))
        + chunk("iCCP", QByteArray("icc\0\0", 5) + zlibStream(QByteArray(64, '\x01')))
        + chunk("tEXt", QByteArray("Title\0seed", 10));
    layout.afterData = chunk("zTXt", QByteArray("Note\0\0", 6) + zlibStream(QByteArray("after the data")));
    put(folder, QStringLiteral("ancillary.png"), png(colour, layout));
    // A whole PNG is made with the default layout. Dropping its last four bytes removes the CRC of
    // the final IEND chunk.
    const QByteArray whole = png(colour);
    put(folder, QStringLiteral("end-without-crc.png"), whole.chopped(4));
}

// A TIFF written with libtiff's own calls, as `write` makes it.
QByteArray writtenByLibtiff(const std::function<bool(TIFF*)>& write)
{
    // The temporary folder, and the file in it, are removed when the function returns, so the
    // bytes are read back before that. A failed open, write or read returns empty bytes, and put
    // then treats that as fatal.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seed.tif"));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return QByteArray();
    const bool done = write(tif);
    // TIFFClose has to come before the file is read back, because libtiff completes the file as it
    // closes.
    TIFFClose(tif);
    QFile file(path);
    return done && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One strip of 20 x 12 samples of the picture's kind, every byte given.
bool oneStrip(TIFF* tif, int bits, int samples, int photometric, int compression, int format = SAMPLEFORMAT_UINT,
              int extras = 0)
{
    // Every field is set before TIFFStripSize, because that size is computed from them. Twelve
    // rows per strip on a 12-row picture means the whole picture fits in a single strip 0.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(20));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(12));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    if (extras > 0) {
        // Every extra sample is marked unspecified. The count and the array passed must agree.
        const std::vector<uint16_t> kinds(size_t(extras), EXTRASAMPLE_UNSPECIFIED);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(extras), kinds.data());
    }
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(format));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    // The two SGILog codings are told that the samples arrive as floats, which matches the IEEE
    // float format used by every seed that picks them.
    if (compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24)
        TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(12));
    std::vector<uint8_t> bytes(size_t(TIFFStripSize(tif)));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 / 5);
    if (format == SAMPLEFORMAT_IEEEFP) {
        // For float samples, the same buffer is rewritten as bytes.size() / 4 floats of (i % 37) /
        // 37, all in [0, 1).
        auto* values = reinterpret_cast<float*>(bytes.data());
        for (size_t i = 0; i < bytes.size() / 4; ++i)
            values[i] = float(i % 37) / 37.0F;
    }
    // TIFFWriteEncodedStrip returns -1 on failure, which becomes false here and then empty bytes
    // in writtenByLibtiff.
    return TIFFWriteEncodedStrip(tif, 0, bytes.data(), tmsize_t(bytes.size())) >= 0;
}

void tiffSeeds(const QString& folder)
{
    using namespace TiffFixtures;
    // With 5 rows per strip on a 12-row picture, the strips hold 5, 5 and 2 rows. Inside tiffSeeds
    // this lambda hides the GIF helper of the same name.
    const auto small = [](TiffKind kind, TiffCoding coding) {
        TiffRecipe r;
        r.size = QSize(20, 12);
        r.kind = kind;
        r.coding = coding;
        r.rowsPerStrip = 5;
        return r;
    };
    put(folder, QStringLiteral("palette.tif"), tiffByLibrary(small(TiffKind::Palette, TiffCoding::None)));
    put(folder, QStringLiteral("palette-lzw.tif"), tiffByLibrary(small(TiffKind::Palette, TiffCoding::Lzw)));
    // r is reused from here on, and not every seed resets it. palette-tiles-msb.tif keeps the 16 x
    // 16 tiles from rgb-tiles.tif, with the kind, coding and byte order changed.
    TiffRecipe r = small(TiffKind::Palette, TiffCoding::PackBits);
    r.colours = 16;
    put(folder, QStringLiteral("palette4-packbits.tif"), tiffByLibrary(r));
    put(folder, QStringLiteral("grey-deflate.tif"), tiffByLibrary(small(TiffKind::Grey, TiffCoding::Deflate)));
    put(folder, QStringLiteral("mono.tif"), tiffByLibrary(small(TiffKind::Mono, TiffCoding::None)));
    put(folder, QStringLiteral("mono-fax4.tif"), tiffByLibrary(small(TiffKind::Mono, TiffCoding::Group4)));
    put(folder, QStringLiteral("rgb-jpeg.tif"), tiffByLibrary(small(TiffKind::Rgb, TiffCoding::Jpeg)));
    put(folder, QStringLiteral("rgba-lzw.tif"), tiffByLibrary(small(TiffKind::Rgba, TiffCoding::Lzw)));
    r = small(TiffKind::Rgb, TiffCoding::Deflate);
    // Tiles of 16 x 16 on a 20 x 12 picture give two tiles across and one down, and both reach
    // past the picture's edges.
    r.tile = QSize(16, 16);
    put(folder, QStringLiteral("rgb-tiles.tif"), tiffByLibrary(r));
    r.bigEndian = true;
    r.kind = TiffKind::Palette;
    r.coding = TiffCoding::None;
    put(folder, QStringLiteral("palette-tiles-msb.tif"), tiffByLibrary(r));
    r = small(TiffKind::Rgb, TiffCoding::Lzw);
    r.planes = true;
    put(folder, QStringLiteral("rgb-planes.tif"), tiffByLibrary(r));
    r = small(TiffKind::Rgb, TiffCoding::None);
    r.depth = 16;
    r.bigEndian = true;
    put(folder, QStringLiteral("rgb16-msb.tif"), tiffByLibrary(r));
    r = small(TiffKind::Palette, TiffCoding::Lzw);
    r.bigTiff = true;
    put(folder, QStringLiteral("palette-bigtiff.tif"), tiffByLibrary(r));
    r = small(TiffKind::Grey, TiffCoding::None);
    r.bigTiff = true;
    r.bigEndian = true;
    r.tile = QSize(16, 16);
    put(folder, QStringLiteral("grey-bigtiff-msb-tiles.tif"), tiffByLibrary(r));
    r = small(TiffKind::Rgb, TiffCoding::PackBits);
    // This is a two-page file of PackBits RGB strips.
    r.pages = 2;
    put(folder, QStringLiteral("pages.tif"), tiffByLibrary(r));

    // Written by libtiff itself: tiles reaching past the right edge in
    // every kind, planes and samples of 16 bits, the rarer codings.
    const auto tiled = [](TiffKind kind, int compression) {
        // A tile of 16 on 20 columns and 12 rows leaves the second tile 12 columns past the right
        // edge and both tiles 4 rows past the bottom.
        LibtiffRecipe l;
        l.size = QSize(20, 12);
        l.kind = kind;
        l.compression = compression;
        l.tile = QSize(16, 16);
        return l;
    };
    put(folder, QStringLiteral("libtiff-mono-tiles-fax4.tif"), tiffByLibtiff(tiled(TiffKind::Mono, COMPRESSION_CCITTFAX4)));
    put(folder, QStringLiteral("libtiff-grey-tiles-jpeg.tif"), tiffByLibtiff(tiled(TiffKind::Grey, COMPRESSION_JPEG)));
    put(folder, QStringLiteral("libtiff-palette-tiles-lzw.tif"), tiffByLibtiff(tiled(TiffKind::Palette, COMPRESSION_LZW)));
    put(folder, QStringLiteral("libtiff-rgb-tiles-zstd.tif"), tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_ZSTD)));
    put(folder, QStringLiteral("libtiff-rgb-tiles-lzma.tif"), tiffByLibtiff(tiled(TiffKind::Rgb, COMPRESSION_LZMA)));
    put(folder, QStringLiteral("libtiff-rgba-tiles-webp.tif"), tiffByLibtiff(tiled(TiffKind::Rgba, COMPRESSION_WEBP)));
    // l is changed in sequence: first 16-bit grey tiles, then 8-bit grey with alpha, still tiled.
    LibtiffRecipe l = tiled(TiffKind::Grey, COMPRESSION_NONE);
    l.depth = 16;
    put(folder, QStringLiteral("libtiff-grey16-tiles.tif"), tiffByLibtiff(l));
    l.depth = 8;
    l.greyAlpha = true;
    put(folder, QStringLiteral("libtiff-grey-alpha-tiles.tif"), tiffByLibtiff(l));
    l = tiled(TiffKind::Rgba, COMPRESSION_ADOBE_DEFLATE);
    // An empty tile size switches these seeds to strips. With 6 rows per strip, the 12 rows fill
    // exactly two strips per plane.
    l.tile = QSize();
    l.planes = true;
    l.depth = 16;
    l.rowsPerStrip = 6;
    put(folder, QStringLiteral("libtiff-rgba16-planes.tif"), tiffByLibtiff(l));
    l = tiled(TiffKind::Rgb, COMPRESSION_WEBP);
    l.tile = QSize();
    l.planes = true;
    l.rowsPerStrip = 6;
    put(folder, QStringLiteral("libtiff-rgb-planes-webp.tif"), tiffByLibtiff(l));

    // Kinds libtiff's RGBA reading cannot show, read sample by sample.
    const auto kind = [](int photometric, int bits, int format) {
        SampleRecipe k;
        k.size = QSize(20, 12);
        k.photometric = photometric;
        k.bits = bits;
        k.format = format;
        return k;
    };
    // Each k = kind(...) starts from a fresh 20 x 12 recipe. Only the fields set after it differ
    // from the defaults.
    SampleRecipe k = kind(PHOTOMETRIC_RGB, 32, SAMPLEFORMAT_IEEEFP);
    k.planes = true;
    k.alpha = true;
    k.compression = COMPRESSION_ZSTD;
    put(folder, QStringLiteral("samples-float-planes-zstd.tif"), tiffOfSamples(k));
    k = kind(PHOTOMETRIC_MINISBLACK, 12, SAMPLEFORMAT_UINT);
    k.tile = QSize(16, 16);
    k.orientation = 6;
    put(folder, QStringLiteral("samples-grey12-tiles-turned.tif"), tiffOfSamples(k));
    put(folder, QStringLiteral("samples-palette12.tif"), tiffOfSamples(kind(PHOTOMETRIC_PALETTE, 12, SAMPLEFORMAT_UINT)));
    k = kind(PHOTOMETRIC_SEPARATED, 16, SAMPLEFORMAT_UINT);
    k.planes = true;
    k.alpha = true;
    put(folder, QStringLiteral("samples-cmyk16-alpha-planes.tif"), tiffOfSamples(k));
    k = kind(PHOTOMETRIC_CIELAB, 8, SAMPLEFORMAT_UINT);
    k.alpha = true;
    put(folder, QStringLiteral("samples-lab-alpha.tif"), tiffOfSamples(k));
    put(folder, QStringLiteral("samples-rgb2.tif"), tiffOfSamples(kind(PHOTOMETRIC_RGB, 2, SAMPLEFORMAT_UINT)));
    // Alpha libtiff's RGBA reading drops, and every other L*a*b*, read
    // sample by sample too.
    k = kind(PHOTOMETRIC_MINISBLACK, 16, SAMPLEFORMAT_UINT);
    k.alpha = true;
    put(folder, QStringLiteral("samples-grey16-alpha.tif"), tiffOfSamples(k));
    k = kind(PHOTOMETRIC_SEPARATED, 8, SAMPLEFORMAT_UINT);
    k.alpha = true;
    k.extras = 2;
    k.tile = QSize(16, 16);
    put(folder, QStringLiteral("samples-cmyk-alpha-extra-tiles.tif"), tiffOfSamples(k));
    k = kind(PHOTOMETRIC_ICCLAB, 16, SAMPLEFORMAT_UINT);
    // This is the chromaticity of the D65 white named in the file name.
    k.whiteX = 0.3127;
    k.whiteY = 0.3290;
    put(folder, QStringLiteral("samples-icclab16-d65.tif"), tiffOfSamples(k));
    k = kind(PHOTOMETRIC_CIELAB, 32, SAMPLEFORMAT_IEEEFP);
    k.alpha = true;
    k.planes = true;
    put(folder, QStringLiteral("samples-lab-float-alpha-planes.tif"), tiffOfSamples(k));

    // Every other coding libtiff here decodes, each in one strip.
    const struct
    {
        const char* name;
        int bits;
        int samples;
        int photometric;
        int compression;
        int format;
    } codings[] = {
        {"coding-jbig.tif", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_JBIG, SAMPLEFORMAT_UINT},
        {"coding-fax3.tif", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, SAMPLEFORMAT_UINT},
        {"coding-pixarlog.tif", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PIXARLOG, SAMPLEFORMAT_UINT},
        {"coding-lerc.tif", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LERC, SAMPLEFORMAT_UINT},
        {"coding-deflate-old.tif", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_DEFLATE, SAMPLEFORMAT_UINT},
        {"coding-sgilog.tif", 32, 1, PHOTOMETRIC_LOGL, COMPRESSION_SGILOG, SAMPLEFORMAT_IEEEFP},
        {"coding-sgilog-luv.tif", 32, 3, PHOTOMETRIC_LOGLUV, COMPRESSION_SGILOG, SAMPLEFORMAT_IEEEFP},
        {"coding-sgilog24.tif", 32, 3, PHOTOMETRIC_LOGLUV, COMPRESSION_SGILOG24, SAMPLEFORMAT_IEEEFP},
        {"coding-zstd-float.tif", 32, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ZSTD, SAMPLEFORMAT_IEEEFP},
    };
    // The lambda captures c by reference. That is valid only because writtenByLibtiff calls it
    // before returning.
    for (const auto& c : codings) {
        put(folder, QString::fromLatin1(c.name), writtenByLibtiff([&c](TIFF* tif) {
                return oneStrip(tif, c.bits, c.samples, c.photometric, c.compression, c.format);
            }));
    }
    // The fill order is set before oneStrip and is never touched by it, so it stays in the file.
    put(folder, QStringLiteral("coding-jbig-lsb.tif"), writtenByLibtiff([](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
            return oneStrip(tif, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_JBIG);
        }));
    put(folder, QStringLiteral("coding-float-predictor-lzma.tif"), writtenByLibtiff([](TIFF* tif) {
            // The predictor is the coding's: it is set after it.
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZMA);
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT);
            // The call passes the same LZMA coding again, so the coding set above and the one in
            // oneStrip agree.
            return oneStrip(tif, 32, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZMA, SAMPLEFORMAT_IEEEFP);
        }));
    // Codings libtiff decodes and does not write, put together: NeXT's
    // literal rows of 2-bit samples, ThunderScan's raw 4-bit pixels, and
    // old-style JPEG whose strip is a whole JPEG stream.
    QByteArray next;
    // Twelve rows, each a zero byte followed by five bytes of one value that changes per row.
    // Twenty pixels of 2 bits fill exactly those five bytes.
    for (int y = 0; y < 12; ++y)
        next.append('\0').append(QByteArray(5, char(0x1b * (y + 1))));
    put(folder, QStringLiteral("coding-next.tif"),
        withTiffValue(greyTiffOfStrips(QSize(20, 12), 12, 32766, {next}), 258, 2));
    QByteArray thunder;
    // This builds 20 * 12 = 240 bytes, one per pixel. The top two bits are always set, and the low
    // four bits cycle through 0 to 15.
    for (int i = 0; i < 20 * 12; ++i)
        thunder.append(char(0xc0 | (i % 16)));
    put(folder, QStringLiteral("coding-thunderscan.tif"),
        withTiffValue(greyTiffOfStrips(QSize(20, 12), 12, 32809, {thunder}), 258, 4));
    // The JPEG matches the TIFF's 20 x 12 size and grey colour, and becomes its only strip.
    JpegRecipe grey;
    grey.width = 20;
    grey.height = 12;
    grey.colours = JpegColours::Grey;
    put(folder, QStringLiteral("coding-ojpeg.tif"), greyTiffOfStrips(QSize(20, 12), 12, 6, {jpeg(grey)}));
    // Many samples a pixel; a picture of two depth slices in planes.
    put(folder, QStringLiteral("samples-many.tif"), writtenByLibtiff([](TIFF* tif) {
            // One grey sample plus 9 extra samples gives the 10 samples per pixel.
            return oneStrip(tif, 8, 10, PHOTOMETRIC_MINISBLACK, COMPRESSION_ZSTD, SAMPLEFORMAT_UINT, 9);
        }));
    put(folder, QStringLiteral("deep-planes.tif"), writtenByLibtiff([](TIFF* tif) {
            // All fields are set before TIFFTileSize, which depends on them.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(20));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(12));
            TIFFSetField(tif, TIFFTAG_IMAGEDEPTH, uint32_t(2));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(16));
            TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(16));
            std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
            // This writes 2 slices × 3 planes × 2 tile columns = 12 tiles. Only y = 0 is needed,
            // since 12 rows fit in one 16-row tile. Each tile's bytes differ by plane, column and
            // slice.
            for (uint32_t z = 0; z < 2; ++z)
                for (uint16_t s = 0; s < 3; ++s)
                    for (uint32_t x = 0; x < 20; x += 16) {
                        for (size_t i = 0; i < tile.size(); ++i)
                            tile[i] = uint8_t(i * (s + 3) + x + z * 101);
                        // TIFFWriteTile returns -1 on failure. Returning false then gives empty
                        // bytes, which put treats as fatal.
                        if (TIFFWriteTile(tif, tile.data(), x, 0, z, s) < 0)
                            return false;
                    }
            return true;
        }));

    const QImage picture = pattern(17, 11);
    QImage palette(17, 11, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.append(paletteColour(i));
    palette.setColorTable(colours);
    // The index (x * 5 + y * 11) & 255 goes no higher than 16 * 5 + 10 * 11 = 190, so the mask
    // never changes a value here. Only 191 of the 256 colours appear.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x)
            palette.setPixel(x, y, uint((x * 5 + y * 11) & 255));
    put(folder, QStringLiteral("qt-rgb.tif"), tiffByQt(picture, false));
    put(folder, QStringLiteral("qt-rgb-lzw.tif"), tiffByQt(picture, true));
    put(folder, QStringLiteral("qt-palette.tif"), tiffByQt(palette, false));
    put(folder, QStringLiteral("qt-grey.tif"), tiffByQt(picture.convertToFormat(QImage::Format_Grayscale8), true));
    // Two strips of deflatedZeros(300) are used. 300 bytes matches one 30 x 10 band of 8-bit grey,
    // and two such bands cover the 20 rows.
    put(folder, QStringLiteral("strips-of-zeros.tif"),
        greyTiffOfStrips(QSize(30, 20), 10, 8, std::vector<QByteArray>(2, deflatedZeros(300))));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // Each kind writes into its own subfolder of this root, which put creates as needed.
    const QString root = QString::fromLocal8Bit(argv[1]);
    bmpSeeds(root + QStringLiteral("/bmp"));
    gifSeeds(root + QStringLiteral("/gif"));
    jpegSeeds(root + QStringLiteral("/jpeg"));
    pictSeeds(root + QStringLiteral("/pict"));
    pngSeeds(root + QStringLiteral("/png"));
    tiffSeeds(root + QStringLiteral("/tiff"));
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
