/*
 * Builds picture files for the tests byte by byte: BMP and GIF with their own run-length and LZW
 * coders, JPEG through libjpeg, PICT from QuickDraw opcodes, and some GIF and PICT files through
 * Magick++. The colours come from pattern() and paletteColour(), which depend only on position and
 * index, so a decoded file can be checked against them. Beside the builders are editors that take
 * a finished file and rewrite one field, or move, cut or repeat a part: JPEG frame sizes and
 * scans, the first GIF image's data, TIFF width and height, and PICT frames and clips.
 */
#include "PictureFixtures.h"

#include "picturefiles/PictReader.h"

#include <Magick++.h>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace PictureFixtures {

QRgb paletteColour(int i)
{
    // Each channel is i times an odd number plus a constant, kept to 8 bits, so over i = 0..255
    // every channel takes each value once. i = 0 gives (11, 40, 90) and i = 1 gives (78, 191,
    // 119).
    return qRgb((i * 67 + 11) & 255, (i * 151 + 40) & 255, (i * 29 + 90) & 255);
}

namespace {

void put16(QByteArray& out, quint32 v)
{
    // Little-endian, as BMP and GIF store numbers: 0x1234 goes out as 34 12. Only the low 16 bits
    // of v are written.
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

int maskShift(quint32 mask)
{
    // Finds the position of the mask's lowest set bit: 0xf800 gives 11. A mask of 0 gives 0, since
    // the loop never starts.
    int shift = 0;
    while (mask && !((mask >> shift) & 1u))
        ++shift;
    return shift;
}

quint32 packChannel(int value, quint32 mask)
{
    if (!mask)
        return 0;
    const int shift = maskShift(mask);
    const quint32 max = mask >> shift;
    // Scales an 8-bit value to the mask's width with rounding, then moves it into place. For mask
    // 0x7c00 the shift is 10 and max is 31; 128 becomes (128 * 31 + 127) / 255 = 16, and 255
    // becomes 31.
    return (quint32((quint64(value) * max + 127) / 255) << shift) & mask;
}

// The palette index of a pixel: a pattern of short runs, long runs and
// single pixels, so run-length coding meets all its cases.
int indexAt(int x, int y, int indices)
{
    // Rows 0, 3, 6 and so on hold runs of seven equal indices: x = 0..6 give 0 and x = 7..13 give
    // 1. Every case stays below `indices`.
    if (y % 3 == 0)
        return (x / 7) % indices;                 // long runs
    if (y % 3 == 1)
        return (x * 3 + y * 5 + (x * y) % 7) % indices;  // little repeats
    return (x < 5 ? 1 : (x + y) / 2) % indices;  // a mix
}

// One row of indices as 8- or 4-bit run-length codes.
void encodeRow(QByteArray& out, const std::vector<int>& row, bool eightBits, bool jumpInRow)
{
    const int w = int(row.size());
    int x = 0;
    // Writes a run of two pixels from one byte, then escape 0, 2 with a delta of 3 columns and 0
    // rows. In 8-bit coding both pixels take row[0]; in 4-bit coding the byte's halves hold row[0]
    // and row[1]. Columns 2 to 4 get no code, and coding goes on at column 5.
    if (jumpInRow && w > 8) {
        // A few pixels, then a jump of three columns to the right.
        out.append(char(2));
        out.append(char(eightBits ? row[0] : ((row[0] << 4) | row[1])));
        out.append(char(0));
        out.append(char(2));
        out.append(char(3));
        out.append(char(0));
        x = 5;
    }
    while (x < w) {
        int run = 1;
        while (x + run < w && run < 255 && row[x + run] == row[x])
            ++run;
        // An encoded run is used for three or more equal pixels, or for whatever is left when
        // fewer than three remain, since a literal run cannot be that short. Two different pixels
        // left give a run of 1 and then another run of 1.
        if (run >= 3 || w - x < 3) {
            const int n = std::min(run, w - x);
            out.append(char(n));
            // In 4-bit coding the index fills both halves of the byte, so the run repeats one
            // index.
            out.append(char(eightBits ? row[x] : ((row[x] << 4) | row[x])));
            x += n;
            continue;
        }
        // Literal pixels up to the next run of three.
        int n = 0;
        // The literal run stops before three equal pixels in a row, which then go out as an
        // encoded run on the next turn. It also stops at 255 pixels, the most one count byte
        // holds.
        while (x + n < w && n < 255) {
            if (x + n + 2 < w && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2])
                break;
            ++n;
        }
        // Counts 0, 1 and 2 after a 0 byte mean end of line, end of bitmap and delta, so a literal
        // run needs at least three pixels. At least three remain here, because fewer were sent as
        // a run above.
        if (n < 3)
            n = std::min(3, w - x);
        out.append(char(0));
        out.append(char(n));
        QByteArray bytes;
        if (eightBits) {
            for (int i = 0; i < n; ++i)
                bytes.append(char(row[x + i]));
        } else {
            // Packs two indices to a byte, high half first; an odd last pixel leaves the low half
            // at 0.
            for (int i = 0; i < n; i += 2)
                bytes.append(char((row[x + i] << 4) | (i + 1 < n ? row[x + i + 1] : 0)));
        }
        // Literal data is padded to an even number of bytes, since the run-length codes keep to
        // 16-bit words.
        if (bytes.size() & 1)
            bytes.append(char(0));
        out.append(bytes);
        x += n;
    }
}

} // namespace

// Red rises from 0 at the left edge to 255 at the right, and green from top to bottom. Blue steps
// through 0, 4, ..., 252 as x * 7 + y * 13 goes round 64, and becomes 255 - b on alternate 4 x 4
// squares. At x = 5, y = 0, blue is (35 % 64) * 4 = 140, kept since (1 + 0) % 2 is 1. The max(1,
// ...) keeps a one-pixel width or height from dividing by zero.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int r = (x * 255) / std::max(1, width - 1);
            const int g = (y * 255) / std::max(1, height - 1);
            const int b = ((x * 7 + y * 13) % 64) * 4;
            line[x] = qRgb(r, g, (x / 4 + y / 4) % 2 ? b : 255 - b);
        }
    }
    return image;
}

namespace {

// The palette of the BMP fixtures: `entries` colours, each of four bytes
// (blue, green, red, nothing) or, for the oldest header, of three.
QByteArray paletteTable(int entries, bool quads)
{
    // Entries run in the byte order BMP keeps, blue, green, red, with paletteColour(i) as entry i.
    QByteArray table;
    for (int i = 0; i < entries; ++i) {
        const QRgb c = paletteColour(i);
        table.append(char(qBlue(c)));
        table.append(char(qGreen(c)));
        table.append(char(qRed(c)));
        if (quads)
            table.append('\0');
    }
    return table;
}

// A BMP file of its header, palette and pixel data.
QByteArray bmpFile(const QByteArray& info, const QByteArray& table, const QByteArray& pixels)
{
    // Writes the 14-byte file header: the signature, the whole file's size, four reserved bytes of
    // 0 and the offset of the pixel data. A 40-byte header, 16 four-byte entries and 200 bytes of
    // pixels give an offset of 14 + 40 + 64 = 118 and a size of 318.
    QByteArray out("BM");
    const quint32 offset = quint32(14 + info.size() + table.size());
    put32(out, offset + quint32(pixels.size()));
    put32(out, 0);
    put32(out, offset);
    return out + info + table + pixels;
}

} // namespace

BmpRecipe bmpRecipe(int bits, BmpCoding coding, bool topDown, int infoSize)
{
    BmpRecipe recipe;
    recipe.bits = bits;
    recipe.coding = coding;
    recipe.topDown = topDown;
    recipe.infoSize = infoSize;
    return recipe;
}

BmpRecipe withMasks(BmpRecipe recipe, quint32 red, quint32 green, quint32 blue, quint32 alpha)
{
    // Masks are stored in the order red, green, blue, alpha, the order bmp() packs the channels in
    // and the larger headers write them.
    recipe.masks[0] = red;
    recipe.masks[1] = green;
    recipe.masks[2] = blue;
    recipe.masks[3] = alpha;
    return recipe;
}

