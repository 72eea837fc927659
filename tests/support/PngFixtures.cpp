/*
 * Builds PNG files for the tests from a generated pattern. patternPng fills a PngPicture with
 * samples hashed from each pixel's place, plus palette alpha or a colour key when asked.
 * filteredRows packs and filters its rows, pass by pass when interlaced, and png wraps the result:
 * header, palette, tRNS, the caller's chunks, the zlib data split over IDAT chunks, then IEND,
 * each through chunk() with its CRC. chunks and firstChunk walk an existing file so a test can
 * find a chunk and change it, after which withFixedCrc or withFixedCrcs make the CRCs match again;
 * withFrame and pngOfData give headers that need not agree with the data. Nothing is random, so
 * the same arguments give the same bytes.
 */
#include "PngFixtures.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>

namespace PngFixtures {

namespace {

// The format's fixed eight-byte opening: header() puts it before IHDR, and chunks() starts its
// walk just past it.
const QByteArray signature("\x89PNG\r\n\x1a\n", 8);

// Most significant byte first, the order of every length, size and CRC in the format.
void put32(QByteArray& out, quint32 v)
{
    out.append(char(v >> 24));
    out.append(char(v >> 16));
    out.append(char(v >> 8));
    out.append(char(v));
}

// Reads four bytes at `at`, most significant first; the caller must make sure all four lie inside
// `bytes`.
quint32 get32(const QByteArray& bytes, qsizetype at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
        | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

// A well-stirred number from a pixel's place and channel.
quint32 stir(int x, int y, int channel)
{
    // Place and channel are mixed, then shifted and multiplied, so neighbouring pixels get
    // unrelated values; the same arguments always give the same number.
    quint32 h = quint32(x) * 73856093u ^ quint32(y) * 19349663u ^ quint32(channel + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// The seven passes of an interlaced picture: first column and row, and
// the steps between them.
struct Pass
{
    // Pass 3, {0, 4, 4, 8}, takes columns 0, 4, 8, ... of rows 4, 12, 20, ...
    int x0, y0, dx, dy;
};
constexpr Pass passes[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// One row of the given pixels, packed at the picture's depth.
QByteArray packedRow(const PngPicture& p, int y, int x0, int dx)
{
    const int channels = channelsOf(p.colourType);
    QByteArray row;
    int bits = 0;
    int used = 0;
    // x steps by dx from x0, so a pass's row holds only its own columns; x0 = 0 with dx = 1 gives
    // the whole row.
    for (int x = x0; x < p.size.width(); x += dx) {
        for (int c = 0; c < channels; ++c) {
            const quint16 v = p.sample(x, y, c);
            if (p.depth == 16) {
                row.append(char(v >> 8));
                row.append(char(v));
            } else if (p.depth == 8) {
                row.append(char(v));
            } else {
                // Below 8 bits the samples fill a byte from its top down; a byte is written when
                // exactly 8 bits are in, which 1, 2 and 4 always reach.
                bits = (bits << p.depth) | v;
                used += p.depth;
                if (used == 8) {
                    row.append(char(bits));
                    bits = 0;
                    used = 0;
                }
            }
        }
    }
    // A row that ends mid-byte is padded with zero bits at the bottom: at depth 2 with three
    // samples, used is 6 and the bits move up by 2.
    if (used > 0)
        row.append(char(bits << (8 - used)));
    return row;
}

// Predicts from left (a), above (b) and upper left (c); on a tie a wins over b and b over c, the
// order a decoder unfilters with.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The rows of one pass (or of the whole picture), each filtered against
// the one before it in the same pass.
void appendFiltered(QByteArray& out, const std::vector<QByteArray>& rows, int bytesPerPixel)
{
    QByteArray previous;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QByteArray& row = rows[i];
        // The first row of each call is filtered against a row of zeros, the row a decoder assumes
        // above the picture or a pass.
        if (previous.isEmpty())
            previous = QByteArray(row.size(), '\0');
        // Types 0 to 4 take turns, so any five rows use every filter: row 7 gets type 2, the row
        // above.
        const int type = int(i % 5);
        out.append(char(type));
        for (qsizetype k = 0; k < row.size(); ++k) {
            const int x = quint8(row[k]);
            // Bytes before the first whole pixel have no left neighbour and use 0; below 8 bits
            // bytesPerPixel is 1, so the neighbour is the byte before.
            const int a = k >= bytesPerPixel ? quint8(row[k - bytesPerPixel]) : 0;
            const int b = quint8(previous[k]);
            const int c = k >= bytesPerPixel ? quint8(previous[k - bytesPerPixel]) : 0;
            int predicted = 0;
            switch (type) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            // The average rounds down: a = 5 and b = 10 predict 7.
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paeth(a, b, c); break;
            default: break;
            }
            // The difference is kept modulo 256: x = 3 with 10 predicted writes 249.
            out.append(char((x - predicted) & 0xff));
        }
        previous = row;
    }
}

// Width, height, depth and colour type, then compression and filter method both 0 and the
// interlace flag: thirteen bytes.
QByteArray header(QSize size, int colourType, int depth, bool interlaced)
{
    QByteArray ihdr;
    put32(ihdr, quint32(size.width()));
    put32(ihdr, quint32(size.height()));
    ihdr.append(char(depth));
    ihdr.append(char(colourType));
    ihdr.append(char(0));
    ihdr.append(char(0));
    ihdr.append(char(interlaced ? 1 : 0));
    return signature + chunk("IHDR", ihdr);
}

} // namespace

int channelsOf(int colourType)
{
    // Grey, Palette and any unknown type count as one sample.
    switch (colourType) {
    case Rgb: return 3;
    case GreyAlpha: return 2;
    case Rgba: return 4;
    default: return 1;
    }
}

PngPicture patternPng(QSize size, int colourType, int depth, bool transparency)
{
    PngPicture p;
    p.size = size;
    p.colourType = colourType;
    p.depth = depth;
    const int channels = channelsOf(colourType);
    // The largest sample at the depth, 255 at 8 bits; alpha uses it for fully opaque.
    const quint32 top = (1u << depth) - 1;
    // At most 256 palette entries; depth 2 gives 4.
    const int entries = std::min(256, 1 << depth);
    p.samples.resize(size_t(size.width()) * size.height() * channels);
    if (colourType == Palette) {
        // Entry 0 is fully clear and the others take an alpha from their index, but only the first
        // alphaEntries keep it; the rest are made opaque below.
        for (int i = 0; i < entries; ++i)
            p.palette.push_back(qRgba((i * 67 + 11) & 255, (i * 151 + 40) & 255, (i * 29 + 90) & 255,
                                      i == 0 ? 0 : (i * 97) & 255));
        if (transparency) {
            p.paletteAlpha = true;
            // Half the entries carry alpha, at least one: depth 1 gives 1, depth 8 gives 128.
            p.alphaEntries = std::max(1, entries / 2);
        }
        // Without transparency alphaEntries stays 0 and every entry is made opaque.
        for (int i = p.alphaEntries; i < entries; ++i)
            p.palette[size_t(i)] |= 0xff000000u;
    }
    if (transparency && (colourType == Grey || colourType == Rgb)) {
        p.keyed = true;
        // Keys whose low bytes round to the same 8-bit levels as their
        // neighbours one away.
        const quint16 wide[3] = {0x12fe, 0x8081, 0xe07f};
        // Each 16-bit key keeps its top `depth` bits: at 8 bits 0x12fe becomes 0x12. All three are
        // set, though a grey picture writes only the first.
        for (int c = 0; c < 3; ++c)
            p.key[size_t(c)] = quint16(wide[c] >> (16 - depth));
    }
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            quint16* px = &p.samples[(size_t(y) * size.width() + x) * channels];
            for (int c = 0; c < channels; ++c) {
                const quint32 h = stir(x, y, c);
                // Indices follow the position with a little of the hash, wrapped so each stays
                // below the palette's size.
                if (colourType == Palette)
                    px[c] = quint16((x * 3 + y * 5 + (x * y) % 7 + int(h % 3)) % entries);
                else
                    px[c] = quint16((h & 0xffff) >> (16 - depth));
            }
            const bool alpha = colourType == GreyAlpha || colourType == Rgba;
            if (alpha) {
                quint16& a = px[channels - 1];
                // A quarter of alpha samples are fully clear and a quarter fully opaque; the rest
                // keep their hashed value.
                if ((x + y) % 4 == 0)
                    a = 0;
                else if ((x + y) % 4 == 1)
                    a = quint16(top);
            }
            // The pixels where (x + 2y) % 5 is 0, a fifth of them, are overwritten with the key.
            if (p.keyed && (x + 2 * y) % 5 == 0) {
                for (int c = 0; c < channels; ++c)
                    px[c] = p.key[size_t(c)];
            } else if (p.keyed && depth == 16 && (x + 2 * y) % 5 == 1) {
                for (int c = 0; c < channels; ++c)
                    px[c] = p.key[size_t(c)];
                // The one sample whose index is x % channels loses or gains its lowest bit.
                px[x % channels] ^= 1;
            }
        }
    }
    return p;
}

QByteArray filteredRows(const PngPicture& p, bool interlaced)
{
    // Filters step back by whole pixels counted in bytes: RGBA at 16 bits gives 8, while grey at 4
    // bits gives 0, raised to 1.
    const int bytesPerPixel = std::max(1, channelsOf(p.colourType) * p.depth / 8);
    QByteArray out;
    if (!interlaced) {
        std::vector<QByteArray> rows;
        for (int y = 0; y < p.size.height(); ++y)
            rows.push_back(packedRow(p, y, 0, 1));
        appendFiltered(out, rows, bytesPerPixel);
        return out;
    }
    for (const Pass& pass : passes) {
        // A pass with no pixels, such as pass 2 (x0 = 4) in a picture 4 or fewer wide, gets no
        // rows and no filter bytes at all.
        if (pass.x0 >= p.size.width() || pass.y0 >= p.size.height())
            continue;
        std::vector<QByteArray> rows;
        for (int y = pass.y0; y < p.size.height(); y += pass.dy)
            rows.push_back(packedRow(p, y, pass.x0, pass.dx));
        // Each pass starts again from a zero row and filter type 0.
        appendFiltered(out, rows, bytesPerPixel);
    }
    return out;
}

QByteArray png(const PngPicture& p, const PngLayout& layout)
{
    QByteArray out = header(p.size, p.colourType, p.depth, layout.interlaced);
    // PLTE comes before any tRNS, and both before the data.
    if (p.colourType == Palette) {
        QByteArray plte;
        for (QRgb c : p.palette) {
            plte.append(char(qRed(c)));
            plte.append(char(qGreen(c)));
            plte.append(char(qBlue(c)));
        }
        out += chunk("PLTE", plte);
        if (p.paletteAlpha) {
            QByteArray trns;
            for (int i = 0; i < p.alphaEntries; ++i)
                trns.append(char(qAlpha(p.palette[size_t(i)])));
            out += chunk("tRNS", trns);
        }
    }
    if (p.keyed) {
        QByteArray trns;
        // A grey key is one two-byte value and a colour key three, each written at 16 bits
        // whatever the depth.
        for (int c = 0; c < (p.colourType == Rgb ? 3 : 1); ++c) {
            trns.append(char(p.key[size_t(c)] >> 8));
            trns.append(char(p.key[size_t(c)]));
        }
        out += chunk("tRNS", trns);
    }
    // The caller's chunks go in as given; nothing here checks their CRCs.
    out += layout.beforeData;
    const QByteArray data = zlibStream(filteredRows(p, layout.interlaced), layout.level);
    // With idatSize 300 and 1000 bytes of data, the chunks hold 300, 300, 300 and 100 bytes; with
    // 0 the whole stream goes in one chunk, and the max keeps the step above zero.
    const qsizetype step = layout.idatSize > 0 ? layout.idatSize : std::max<qsizetype>(data.size(), 1);
    for (qsizetype at = 0; at < data.size(); at += step)
        out += chunk("IDAT", data.mid(at, step));
    out += layout.afterData;
    out += chunk("IEND", QByteArray());
    return out;
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    // The length counts only the data; the CRC covers the type and the data, not the length.
    put32(out, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    put32(out, crc(body));
    return out;
}

QByteArray zlibStream(const QByteArray& bytes, int level)
{
    // The toolkit's compression puts the uncompressed length in front.
    return qCompress(bytes, level).mid(4);
}

quint32 crc(const QByteArray& bytes)
{
    // Built once, on first use, from the reflected CRC-32 polynomial.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starts at all ones and is inverted at the end, as the format's CRC is defined.
    quint32 c = 0xffffffffu;
    for (char ch : bytes)
        c = table[(c ^ quint8(ch)) & 0xffu] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

std::vector<ChunkPlace> chunks(const QByteArray& png)
{
    std::vector<ChunkPlace> places;
    // Starts past the signature; each round needs eight bytes, for the length and the type.
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        ChunkPlace place;
        place.start = at;
        place.length = get32(png, at);
        place.type = png.mid(at + 4, 4);
        places.push_back(place);
        // Stops after listing IEND or a chunk whose length exceeds the whole file; a last chunk
        // cut short is still listed, with its end() past the file's size.
        if (place.type == "IEND" || place.length > quint32(png.size()))
            break;
        at = place.end();
    }
    return places;
}

ChunkPlace firstChunk(const QByteArray& png, const char* type)
{
    for (const ChunkPlace& place : chunks(png)) {
        if (place.type == type)
            return place;
    }
    // With no match, a default place: empty type, start 0.
    return ChunkPlace();
}

QByteArray withFixedCrc(QByteArray png, const ChunkPlace& place)
{
    // The CRC of the type and data is written most significant byte first, just after the data;
    // the whole chunk, CRC included, must lie inside the file.
    const quint32 sum = crc(png.mid(place.start + 4, 4 + qsizetype(place.length)));
    const qsizetype at = place.dataStart() + qsizetype(place.length);
    for (int k = 0; k < 4; ++k)
        png[at + k] = char(sum >> (24 - 8 * k));
    return png;
}

QByteArray withFixedCrcs(QByteArray png)
{
    for (const ChunkPlace& place : chunks(png)) {
        // A chunk cut short by the end of the file is skipped, since its CRC field is not all
        // there.
        if (place.end() <= png.size())
            png = withFixedCrc(png, place);
    }
    return png;
}

QByteArray withFrame(QByteArray png, QSize size)
{
    QByteArray frame;
    put32(frame, quint32(size.width()));
    put32(frame, quint32(size.height()));
    // Bytes 16 to 23 are IHDR's width and height, after the signature (8), the length (4) and the
    // type (4); only IHDR's CRC is then redone.
    png.replace(16, 8, frame);
    return withFixedCrc(png, firstChunk(png, "IHDR"));
}

QByteArray pngOfData(QSize size, int colourType, int depth, bool interlaced, const QByteArray& data)
{
    // The data goes in exactly as given, not compressed here, so the test controls the whole
    // stream; no PLTE is written, even for palette types.
    return header(size, colourType, depth, interlaced) + chunk("IDAT", data) + chunk("IEND", QByteArray());
}

} // namespace PngFixtures
