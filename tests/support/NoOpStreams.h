#pragma once

#include <QByteArray>
#include <QtGlobal>

// Streams that make one grey pixel (0x42; 0x80 for JPEG) after about `padding` bytes of
// codes that make nothing, which each decoder goes through one by one: a
// stream many strips share costs its whole length again for each. The
// TIFF check's tests refuse files of them and its benchmark times them.
namespace NoOpStreams {

// PackBits: runs of 0x80, which repeat nothing, then a literal byte.
inline QByteArray packBitsAfterNoOps(int padding)
{
    return QByteArray(padding, '\x80') + QByteArray("\x00\x42", 2);
}

// LZW: 9-bit clear codes, the highest bit first, then the pixel's code and
// the end code.
inline QByteArray lzwAfterClearCodes(int padding)
{
    QByteArray out;
    quint32 pending = 0;
    int bits = 0;
    const auto code = [&](quint32 c) {
        pending = (pending << 9) | c;
        bits += 9;
        while (bits >= 8) {
            out.append(char((pending >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    };
    for (int i = 0; i < padding * 8 / 9; ++i)
        code(256);
    code(0x42);
    code(257);
    if (bits > 0)
        out.append(char((pending << (8 - bits)) & 0xff));
    return out;
}

// Deflate: a zlib stream of empty stored blocks, then a last stored block
// of the pixel and the stream's checksum.
inline QByteArray deflateAfterEmptyBlocks(int padding)
{
    QByteArray out("\x78\x01", 2);
    for (int i = 0; i < padding / 5; ++i)
        out.append(QByteArray("\x00\x00\x00\xff\xff", 5));
    out.append(QByteArray("\x01\x01\x00\xfe\xff\x42", 6));
    const quint32 sum = 1 + 0x42;
    const quint32 adler = (sum << 16) | sum;
    for (int k = 3; k >= 0; --k)
        out.append(char((adler >> (8 * k)) & 0xff));
    return out;
}

// JPEG: quantisation tables again and again before the frame header of a
// 1 x 1 grey picture whose one block is all at its DC level, a grey of 0x80.
inline QByteArray jpegAfterTables(int padding)
{
    QByteArray table("\xff\xdb\x00\x43\x00", 5);
    table.append(QByteArray(64, '\x01'));
    QByteArray out("\xff\xd8", 2);
    out.append(table.repeated(1 + padding / int(table.size())));
    out.append(QByteArray("\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13));
    // One code of one bit in each Huffman table: DC difference 0, and the
    // end of the block.
    QByteArray huffman("\xff\xc4\x00\x14\x00\x01", 6);
    huffman.append(QByteArray(16, '\0'));
    out.append(huffman);
    huffman[4] = '\x10';
    out.append(huffman);
    out.append(QByteArray("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10));
    out.append(QByteArray("\x3f\xff\xd9", 3));
    return out;
}

} // namespace NoOpStreams