QByteArray bmp(const BmpRecipe& recipe)
{
    const int w = recipe.width;
    const int h = recipe.height;
    const int bits = recipe.bits;
    const bool palette = bits <= 8;
    // paletteSize 0 means a full table of 1 << bits entries; only pictures of 8 bits or fewer have
    // a table.
    const int entries = palette ? (recipe.paletteSize ? recipe.paletteSize : (1 << bits)) : 0;
    // Counts the indices the pixels use. With a short palette, indicesPastPalette lets pixels
    // point past its end, capped at what the bits hold: 4 bits, paletteSize 10 and 3 past give
    // min(16, 13) = 13, so indices 10 to 12 have no entry.
    const int indices = palette ? std::min(1 << bits, entries + (recipe.paletteSize ? recipe.indicesPastPalette : 0)) : 0;
    const QImage colours = pattern(w, h);
    const bool runLength = recipe.coding == BmpCoding::RunLength;

    QByteArray pixels;
    if (runLength) {
        bool ended = false;
        for (int r = 0; r < h && !ended; ++r) {
            // Rows are stored bottom-up unless topDown: data row r is picture row h - 1 - r.
            const int y = recipe.topDown ? r : h - 1 - r;
            std::vector<int> row(static_cast<size_t>(w));
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = indexAt(x, y, indices);
            // endAt counts pixels in data order, and the row that crosses it keeps the pixels
            // before it: with w = 10 and endAt = 25, row r = 2 keeps 25 - 20 = 5. The pixels past
            // it either turn to index 0, so the data stays complete, or are dropped, and the data
            // stops after this row.
            if (recipe.endAt >= 0 && qint64(r + 1) * w > recipe.endAt) {
                const size_t reached = size_t(std::max<qint64>(0, recipe.endAt - qint64(r) * w));
                if (recipe.unreachedInFirstColour) {
                    std::fill(row.begin() + qsizetype(reached), row.end(), 0);
                } else {
                    row.resize(reached);
                    ended = true;
                }
            }
            // The jump goes only into the third row of data.
            encodeRow(pixels, row, bits == 8, recipe.jump && r == 2);
            // An end-of-line code closes each row, except a row cut short at endAt and the last
            // row when an end-of-bitmap code follows.
            if (!ended && (r + 1 < h || !recipe.endCode)) {
                pixels.append(char(0));
                pixels.append(char(0));
            }
        }
        if (recipe.endCode) {
            pixels.append(char(0));
            pixels.append(char(1));
        }
    } else {
        // Rows are padded to whole 32-bit words: 5 pixels at 24 bits take (120 + 31) / 32 * 4 = 16
        // bytes.
        const int stride = ((w * bits + 31) / 32) * 4;
        for (int r = 0; r < h; ++r) {
            const int y = recipe.topDown ? r : h - 1 - r;
            QByteArray row(stride, '\0');
            auto* p = reinterpret_cast<uchar*>(row.data());
            for (int x = 0; x < w; ++x) {
                const QRgb c = colours.pixel(x, y);
                // Alpha is a ramp across x, packed only where a mask asks for it.
                const int alpha = (x * 255) / std::max(1, w - 1);
                switch (bits) {
                // 1-bit pixels go most significant bit first and 4-bit ones high half first; both
                // draw on indexAt, as the run-length rows do.
                case 1: p[x >> 3] |= uchar((indexAt(x, y, indices) & 1) << (7 - (x & 7))); break;
                case 4: p[x >> 1] |= uchar(indexAt(x, y, indices) << ((x & 1) ? 0 : 4)); break;
                case 8: p[x] = uchar(indexAt(x, y, indices)); break;
                case 16: {
                    quint32 v;
                    // Without bit fields, 16 bits hold 5 bits each of red, green and blue, red
                    // highest, and the top bit stays 0.
                    if (recipe.coding == BmpCoding::BitFields)
                        v = packChannel(qRed(c), recipe.masks[0]) | packChannel(qGreen(c), recipe.masks[1])
                            | packChannel(qBlue(c), recipe.masks[2]) | packChannel(alpha, recipe.masks[3]);
                    else
                        v = (quint32(qRed(c) >> 3) << 10) | (quint32(qGreen(c) >> 3) << 5) | quint32(qBlue(c) >> 3);
                    p[2 * x] = uchar(v);
                    p[2 * x + 1] = uchar(v >> 8);
                    break;
                }
                case 24:
                    p[3 * x] = uchar(qBlue(c));
                    p[3 * x + 1] = uchar(qGreen(c));
                    p[3 * x + 2] = uchar(qRed(c));
                    break;
                default: {
                    quint32 v;
                    // Without bit fields, 32-bit pixels are blue, green, red and a fourth byte of
                    // 0x5a, lowest byte first.
                    if (recipe.coding == BmpCoding::BitFields)
                        v = packChannel(qRed(c), recipe.masks[0]) | packChannel(qGreen(c), recipe.masks[1])
                            | packChannel(qBlue(c), recipe.masks[2]) | packChannel(alpha, recipe.masks[3]);
                    else
                        v = quint32(qBlue(c)) | (quint32(qGreen(c)) << 8) | (quint32(qRed(c)) << 16) | (0x5au << 24);
                    for (int k = 0; k < 4; ++k)
                        p[4 * x + k] = uchar(v >> (8 * k));
                    break;
                }
                }
            }
            pixels.append(row);
        }
    }

    QByteArray info;
    // Sets compression: 1 and 2 are 8- and 4-bit run-length coding, 3 is bit fields and 0 is none.
    const int compression = runLength ? (bits == 8 ? 1 : 2) : (recipe.coding == BmpCoding::BitFields ? 3 : 0);
    // The 12-byte header holds 16-bit sizes, so a top-down height of -h keeps only its low 16
    // bits, the 16-bit two's complement of h.
    if (recipe.infoSize == 12) {
        put32(info, 12);
        put16(info, quint32(w));
        put16(info, quint32(recipe.topDown ? -h : h));
        put16(info, 1);
        put16(info, quint32(bits));
    } else {
        put32(info, quint32(recipe.infoSize));
        put32(info, quint32(w));
        put32(info, quint32(recipe.topDown ? -h : h));
        put16(info, 1);
        put16(info, quint32(bits));
        put32(info, quint32(compression));
        // The image size field is the pixel data's length, and the resolution is 2835 pixels a
        // metre each way.
        put32(info, quint32(pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        // The colours-used field is claimedColours when that is 0 or more, else the palette size
        // as given.
        put32(info, quint32(recipe.claimedColours < 0 ? recipe.paletteSize : recipe.claimedColours));
        put32(info, 0);
        // Headers of 108 bytes or more carry all four masks and the colour space, then zeros up to
        // infoSize. A 40-byte header with bit fields is followed by the red, green and blue masks
        // only.
        if (recipe.infoSize >= 108) {
            for (quint32 m : recipe.masks)
                put32(info, m);
            put32(info, 0x73524742u);  // the sRGB colour space
            while (info.size() < recipe.infoSize)
                info.append('\0');
        } else if (compression == 3) {
            for (int i = 0; i < 3; ++i)
                put32(info, recipe.masks[i]);
        }
    }
    // The 12-byte header takes palette entries of three bytes; the others take four.
    const QByteArray file = bmpFile(info, paletteTable(entries, recipe.infoSize != 12), pixels);
    // cut drops that many bytes from the end, which gives a truncated file.
    return file.left(file.size() - recipe.cut);
}

QByteArray runLengthBmp(int bits, QSize frame, const QByteArray& codes)
{
    // Puts a 40-byte header over the caller's codes and a full palette. The height is written as
    // it stands, so a positive height makes a bottom-up file; compression is 1 for 8 bits, else 2.
    QByteArray info;
    put32(info, 40);
    put32(info, quint32(frame.width()));
    put32(info, quint32(frame.height()));
    put16(info, 1);
    put16(info, quint32(bits));
    put32(info, bits == 8 ? 1 : 2);
    put32(info, quint32(codes.size()));
    put32(info, 2835);
    put32(info, 2835);
    put32(info, 0);
    put32(info, 0);
    return bmpFile(info, paletteTable(1 << bits, true), codes);
}

QByteArray jumpingRunLengthCodes(int bits, QSize frame)
{
    // Makes codes that fill almost nothing. A run of up to three pixels of index 1 goes into the
    // first row, then an end of line, then deltas straight down (0 columns, up to 255 rows each)
    // to the last row. There a run of up to two pixels of index 2 goes, then the end of bitmap. A
    // height of 300 takes deltas of 255 and 43, from row 1 to row 299; a height of 1 gives the
    // first run and the end of bitmap only.
    const int h = frame.height();
    const auto pair = [bits](int index) { return char(bits == 8 ? index : (index << 4) | index); };
    QByteArray codes;
    codes.append(char(std::min(3, frame.width())));
    codes.append(pair(1));
    if (h > 1) {
        codes.append(QByteArray("\x00\x00", 2));
        for (int y = 1; y < h - 1;) {
            const int step = std::min(255, h - 1 - y);
            codes.append(QByteArray("\x00\x02\x00", 3));
            codes.append(char(step));
            y += step;
        }
        codes.append(char(std::min(2, frame.width())));
        codes.append(pair(2));
    }
    codes.append(QByteArray("\x00\x01", 2));
    return codes;
}

// Compresses pattern() through libjpeg into a buffer libjpeg allocates, with colours, sampling,
// scan script, coding and restarts taken from the recipe.
QByteArray jpeg(const JpegRecipe& recipe)
{
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(recipe.width);
    c.image_height = JDIMENSION(recipe.height);
    switch (recipe.colours) {
    case JpegColours::Grey:
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
        break;
    case JpegColours::Cmyk:
        c.input_components = 4;
        c.in_color_space = JCS_CMYK;
        break;
    default:
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        break;
    }
    // The defaults follow in_color_space, so the colour space has to be set first; the sampling
    // changes below must come after, or the defaults would undo them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, recipe.quality, TRUE);
    // For RGB input the defaults store YCbCr with the luma sampled 2 x 2 against the chroma; these
    // settings change the luma to 1 x 1, so all components match, or to 4 x 4.
    if (recipe.colours == JpegColours::YCbCr444) {
        c.comp_info[0].h_samp_factor = 1;
        c.comp_info[0].v_samp_factor = 1;
    } else if (recipe.colours == JpegColours::YCbCrLuma4x4) {
        c.comp_info[0].h_samp_factor = 4;
        c.comp_info[0].v_samp_factor = 4;
    }
    if (recipe.progressive)
        jpeg_simple_progression(&c);
    std::vector<jpeg_scan_info> script;
    // A script of our own, cut to `scans` entries, replaces the one libjpeg would write; 0 keeps
    // libjpeg's.
    if (recipe.scans > 0) {
        const int components = c.num_components;
        jpeg_scan_info scan{};
        if (recipe.progressive) {
            int blocks = 0;
            for (int i = 0; i < components; ++i)
                blocks += c.comp_info[i].h_samp_factor * c.comp_info[i].v_samp_factor;
            // Uses one DC scan of all components when an MCU holds no more blocks than libjpeg
            // allows, else one DC scan for each component. Luma at 4 x 4 with two chroma
            // components makes 16 + 1 + 1 = 18 blocks, over C_MAX_BLOCKS_IN_MCU, so that case
            // takes three scans.
            if (blocks <= C_MAX_BLOCKS_IN_MCU) {
                scan.comps_in_scan = components;
                for (int i = 0; i < components; ++i)
                    scan.component_index[i] = i;
                script.push_back(scan);
            } else {
                scan.comps_in_scan = 1;
                for (int i = 0; i < components; ++i) {
                    scan.component_index[0] = i;
                    script.push_back(scan);
                }
            }
            // The coarsest first step libjpeg takes for 8-bit samples.
            constexpr int coarsest = 10;
            scan.comps_in_scan = 1;
            // Then, for each AC coefficient and each component, adds a first scan at Al = 10 and
            // refinements down to Al = 0, each with Ah one above its Al. For three components that
            // makes 63 * 3 * 11 = 2079 scans, before the cut below.
            for (int k = 1; k <= 63; ++k) {
                for (int i = 0; i < components; ++i) {
                    for (int al = coarsest; al >= 0; --al) {
                        scan.component_index[0] = i;
                        scan.Ss = k;
                        scan.Se = k;
                        scan.Ah = al == coarsest ? 0 : al + 1;
                        scan.Al = al;
                        script.push_back(scan);
                    }
                }
            }
        } else {
            // A sequential script has one scan for each component, over all 64 coefficients.
            scan.comps_in_scan = 1;
            scan.Se = 63;
            for (int i = 0; i < components; ++i) {
                scan.component_index[0] = i;
                script.push_back(scan);
            }
            // Tables made for each scan are written before it.
            c.optimize_coding = recipe.arithmetic ? FALSE : TRUE;
        }
        // The script is cut to at most `scans` entries. libjpeg reads it through scan_info, so
        // `script` must live until compression ends, as it does here.
        script.resize(std::min(script.size(), size_t(recipe.scans)));
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    }
    c.arith_code = recipe.arithmetic ? TRUE : FALSE;
    // restartRows asks for a restart marker every that many MCU rows; 0 writes none.
    c.restart_in_rows = recipe.restartRows;
    jpeg_start_compress(&c, TRUE);
    const QImage image = pattern(recipe.width, recipe.height);
    // The row buffer is sized for four samples a pixel, the most any colour choice here takes.
    std::vector<JSAMPLE> row(size_t(recipe.width) * 4);
    while (c.next_scanline < c.image_height) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(int(c.next_scanline)));
        for (int x = 0; x < recipe.width; ++x) {
            const QRgb p = in[x];
            JSAMPLE* out = row.data() + size_t(x) * size_t(c.input_components);
            if (recipe.colours == JpegColours::Grey) {
                out[0] = JSAMPLE(qGray(p));
            } else if (recipe.colours == JpegColours::Cmyk) {
                out[0] = JSAMPLE(qRed(p));
                out[1] = JSAMPLE(qGreen(p));
                out[2] = JSAMPLE(qBlue(p));
                // The black channel falls across x from 255 to 128 and starts again, beside the
                // red, green and blue of the pattern.
                out[3] = JSAMPLE(255 - (x * 3) % 128);
            } else {
                out[0] = JSAMPLE(qRed(p));
                out[1] = JSAMPLE(qGreen(p));
                out[2] = JSAMPLE(qBlue(p));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // The buffer is complete only after jpeg_finish_compress; it is copied out, and then released
    // with free(), which is how jpeg_mem_dest memory is freed.
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

QByteArray withJpegFrame(QByteArray data, int width, int height)
{
    // Walks the markers from after the start of image. At the first start-of-frame marker (C0 to
    // CF, but not C4, C8 or CC), the height and width sit 5 and 7 bytes in, after the length and
    // the sample precision, and are overwritten big-endian. Data with no frame comes back
    // unchanged.
    for (qsizetype i = 2; i + 9 < data.size(); ++i) {
        const uchar a = uchar(data[i]), m = uchar(data[i + 1]);
        if (a != 0xff)
            continue;
        const bool frame = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
        if (frame) {
            data[i + 5] = char(height >> 8);
            data[i + 6] = char(height & 0xff);
            data[i + 7] = char(width >> 8);
            data[i + 8] = char(width & 0xff);
            return data;
        }
        // Other markers from C0 on, except the restarts and the start of image, carry a length
        // that counts its own two bytes, so i += 1 + length and then ++i land on the next marker.
        // Bytes that are not a marker are passed one by one.
        if (m >= 0xc0 && m != 0xff && !(m >= 0xd0 && m <= 0xd8)) {
            const int length = (uchar(data[i + 2]) << 8) | uchar(data[i + 3]);
            i += 1 + length;
        }
    }
    return data;
}

QByteArray withHalfScanMissing(const QByteArray& data)
{
    const qsizetype sos = data.indexOf("\xff\xda");
    const int length = (uchar(data[sos + 2]) << 8) | uchar(data[sos + 3]);
    const qsizetype start = sos + 2 + length;
    const qsizetype end = data.lastIndexOf("\xff\xd9");
    // Keeps the first scan's header and the first half of the bytes from there to the last
    // end-of-image marker, then ends the file. With the header ending at 600 and that marker at
    // 1000, 800 bytes are kept.
    return data.left(start + (end - start) / 2) + QByteArray("\xff\xd9", 2);
}

QByteArray withScanCut(const QByteArray& data, qsizetype kept, const QByteArray& ending)
{
    const qsizetype sos = data.indexOf("\xff\xda");
    const int length = (uchar(data[sos + 2]) << 8) | uchar(data[sos + 3]);
    // Keeps `kept` bytes of the first scan's data past its header, then adds the caller's `ending`
    // as it stands.
    return data.left(sos + 2 + length + kept) + ending;
}

QByteArray withLastScanRepeated(const QByteArray& data, int copies)
{
    const qsizetype sos = data.lastIndexOf("\xff\xda");
    const qsizetype end = data.lastIndexOf("\xff\xd9");
    // copies counts the last scan in total: 1 leaves the file as it was, and 3 puts two more
    // copies of that scan, header and data, before the end-of-image marker.
    return data.left(end) + data.mid(sos, end - sos).repeated(copies - 1) + data.mid(end);
}

JpegScanPick scansOf(int componentId)
{
    // The pick takes the scans that hold that one component and no other.
    return [componentId](const JpegScanHeader& scan) { return scan.componentIds == QList<int>{componentId}; };
}

QByteArray withScans(const QByteArray& data, const JpegScanPick& pick, ScanPlace place)
{
    // Splits the file into what comes before the first scan (head), the segments and scans not
    // picked (kept) and the picked scans, each scan keeping the Huffman or arithmetic tables just
    // before it. The picked scans then go back as `place` says: dropped, after all the other
    // scans, or after the end-of-image marker with a second one behind them.
    QByteArray head = data.left(2);
    QByteArray kept;
    QByteArray picked;
    // Huffman tables and arithmetic conditioning, which go with the scan
    // after them.
    QByteArray tables;
    bool scanned = false;
    qsizetype at = 2;
    // Stops at the end-of-image marker, or wherever the bytes at `at` are not a marker.
    while (at + 4 <= data.size() && uchar(data[at]) == 0xff && uchar(data[at + 1]) != 0xd9) {
        const int marker = uchar(data[at + 1]);
        // A segment's length counts its own two bytes but not the marker.
        qsizetype end = at + 2 + ((uchar(data[at + 2]) << 8) | uchar(data[at + 3]));
        // Tables wait in `tables` and travel with the next segment or scan; other segments go to
        // head until a scan has been seen, and to kept after that.
        if (marker == 0xc4 || marker == 0xcc) {
            tables += data.mid(at, end - at);
        } else if (marker != 0xda) {
            (scanned ? kept : head) += tables + data.mid(at, end - at);
            tables.clear();
        } else {
            JpegScanHeader header;
            // The scan header holds the component count, two bytes per component with its id
            // first, then Ss, Se, and Ah and Al as the two halves of one byte.
            const int count = uchar(data[at + 4]);
            for (int i = 0; i < count; ++i)
                header.componentIds.append(uchar(data[at + 5 + 2 * i]));
            const qsizetype rest = at + 5 + 2 * count;
            header.ss = uchar(data[rest]);
            header.se = uchar(data[rest + 1]);
            header.ah = uchar(data[rest + 2]) >> 4;
            header.al = uchar(data[rest + 2]) & 15;
            // The data runs to the first marker that is neither a stuffed
            // zero nor a restart.
            while (end + 1 < data.size()
                   && !(uchar(data[end]) == 0xff && uchar(data[end + 1]) != 0
                        && (uchar(data[end + 1]) < 0xd0 || uchar(data[end + 1]) > 0xd7)))
                ++end;
            (pick(header) ? picked : kept) += tables + data.mid(at, end - at);
            tables.clear();
            scanned = true;
        }
        at = end;
    }
    // Tables after the last scan stay ahead of the end-of-image marker and whatever follows it.
    const QByteArray ending = tables + data.mid(at);
    switch (place) {
    case ScanPlace::Gone:
        return head + kept + ending;
    case ScanPlace::Last:
        return head + kept + picked + ending;
    case ScanPlace::PastTheEnd:
        break;
    }
    return head + kept + ending + picked + QByteArray("\xff\xd9", 2);
}

QByteArray withCommentsAtEnd(const QByteArray& data, int bytes)
{
    QByteArray comments;
    while (bytes > 0) {
        // Each comment segment holds at most 65533 bytes, so its length field, which counts two
        // more, stays within 16 bits: 70000 bytes make segments of 65533 and 4467. They go before
        // the last end-of-image marker, and a byte count of 0 or less adds none.
        const int length = std::min(bytes, 65533);
        comments.append(QByteArray("\xff\xfe", 2));
        comments.append(char((length + 2) >> 8));
        comments.append(char((length + 2) & 0xff));
        comments.append(QByteArray(length, 'c'));
        bytes -= length;
    }
    const qsizetype end = data.lastIndexOf("\xff\xd9");
    return data.left(end) + comments + data.mid(end);
}

QByteArray gifOnScreen(QSize screen)
{
    // Builds a two-colour GIF whose logical screen is `screen`, holding one 2 x 2 image of index 1
    // at the top left corner.
    QByteArray out("GIF89a");
    put16(out, quint32(screen.width()));
    put16(out, quint32(screen.height()));
    out.append(char(0xf0));  // a global table of two colours
    out.append('\0');
    out.append('\0');
    out.append(QByteArray("\x00\x00\x00\xff\xff\xff", 6));
    // The image descriptor sets position 0, 0 and size 2 x 2, with no local table and no
    // interlacing.
    out.append(char(0x2c));
    put16(out, 0);
    put16(out, 0);
    put16(out, 2);
    put16(out, 2);
    out.append('\0');
    // Minimum code size 2: codes of 3 bits. A clear code before each pixel
    // keeps the table from growing, so every code stays 3 bits wide.
    out.append(char(2));
    // At minimum code size 2, clear is 4 and end is 5. Four pixels of index 1, each after a clear,
    // then the end make nine 3-bit codes, 27 bits in all, packed lowest bit first into 4 bytes and
    // one sub-block.
    const int codes[] = {4, 1, 4, 1, 4, 1, 4, 1, 5};
    quint32 acc = 0;
    int bitsHeld = 0;
    QByteArray data;
    for (int code : codes) {
        acc |= quint32(code) << bitsHeld;
        bitsHeld += 3;
        while (bitsHeld >= 8) {
            data.append(char(acc & 0xff));
            acc >>= 8;
            bitsHeld -= 8;
        }
    }
    if (bitsHeld > 0)
        data.append(char(acc & 0xff));
    out.append(char(data.size()));
    out.append(data);
    out.append('\0');
    out.append(';');
    return out;
}

namespace {

int gifIndexAt(int frame, int x, int y, int colours)
{
    // Picks one of four kinds of row by (y + frame) % 4, so each frame shifts them by one row:
    // long runs of nine, short repeats over at most six indices, noise from a hash of x, y and
    // frame, and a mix. Every case stays below `colours`.
    switch ((y + frame) % 4) {
    case 0: return ((x + 3 * frame) / 9) % colours;                       // long runs
    case 1: return (x * 5 + y * 3 + frame) % std::min(colours, 6);        // short repeats
    case 2: return int((quint32(x) * 2654435761u ^ quint32(y * 40503 + frame * 977)) >> 13) % colours;  // noise
    default: return (x < 4 ? 1 : (x / 2 + y + frame)) % colours;          // a mix
    }
}

// The rows of an image in the order its data holds them.
std::vector<int> gifRowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Lists the four passes of an interlaced image: every eighth row from 0, every eighth row from
    // 4, every fourth row from 2, then the odd rows. Height 5 gives 0, 4, 2, 1, 3.
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            rows.push_back(y);
    return rows;
}

void appendSubBlocks(QByteArray& out, const QByteArray& data)
{
    // Writes sub-blocks of at most 255 bytes, each after its length, then a zero-length
    // terminator: 600 bytes give blocks of 255, 255 and 90. Empty data gives the terminator alone.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        out.append(char(n));
        out.append(data.mid(at, n));
    }
    out.append('\0');
}

// Where the first image's data starts (its minimum code size byte) and
// where its sub-blocks end (after the terminator); false when there is none.
bool findFirstGifImage(const QByteArray& gif, qsizetype* codeSizeAt, qsizetype* end)
{
    const auto* p = reinterpret_cast<const uchar*>(gif.constData());
    const qsizetype n = gif.size();
    if (n < 13)
        return false;
    // The header and logical screen descriptor take 13 bytes; bit 7 of byte 10 marks a global
    // table of 3 * 2^(n + 1) bytes, n being its low three bits. Extensions are skipped by
    // introducer, label and sub-blocks, and an image descriptor is 10 bytes with its flags last.
    // The trailer or any other byte ends the search with false, as do sub-blocks that run past the
    // end.
    qsizetype pos = 13;
    if (p[10] & 0x80)
        pos += 3 * (qsizetype(2) << (p[10] & 7));
    auto skip = [&] {
        while (pos < n && p[pos] != 0)
            pos += 1 + p[pos];
        ++pos;
    };
    while (pos < n) {
        if (p[pos] == 0x21) {
            pos += 2;
            skip();
        } else if (p[pos] == 0x2c) {
            const uchar flags = p[pos + 9];
            pos += 10;
            if (flags & 0x80)
                pos += 3 * (qsizetype(2) << (flags & 7));
            *codeSizeAt = pos;
            ++pos;
            skip();
            *end = pos;
            return pos <= n;
        } else {
            return false;
        }
    }
    return false;
}

} // namespace

QByteArray lzw(const std::vector<int>& indices, int minimumCodeSize, bool clearFirst, bool endCode, GifTableFull tableFull)
{
    // Codes are packed lowest bit first and start one bit wider than the minimum code size. Clear
    // is 1 << minimumCodeSize, end is one above it, and new codes start past end.
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    int codeSize = minimumCodeSize + 1;
    int next = end + 1;
    QByteArray out;
    quint32 acc = 0;
    int held = 0;
    auto put = [&](int code) {
        acc |= quint32(code) << held;
        held += codeSize;
        while (held >= 8) {
            out.append(char(acc & 0xff));
            acc >>= 8;
            held -= 8;
        }
    };
    // The decoder makes the entry of each code on the code after it, and
    // widens its codes once that entry would not fit: one step behind.
    auto grow = [&] {
        // With minimum code size 2, codes start 3 bits wide and next starts at 6; making code 8
        // brings next to 9, over 8, so codes widen to 4 bits. 12 bits is the widest.
        if (next > (1 << codeSize) && codeSize < 12)
            ++codeSize;
    };
    // Maps a string's code plus one more index to the code of the longer string, -1 where there is
    // none. It spans 4096 codes by 256 indices, so indices must stay below 256.
    std::vector<int> table(size_t(4096) * 256, -1);
    auto reset = [&] {
        std::fill(table.begin(), table.end(), -1);
        codeSize = minimumCodeSize + 1;
        next = end + 1;
    };
    if (clearFirst)
        put(clear);
    if (!indices.empty()) {
        int prefix = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            const int k = indices[i];
            const size_t key = size_t(prefix) * 256 + size_t(k);
            // The prefix grows while the table holds it followed by the next index. The first miss
            // writes the prefix's code, makes an entry for the longer string, and starts again
            // from this index.
            if (table[key] >= 0) {
                prefix = table[key];
                continue;
            }
            put(prefix);
            // A full table takes no more entries. With GifTableFull::Clear, a clear code goes out
            // at the width then in use and the table starts over; otherwise coding goes on with
            // the entries it has.
            if (next < 4096) {
                table[key] = next++;
                grow();
            } else if (tableFull == GifTableFull::Clear && end + 1 < 4096) {
                // (A table with no room for an entry at all is never cleared.)
                put(clear);
                reset();
            }
            prefix = k;
        }
        put(prefix);
        // Counts the entry a decoder makes on this last code, as the loop does for the others, so
        // the end code goes out at the width that follows from it.
        if (next < 4096) {
            ++next;
            grow();
        }
    }
    if (endCode)
        put(end);
    // Any leftover bits fill one last byte, with its high bits zero.
    if (held > 0)
        out.append(char(acc & 0xff));
    return out;
}

QByteArray gif(const GifRecipe& recipe)
{
    // bits is the smallest count, at least 1, whose 1 << bits reaches `colours`: 5 colours give 3
    // bits and a palette of 8. The minimum code size defaults to bits, but never below 2.
    int bits = 1;
    while ((1 << bits) < recipe.colours)
        ++bits;
    const int minimumCodeSize = recipe.minimumCodeSize >= 0 ? recipe.minimumCodeSize : std::max(2, bits);
    QByteArray out("GIF89a");
    put16(out, quint32(recipe.screen.width()));
    put16(out, quint32(recipe.screen.height()));
    // The screen flags mark a global table, set all colour resolution bits and give a table of 1
    // << bits entries.
    out.append(char(0x80 | 0x70 | (bits - 1)));
    out.append('\0');
    out.append('\0');
    QByteArray palette;
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = paletteColour(i);
        palette.append(char(qRed(c)));
        palette.append(char(qGreen(c)));
        palette.append(char(qBlue(c)));
    }
    out.append(palette);
    if (recipe.loop) {
        // This is the looping application extension with a loop count of 0.
        out.append(QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    }
    if (recipe.comment) {
        const QByteArray text("made for the tests");
        out.append(QByteArray("\x21\xfe", 2));
        out.append(char(text.size()));
        out.append(text);
        out.append('\0');
    }
    for (size_t f = 0; f < recipe.frames.size(); ++f) {
        const GifFrame& frame = recipe.frames[f];
        // A graphic control extension goes before a frame that has transparency or a disposal, and
        // before every frame of an animation. It holds the disposal in bits 2 to 4, the
        // transparency flag in bit 0, a delay of 10, and the transparent index or 0.
        if (frame.transparent >= 0 || frame.disposal != 0 || recipe.frames.size() > 1) {
            out.append(QByteArray("\x21\xf9\x04", 3));
            out.append(char((frame.disposal << 2) | (frame.transparent >= 0 ? 1 : 0)));
            put16(out, 10);
            out.append(char(std::max(0, frame.transparent)));
            out.append('\0');
        }
        out.append(char(0x2c));
        put16(out, quint32(frame.rect.x()));
        put16(out, quint32(frame.rect.y()));
        put16(out, quint32(frame.rect.width()));
        put16(out, quint32(frame.rect.height()));
        // The local palette is the global one in reverse, so index i shows global colour 2^bits -
        // 1 - i.
        out.append(char((frame.interlaced ? 0x40 : 0) | (frame.localPalette ? 0x80 | (bits - 1) : 0)));
        if (frame.localPalette) {
            for (int i = (1 << bits) - 1; i >= 0; --i)
                out.append(palette.mid(3 * i, 3));
        }
        std::vector<int> indices;
        const qint64 all = qint64(frame.rect.width()) * frame.rect.height();
        // codedPixels changes the first frame only: fewer pixels than the frame holds leave it
        // short, and more go round the frame again.
        const qint64 wanted = (f == 0 && recipe.codedPixels >= 0) ? recipe.codedPixels : all;
        // Pixels past the frame go round it again.
        const int w = std::max(1, frame.rect.width());
        // A width and height of at least 1 keep the division and the row lookup valid, so a frame
        // of no pixels with codedPixels set repeats position 0.
        const std::vector<int> rows = gifRowOrder(std::max(1, frame.rect.height()), frame.interlaced);
        for (qint64 i = 0; i < wanted; ++i) {
            const qint64 n = i % std::max<qint64>(all, 1);
            // n is a position in data order, and for an interlaced frame `rows` turns its data row
            // into the picture row. At width 3 and height 5, interlaced, n = 4 is data row 1,
            // which is picture row 4, column 1, so an interlaced frame shows the same picture as a
            // plain one.
            indices.push_back(gifIndexAt(int(f), int(n % w), rows[size_t(n / w)], recipe.colours));
        }
        out.append(char(minimumCodeSize));
        appendSubBlocks(out, lzw(indices, minimumCodeSize, recipe.clearFirst, recipe.endCode, recipe.tableFull));
    }
    out.append(';');
    return out;
}

QByteArray firstGifImageData(const QByteArray& gif)
{
    qsizetype at = 0, end = 0;
    if (!findFirstGifImage(gif, &at, &end))
        return QByteArray();
    QByteArray data;
    // Joins the payloads of the first image's sub-blocks, without the minimum code size byte or
    // the lengths; the result is empty when no image is found.
    for (qsizetype pos = at + 1; pos < end && gif[pos] != 0; pos += 1 + uchar(gif[pos]))
        data.append(gif.mid(pos + 1, uchar(gif[pos])));
    return data;
}

QByteArray withFirstGifImageData(const QByteArray& gif, const QByteArray& data)
{
    qsizetype at = 0, end = 0;
    if (!findFirstGifImage(gif, &at, &end))
        return gif;
    QByteArray blocks;
    appendSubBlocks(blocks, data);
    // Keeps the minimum code size byte, replaces the sub-blocks with `data` split into new blocks,
    // and keeps everything after the old terminator. A GIF with no image comes back unchanged.
    return gif.left(at + 1) + blocks + gif.mid(end);
}

void startGraphicsLibrary()
{
    static std::once_flag once;
    // The library is set up once per process, and the resource limits are set again on each call.
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, qint64(1) << 32);
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, qint64(1) << 36);
    MagickLib::SetMagickResourceLimit(MagickLib::MapResource, qint64(1) << 32);
    MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, qint64(1) << 32);
}

