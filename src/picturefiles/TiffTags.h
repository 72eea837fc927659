#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <vector>

// The bytes of a TIFF file as the check reads them: numbers in the file's
// byte order, and a count of the bytes read, a byte read twice counted
// twice.
//
// Or a few parts of the file alone, as the program reads a picture's
// header before any decoder sees the file: a number outside them reads as
// nought and is noted, so that the reader can read the bytes wanted and
// go over the directory again.
class TiffBytes
{
public:
    explicit TiffBytes(const QByteArray& data);

    struct Part
    {
        quint64 at = 0;
        QByteArray bytes;
    };
    // A file of `size` bytes of which the parts were read; they live as
    // long as this.
    TiffBytes(quint64 size, const std::vector<Part>& parts);

    quint64 size() const { return m_size; }
    bool holds(quint64 at, quint64 length) const { return at <= m_size && length <= m_size - at; }
    const uchar* bytes() const { return m_p; }
    bool bigEndian() const { return m_bigEndian; }

    // The bytes read so far.
    quint64 read() const { return m_read; }
    void readMore(quint64 bytes) const { m_read += bytes; }

    // An unsigned number of `bytes` bytes at `at`, which holds() them.
    quint64 number(quint64 at, int bytes) const;
    // The byte at `at`, which holds() it, not counted among those read.
    uchar byteAt(quint64 at) const;

    // Of a file read in parts, the first byte wanted outside them; none
    // while every number was in them.
    std::optional<quint64> missing() const { return m_missing; }

private:
    // Where `bytes` bytes at `at` are; null outside the parts read.
    const uchar* place(quint64 at, quint64 bytes) const;

    const uchar* m_p;
    quint64 m_size;
    bool m_bigEndian = false;
    mutable quint64 m_read = 0;
    const std::vector<Part>* m_parts = nullptr;
    mutable std::optional<quint64> m_missing;
};

// The first directory of a TIFF file, read as libtiff reads it
// (TIFFReadDirectory), so that every part of the check takes the values
// libtiff will take, and none that it drops:
//
// - Of a tag that comes twice, libtiff keeps the first entry and ignores
//   the others, whatever their types: a first entry of a type it does not
//   know it then drops, and the tag is missing.
// - A tag of one value (FillOrder, Photometric, RowsPerStrip...) it reads
//   only as one value of an ordinary integer type (BYTE, SHORT, LONG,
//   LONG8 and their signed kin) within the tag's own range: not two of
//   them, nor one of type IFD or RATIONAL. BitsPerSample, Compression and
//   SampleFormat may also hold a value for each sample, all alike. The
//   pair of YCbCrSubSampling is two such values. An Orientation other
//   than the eight it names it drops.
// - Where it cannot read a tag, or refuses its value, libtiff drops the
//   tag and keeps its default; but without a readable frame, samples,
//   coding, planes, strips or tiles it reads no directory at all.
// - StripOffsets and TileOffsets fill one place, and so do StripByteCounts
//   and TileByteCounts: of the two, the later in the directory is the one
//   libtiff takes, whether the picture is in strips or in tiles. Their
//   values must be integers of those types, none below nought.
//
// Both byte orders; classic TIFF and BigTIFF. Every value the directory
// keeps elsewhere in the file must lie within it.
class TiffTags
{
public:
    enum Tag : quint16 {
        ImageWidth = 256,
        ImageLength = 257,
        BitsPerSample = 258,
        Compression = 259,
        Photometric = 262,
        FillOrder = 266,
        StripOffsets = 273,
        Orientation = 274,
        SamplesPerPixel = 277,
        RowsPerStrip = 278,
        StripByteCounts = 279,
        PlanarConfiguration = 284,
        Predictor = 317,
        ColorMap = 320,
        TileWidth = 322,
        TileLength = 323,
        TileOffsets = 324,
        TileByteCounts = 325,
        JpegInterchangeFormat = 513,
        JpegInterchangeFormatLength = 514,
        SampleFormat = 339,
        YCbCrSubSampling = 530,
        ImageDepth = 32997,
        TileDepth = 32998,
    };

    struct Entry
    {
        bool present = false;
        quint16 tag = 0;
        quint16 type = 0;
        quint64 count = 0;
        // Where the values are: in the entry itself, or where it points.
        quint64 at = 0;
        // Its place in the directory, which libtiff reads in order.
        quint64 index = 0;
    };

    explicit TiffTags(const TiffBytes& file);

    // The file opens as a TIFF file does: a byte order and a version.
    bool isTiff() const { return m_isTiff; }
    // What keeps libtiff from reading the first directory as the check
    // needs it; null when nothing does.
    const char* fault() const { return m_fault; }

    // The entry libtiff keeps of the tag: its first, of a known type.
    const Entry& entry(Tag tag) const;
    // The value libtiff keeps of a tag of one value; none where the
    // directory has none that libtiff takes, and its default holds.
    std::optional<quint64> value(Tag tag) const;
    quint64 valueOr(Tag tag, quint64 absent) const { return value(tag).value_or(absent); }
    // The second value of a pair (YCbCrSubSampling), with value() the first.
    std::optional<quint64> secondValue(Tag tag) const;

    // The entries of the strip or tile offsets and byte counts libtiff
    // takes: of each pair of tags, the later.
    const Entry& offsets() const { return m_offsets; }
    const Entry& byteCounts() const { return m_byteCounts; }

    // The index-th value of an entry as an unsigned integer; none for a
    // type other than the ordinary integers, a value below nought, one
    // past the entry's count, or one outside the parts of a file read in
    // parts.
    std::optional<quint64> at(const Entry& e, quint64 index) const;

private:
    void read();
    void takeValues();
    // Takes the tag's one value (or its pair); false where it cannot.
    bool take(Tag tag, quint64 most);
    bool takePerSample(Tag tag, quint64 samples);
    void takeSlot(Entry& slot, Tag strips, Tag tiles);

    const TiffBytes& m_file;
    bool m_isTiff = false;
    const char* m_fault = "not a TIFF file";
    static constexpr int tagCount = 24;
    Entry m_entries[tagCount];
    std::optional<quint64> m_values[tagCount];
    std::optional<quint64> m_second[tagCount];
    Entry m_offsets;
    Entry m_byteCounts;
};