QByteArray gifByLibrary(const std::vector<QImage>& frames, bool interlaced)
{
    startGraphicsLibrary();
    try {
        std::list<Magick::Image> images;
        for (const QImage& frame : frames) {
            // ARGB32 is held as 32-bit words, so on a little-endian machine its bytes run blue,
            // green, red, alpha, the order the "BGRA" map reads.
            const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
            QByteArray packed;
            for (int y = 0; y < argb.height(); ++y)
                packed.append(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * 4);
            Magick::Image image(unsigned(argb.width()), unsigned(argb.height()), "BGRA", Magick::CharPixel,
                                packed.constData());
            // Transparency is kept only for frames that have an alpha channel, and each frame gets
            // a delay of 10.
            image.matte(frame.hasAlphaChannel());
            image.animationDelay(10);
            if (interlaced)
                image.interlaceType(Magick::LineInterlace);
            image.magick("GIF");
            images.push_back(image);
        }
        Magick::Blob blob;
        // With adjoin true, all frames go into one file. A failure prints the library's message
        // and returns an empty array.
        Magick::writeImages(images.begin(), images.end(), &blob, true);
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not write a GIF: %s\n", e.what());
        return QByteArray();
    }
}

qsizetype firstGifImageEnd(const QByteArray& gif)
{
    qsizetype at = 0, end = 0;
    // Returns the offset just past the first image's block terminator, or -1 when there is no
    // image.
    return findFirstGifImage(gif, &at, &end) ? end : -1;
}

QByteArray gifOfData(QSize frame, int minimumCodeSize, const QByteArray& data)
{
    QByteArray out("GIF89a");
    put16(out, quint32(frame.width()));
    put16(out, quint32(frame.height()));
    // The flags set a global table, full colour resolution and 256 entries. The one image covers
    // the frame with no local table, and its code size and LZW data come from the caller
    // unchecked.
    out.append(char(0xf7));  // a global table of 256 colours
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < 256; ++i) {
        const QRgb c = paletteColour(i);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(char(0x2c));
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(frame.width()));
    put16(out, quint32(frame.height()));
    out.append('\0');
    out.append(char(minimumCodeSize));
    appendSubBlocks(out, data);
    out.append(';');
    return out;
}

QByteArray withTiffSize(QByteArray tiff, QSize size)
{
    const auto le = [&tiff](qsizetype at, int bytes) {
        quint32 v = 0;
        for (int k = 0; k < bytes; ++k)
            v |= quint32(uchar(tiff[at + k])) << (8 * k);
        return v;
    };
    // Only little-endian files are changed; others come back as they are. The first directory's
    // offset sits at byte 4 and leads to a count of 12-byte entries.
    if (!tiff.startsWith(QByteArray("II*\0", 4)))
        return tiff;
    const qsizetype directory = qsizetype(le(4, 4));
    const int entries = int(le(directory, 2));
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + 12 * i;
        const quint32 tag = le(entry, 2);
        if (tag != 256 && tag != 257)
            continue;
        // For tags 256 and 257, the width and height, the value sits 8 bytes into the entry: 2
        // bytes wide for a SHORT (type 3) and 4 otherwise, lowest byte first.
        const quint32 value = quint32(tag == 256 ? size.width() : size.height());
        const int bytes = le(entry + 2, 2) == 3 ? 2 : 4;  // SHORT or LONG
        for (int k = 0; k < bytes; ++k)
            tiff[entry + 8 + k] = char((value >> (8 * k)) & 0xff);
    }
    return tiff;
}

QByteArray pictWithFrame(QSize size, QSize frame)
{
    // Writes pattern() as a PICT through PictReader into a temporary directory that is removed on
    // return, then reads it back. A failed write prints the error and returns an empty array.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.pict"));
    QString error;
    if (!PictReader::write(pattern(size.width(), size.height()), path, &error)) {
        std::fprintf(stderr, "could not write a PICT: %s\n", qPrintable(error));
        return QByteArray();
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Bytes 518 to 521, the frame's bottom and right, become its height and width, big-endian; top
    // and left stay as written.
    QByteArray data = file.readAll();
    // The frame follows the 512-byte preamble and the picture's length.
    data[518] = char(frame.height() >> 8);
    data[519] = char(frame.height() & 0xff);
    data[520] = char(frame.width() >> 8);
    data[521] = char(frame.width() & 0xff);
    return data;
}

QByteArray pictWithOpcodesBeforeClip(QSize size, QSize frame, const QByteArray& opcodes, bool clip)
{
    QByteArray data = pictWithFrame(size, frame);
    // The clip opcode, its region's length of 10 and its rectangle.
    const qsizetype at = data.indexOf(QByteArray("\x00\x01\x00\x0a", 4), 522);
    if (at < 0)
        return QByteArray();
    // The opcodes go right before the version 2 clip opcode. Without the clip, its 12 bytes
    // (opcode, region length and rectangle) are dropped. The result is empty when no clip is found
    // past the frame.
    return data.left(at) + opcodes + (clip ? data.mid(at) : data.mid(at + 12));
}

namespace {

void putBig16(QByteArray& out, int v)
{
    // Big-endian, as PICT stores numbers: 0x1234 goes out as 12 34.
    out.append(char((v >> 8) & 0xff));
    out.append(char(v & 0xff));
}

// PackBits, as QuickDraw packs a row: runs of two to 128 equal bytes, and
// the bytes between in literal runs of up to 128.
QByteArray packBits(const QByteArray& row)
{
    QByteArray out;
    qsizetype i = 0;
    const qsizetype n = row.size();
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            // A run of n equal bytes is written as the count 1 - n, a signed byte, then the byte:
            // AAAB gives FE 41 00 42.
            out.append(char(1 - run));
            out.append(row[i]);
            i += run;
            continue;
        }
        const qsizetype start = i;
        int length = 0;
        // A literal run ends before a byte equal to the one after it, so that pair can start a
        // run, or at 128 bytes; its count byte is the length less one.
        while (i < n && length < 128 && !(i + 1 < n && row[i + 1] == row[i])) {
            ++i;
            ++length;
        }
        out.append(char(length - 1));
        out.append(row.mid(start, length));
    }
    return out;
}

} // namespace

QByteArray pictByLibrary(QSize size, PictPixels pixels)
{
    startGraphicsLibrary();
    try {
        // Packs pattern() as BGRA bytes with an alpha pattern of its own. A failure prints the
        // library's message and returns an empty array.
        const QImage image = pattern(size.width(), size.height());
        QByteArray packed;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                packed.append(char(qBlue(c)));
                packed.append(char(qGreen(c)));
                packed.append(char(qRed(c)));
                packed.append(char((x * 37 + y * 11) & 0xff));
            }
        }
        Magick::Image out(unsigned(size.width()), unsigned(size.height()), "BGRA", Magick::CharPixel,
                          packed.constData());
        out.matte(pixels == PictPixels::DirectWithAlpha);
        if (pixels == PictPixels::Indexed) {
            // Indexed pictures are cut to at most 200 colours and stored with a palette.
            out.quantizeColors(200);
            out.quantize();
            out.type(Magick::PaletteType);
        }
        out.magick("PICT");
        Magick::Blob blob;
        out.write(&blob);
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not write a PICT: %s\n", e.what());
        return QByteArray();
    }
}

QImage pictAsLibraryReads(const QByteArray& pict)
{
    startGraphicsLibrary();
    try {
        // Its PICT decoder by name, as the reader asks for it, and any
        // warning taken for a refusal.
        MagickLib::ExceptionInfo exception;
        MagickLib::GetExceptionInfo(&exception);
        MagickLib::ImageInfo* info = MagickLib::CloneImageInfo(nullptr);
        qstrncpy(info->filename, "PICT:", sizeof(info->filename));
        MagickLib::Image* decoded = MagickLib::BlobToImage(info, pict.constData(), size_t(pict.size()), &exception);
        MagickLib::DestroyImageInfo(info);
        // A decoded image that came with an exception is freed here before an empty QImage is
        // returned.
        const bool refused = exception.severity != MagickLib::UndefinedException || !decoded;
        MagickLib::DestroyExceptionInfo(&exception);
        if (refused) {
            if (decoded)
                MagickLib::DestroyImageList(decoded);
            return QImage();
        }
        Magick::Image image(decoded);
        QImage result(int(image.columns()), int(image.rows()), QImage::Format_RGB32);
        for (int y = 0; y < result.height(); ++y) {
            // Each row is exported as BGRA bytes into the RGB32 line, then its alpha is forced to
            // 255, so every pixel is opaque whatever the library returned.
            image.write(0, y, unsigned(result.width()), 1, "BGRA", Magick::CharPixel, result.scanLine(y));
            QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < result.width(); ++x)
                line[x] |= 0xff000000u;
        }
        return result;
    } catch (const std::exception&) {
        return QImage();
    }
}

qsizetype pictAfterClip(const QByteArray& pict)
{
    // The clip opcode (a byte in version 1, a word in version 2), its
    // region's length of 10 and its rectangle.
    qsizetype version = 522;
    // Zero bytes after the frame are skipped up to the version opcode: 11 01 is version 1, and
    // version 2's 00 11 02 FF shows as 11 02 once its zero is passed.
    while (version < pict.size() && pict[version] == 0)
        ++version;
    const bool version1 = pict.mid(version, 2) == QByteArray("\x11\x01", 2);
    const QByteArray clip = version1 ? QByteArray("\x01\x00\x0a", 3) : QByteArray("\x00\x01\x00\x0a", 4);
    const qsizetype at = pict.indexOf(clip, 522);
    // Returns the offset of the opcode after the clip, past the clip's opcode, its length of 10
    // and 8 bytes of rectangle. A version 2 clip at 550 gives 550 + 4 + 8 = 562; -1 means no clip
    // was found.
    return at < 0 ? -1 : at + clip.size() + 8;
}

QByteArray pictWithOpcodesBeforePixels(const QByteArray& pict, const QByteArray& opcodes)
{
    const qsizetype at = pictAfterClip(pict);
    if (at < 0)
        return QByteArray();
    // The result is empty when there is no clip.
    return pict.left(at) + opcodes + pict.mid(at);
}

QByteArray pictClaiming(QByteArray pict, QSize size)
{
    const qsizetype after = pictAfterClip(pict);
    if (after < 0)
        return QByteArray();
    // The frame follows the 512-byte preamble and the picture's length;
    // the clip's rectangle ends where the next opcode starts.
    for (const qsizetype at : {qsizetype(514), after - 8}) {
        // Writes the size as the bottom and right of two rectangles, 4 bytes into each: the
        // frame's at 514, and the clip's, which starts 8 bytes before `after`. Top and left stay.
        pict[at + 4] = char(size.height() >> 8);
        pict[at + 5] = char(size.height() & 0xff);
        pict[at + 6] = char(size.width() >> 8);
        pict[at + 7] = char(size.width() & 0xff);
    }
    return pict;
}

QByteArray pictVersion1(QSize size, const QByteArray& opcodes)
{
    // Builds a version 1 file of pattern() at one bit per pixel, setting dark pixels (grey below
    // 128), most significant bit first. Rows are whole 16-bit words: width 20 gives 4 bytes.
    const int w = size.width(), h = size.height();
    const auto rect = [w, h](QByteArray& out) {
        for (const int v : {0, 0, h, w})
            putBig16(out, v);
    };
    QByteArray out(512, '\0');
    putBig16(out, 0); // the picture's length, below
    rect(out);
    out.append("\x11\x01", 2);
    out.append("\xa0\x00\x82", 3);
    out.append("\x01\x00\x0a", 3);
    rect(out);
    out.append(opcodes);
    const int rowBytes = (w + 15) / 16 * 2;
    // Rows under 8 bytes go out unpacked, with opcode 0x90; wider rows are packed with packBits,
    // each after its packed length in one byte, under 0x98.
    out.append(char(rowBytes < 8 ? 0x90 : 0x98));
    putBig16(out, rowBytes);
    rect(out); // the bitmap's bounds
    rect(out); // the source
    rect(out); // and where it goes
    putBig16(out, 0); // copied as it is
    const QImage image = pattern(w, h);
    for (int y = 0; y < h; ++y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
        }
        if (rowBytes < 8) {
            out.append(row);
        } else {
            const QByteArray packed = packBits(row);
            out.append(char(packed.size()));
            out.append(packed);
        }
    }
    out.append(char(0xff));
    // The length after the preamble, cut to 16 bits, goes into the two bytes left for it at 512.
    const int length = int(out.size() - 512) & 0xffff;
    out[512] = char(length >> 8);
    out[513] = char(length & 0xff);
    return out;
}

QByteArray pictWithQuickTimeJpeg(QSize frame, const JpegRecipe& recipe)
{
    // Takes a 2 x 2 library picture up to the opcode after its clip, puts one 0x8200 opcode there
    // holding the JPEG of `recipe`, then the end opcode. pictClaiming then writes `frame` as the
    // frame and the clip's size.
    const QByteArray picture = pictByLibrary(QSize(2, 2), PictPixels::Direct);
    const QByteArray data = jpeg(recipe);
    QByteArray header;
    putBig16(header, 0); // version
    for (const quint32 v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) { // the matrix
        putBig16(header, int(v >> 16));
        putBig16(header, int(v & 0xffff));
    }
    header.append(QByteArray(4 + 8, '\0')); // no matte
    putBig16(header, 0x40); // mode
    for (const int v : {0, 0, recipe.height, recipe.width}) // the source
        putBig16(header, v);
    header.append(QByteArray(4 + 4, '\0')); // accuracy, no mask
    QByteArray description;
    // This big-endian put32 is local and hides the file's little-endian one here.
    const auto put32 = [&description](quint32 v) {
        putBig16(description, int(v >> 16));
        putBig16(description, int(v & 0xffff));
    };
    // The fields below come to 86 bytes: 48 up to the data size, then 2 for the count of 1, the
    // 32-byte name, and two more fields of 2 bytes.
    put32(86);
    description.append("jpeg");
    put32(0);
    putBig16(description, 0);
    putBig16(description, 0);
    putBig16(description, 1);
    putBig16(description, 1);
    description.append("appl");
    put32(0);
    put32(0x200);
    putBig16(description, recipe.width);
    putBig16(description, recipe.height);
    put32(0x00480000);
    put32(0x00480000);
    put32(quint32(data.size()));
    putBig16(description, 1);
    QByteArray name(32, '\0');
    name[0] = 12;
    name.replace(1, 12, "Photo - JPEG");
    description.append(name);
    putBig16(description, 24);
    putBig16(description, 0xffff);
    QByteArray opcode;
    putBig16(opcode, 0x8200);
    // The opcode's length counts the header, the description and the JPEG, but not the opcode word
    // or the length itself; the whole opcode is then padded to an even length.
    const quint32 length = quint32(header.size() + description.size() + data.size());
    putBig16(opcode, int(length >> 16));
    putBig16(opcode, int(length & 0xffff));
    opcode += header + description + data;
    if (opcode.size() & 1)
        opcode.append('\0');
    return pictClaiming(picture.left(pictAfterClip(picture)) + opcode + QByteArray("\x00\xff", 2), frame);
}

QByteArray pictWithoutClip(const QByteArray& pict)
{
    const qsizetype after = pictAfterClip(pict);
    if (after < 0)
        return QByteArray();
    // Its opcode (a byte in version 1, a word in version 2), the region's
    // length and its rectangle.
    qsizetype version = 522;
    while (version < pict.size() && pict[version] == 0)
        ++version;
    // The clip ends at `after`, so the cut starts 11 bytes before it in version 1 and 12 in
    // version 2. The result is empty when there is no clip.
    const qsizetype length = pict.mid(version, 2) == QByteArray("\x11\x01", 2) ? 11 : 12;
    return pict.left(after - length) + pict.mid(after);
}

QByteArray pictOfOpcodes(QSize frame, const QByteArray& opcodes, bool clip)
{
    const auto rect = [frame](QByteArray& out) {
        for (const int v : {0, 0, frame.height(), frame.width()})
            putBig16(out, v);
    };
    // Builds a version 2 file from scratch around the caller's opcodes: the preamble, an unused
    // length, the frame, the version opcode, the extended header with its resolution and the frame
    // again, an optional clip to the frame, the opcodes, and the end opcode.
    QByteArray out(512, '\0');
    putBig16(out, 0); // the picture's length, unused in version 2
    rect(out);
    out.append("\x00\x11\x02\xff", 4);
    putBig16(out, 0x0c00); // the version 2 header: its version, resolution and frame
    putBig16(out, 0xfffe);
    putBig16(out, 0);
    for (const int v : {0x48, 0, 0x48, 0})
        putBig16(out, v);
    rect(out);
    putBig16(out, 0);
    putBig16(out, 0);
    if (clip) {
        putBig16(out, 0x0001);
        putBig16(out, 10);
        rect(out);
    }
    out.append(opcodes);
    // Version 2 opcodes are words, so an odd length of caller's opcodes gets one pad byte before
    // the end opcode.
    if (out.size() & 1)
        out.append('\0');
    putBig16(out, 0x00ff);
    return out;
}

QByteArray pictIndexedMap(QRect bounds, int index, int rowBytes)
{
    // A rowBytes of 0 means the width rounded up to even: 5 pixels give 6.
    if (rowBytes == 0)
        rowBytes = (bounds.width() + 1) / 2 * 2;
    QByteArray out;
    putBig16(out, 0x0098);
    // The high bit of the row bytes marks a pixel map rather than a bitmap.
    putBig16(out, 0x8000 | rowBytes);
    // QRect's bottom and right are inclusive, so one is added to each: QRect(0, 0, 10, 4) is
    // written as 0, 0, 4, 10.
    const auto rect = [&out, bounds] {
        for (const int v : {bounds.top(), bounds.left(), bounds.bottom() + 1, bounds.right() + 1})
            putBig16(out, v);
    };
    rect();
    // Version, packing, resolution, then 8 bits a pixel in one component.
    for (const int v : {0, 0, 0, 0, 0x48, 0, 0x48, 0, 0, 8, 1, 8, 0, 0, 0, 0, 0, 0})
        putBig16(out, v);
    // The colour table: its seed, flags and size less one, then its entries.
    for (const int v : {0, 0, 0, 1, 0, 0x9999, 0x1111, 0x2222, 1, 0xcccc, 0xdddd, 0xffff})
        putBig16(out, v);
    rect(); // the source
    rect(); // and where it goes
    putBig16(out, 0); // copied as it is
    // Every pixel is `index`. Rows under 8 bytes go unpacked; wider ones are packed, with a 2-byte
    // count above 250 row bytes and a 1-byte count otherwise. A row of 10 equal bytes packs to 2.
    const QByteArray row(rowBytes, char(index));
    for (int y = 0; y < bounds.height(); ++y) {
        if (rowBytes < 8) {
            out.append(row);
            continue;
        }
        const QByteArray packed = packBits(row);
        if (rowBytes > 250)
            putBig16(out, int(packed.size()));
        else
            out.append(char(packed.size()));
        out.append(packed);
    }
    // The map is padded to an even length so the next opcode starts on a word.
    if (out.size() & 1)
        out.append('\0');
    return out;
}

QByteArray pictDirectMap(QRect bounds, QRgb colour)
{
    const int columns = bounds.width();
    QByteArray out;
    putBig16(out, 0x009a);
    // Row bytes are four per pixel, kept to 14 bits, with the pixel map bit set.
    for (const int v : {0, 0xff, 0x8000 | (4 * columns & 0x3fff)}) // base address, row bytes
        putBig16(out, v);
    const auto rect = [&out, bounds] {
        for (const int v : {bounds.top(), bounds.left(), bounds.bottom() + 1, bounds.right() + 1})
            putBig16(out, v);
    };
    rect();
    // Version, packed by component, resolution, then direct pixels of 32
    // bits in three components of 8.
    for (const int v : {0, 4, 0, 0, 0x48, 0, 0x48, 0, 16, 32, 3, 8, 0, 0, 0, 0, 0, 0})
        putBig16(out, v);
    rect(); // the source
    rect(); // and where it goes
    putBig16(out, 0); // copied as it is
    const QByteArray row = QByteArray(columns, char(qRed(colour))) + QByteArray(columns, char(qGreen(colour)))
                           + QByteArray(columns, char(qBlue(colour)));
    // Each row holds the whole red plane, then green, then blue: 3 * columns bytes. Two columns or
    // fewer make rows under 8 bytes, which go unpacked; over 200 bytes, from 67 columns on, the
    // packed count takes 2 bytes.
    for (int y = 0; y < bounds.height(); ++y) {
        if (row.size() < 8) {
            out.append(row);
            continue;
        }
        const QByteArray packed = packBits(row);
        if (row.size() > 200)
            putBig16(out, int(packed.size()));
        else
            out.append(char(packed.size()));
        out.append(packed);
    }
    if (out.size() & 1)
        out.append('\0');
    return out;
}

QByteArray pictColourPatternHiding(int tableSize, const QByteArray& hidden)
{
    QByteArray out;
    // Its kind and old pattern; its pixel map's row bytes and bounds, two
    // pixels wide and one tall; the map's fields at 8 bits a pixel.
    for (const int v : {0x0013, 1, 0, 0, 0, 0, 0x8002, 0, 0, 1, 2,
                        0, 0, 0, 0, 0x48, 0, 0x48, 0, 0, 8, 1, 8, 0, 0, 0, 0, 0, 0})
        putBig16(out, v);
    // The colour table: its seed, flags and size.
    for (const int v : {0, 0, 0, tableSize})
        putBig16(out, v);
    // half is tableSize + 1 entries at 4 bytes each, and the table is padded to twice that, their
    // size at 8 bytes each, so the six bytes and `hidden` sit inside the full table from offset
    // half on. tableSize 3 gives half = 16, a 32-byte table, and room for 10 bytes of `hidden`.
    const qsizetype half = 4 * (qsizetype(tableSize) + 1);
    QByteArray table(half, '\0');
    // Counted in words: a count of one, its byte, a count of nought, a pad
    // byte. Counted in bytes: nought; one, its byte, nought; then the end.
    table += QByteArray("\x00\x01\x00\x00\x00\xff", 6) + hidden;
    Q_ASSERT(table.size() <= 2 * half);
    table += QByteArray(2 * half - table.size(), '\0');
    return out + table + QByteArray(2, '\0');
}

} // namespace PictureFixtures
