#include "picturefiles/TiffTags.h"

namespace {

constexpr quint64 huge = ~quint64(0);

quint64 times(quint64 a, quint64 b)
{
    return b != 0 && a > huge / b ? huge : a * b;
}

quint64 plus(quint64 a, quint64 b)
{
    return a > huge - b ? huge : a + b;
}

constexpr TiffTags::Tag keptTags[] = {
    TiffTags::ImageWidth,      TiffTags::ImageLength,           TiffTags::BitsPerSample,
    TiffTags::Compression,     TiffTags::Photometric,           TiffTags::FillOrder,
    TiffTags::StripOffsets,    TiffTags::SamplesPerPixel,       TiffTags::RowsPerStrip,
    TiffTags::StripByteCounts, TiffTags::PlanarConfiguration,   TiffTags::Predictor,
    TiffTags::ColorMap,        TiffTags::TileWidth,             TiffTags::TileLength,
    TiffTags::TileOffsets,     TiffTags::TileByteCounts,        TiffTags::JpegInterchangeFormat,
    TiffTags::JpegInterchangeFormatLength, TiffTags::YCbCrSubSampling, TiffTags::ImageDepth,
    TiffTags::TileDepth,       TiffTags::Orientation,           TiffTags::SampleFormat,
};

int slotOf(quint16 tag)
{
    for (int i = 0; i < int(sizeof(keptTags) / sizeof(keptTags[0])); ++i)
        if (keptTags[i] == tag)
            return i;
    return -1;
}

// The bytes of one value of each field type; 0 for types libtiff does not
// know, whose values it never reads.
int typeSize(quint16 type)
{
    switch (type) {
    case 1:   // BYTE
    case 2:   // ASCII
    case 6:   // SBYTE
    case 7:   // UNDEFINED
        return 1;
    case 3:   // SHORT
    case 8:   // SSHORT
        return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
        return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
    case 16:  // LONG8
    case 17:  // SLONG8
    case 18:  // IFD8
        return 8;
    default:
        return 0;
    }
}

} // namespace

TiffBytes::TiffBytes(const QByteArray& data)
    : m_p(reinterpret_cast<const uchar*>(data.constData()))
    , m_size(quint64(data.size()))
    , m_bigEndian(data.startsWith("MM"))
{
}

TiffBytes::TiffBytes(quint64 size, const std::vector<Part>& parts)
    : m_p(nullptr)
    , m_size(size)
    , m_parts(&parts)
{
    m_bigEndian = byteAt(0) == 'M' && byteAt(1) == 'M';
}

const uchar* TiffBytes::place(quint64 at, quint64 bytes) const
{
    if (!m_parts)
        return m_p + at;
    for (const Part& part : *m_parts) {
        const quint64 held = quint64(part.bytes.size());
        if (at >= part.at && at - part.at <= held && bytes <= held - (at - part.at))
            return reinterpret_cast<const uchar*>(part.bytes.constData()) + (at - part.at);
    }
    if (!m_missing)
        m_missing = at;
    return nullptr;
}

uchar TiffBytes::byteAt(quint64 at) const
{
    const uchar* p = place(at, 1);
    return p ? *p : 0;
}

quint64 TiffBytes::number(quint64 at, int bytes) const
{
    m_read += quint64(bytes);
    const uchar* p = place(at, quint64(bytes));
    if (!p)
        return 0;
    quint64 v = 0;
    for (int k = 0; k < bytes; ++k) {
        const quint64 byte = p[k];
        v |= byte << (8 * (m_bigEndian ? bytes - 1 - k : k));
    }
    return v;
}

TiffTags::TiffTags(const TiffBytes& file)
    : m_file(file)
{
    static_assert(sizeof(keptTags) / sizeof(keptTags[0]) == tagCount);
    read();
    if (!m_fault)
        takeValues();
}

const TiffTags::Entry& TiffTags::entry(Tag tag) const
{
    static const Entry none;
    const int s = slotOf(tag);
    return s >= 0 ? m_entries[s] : none;
}

std::optional<quint64> TiffTags::value(Tag tag) const
{
    const int s = slotOf(tag);
    return s >= 0 ? m_values[s] : std::nullopt;
}

std::optional<quint64> TiffTags::secondValue(Tag tag) const
{
    const int s = slotOf(tag);
    return s >= 0 ? m_second[s] : std::nullopt;
}

std::optional<quint64> TiffTags::at(const Entry& e, quint64 index) const
{
    if (!e.present || index >= e.count)
        return std::nullopt;
    bool isSigned = false;
    int bytes = 0;
    switch (e.type) {
    case 6: isSigned = true; [[fallthrough]];
    case 1: bytes = 1; break;
    case 8: isSigned = true; [[fallthrough]];
    case 3: bytes = 2; break;
    case 9: isSigned = true; [[fallthrough]];
    case 4: bytes = 4; break;
    case 17: isSigned = true; [[fallthrough]];
    case 16: bytes = 8; break;
    default: return std::nullopt;
    }
    const quint64 where = e.at + index * quint64(bytes);
    if (!m_file.holds(where, quint64(bytes)))
        return std::nullopt;
    const bool missing = bool(m_file.missing());
    const quint64 v = m_file.number(where, bytes);
    if (!missing && m_file.missing())
        return std::nullopt;
    if (isSigned && (v >> (8 * bytes - 1)) != 0)
        return std::nullopt;
    return v;
}

void TiffTags::read()
{
    const TiffBytes& file = m_file;
    if (!file.holds(0, 8))
        return;
    const uchar first = file.byteAt(0);
    const uchar second = file.byteAt(1);
    const bool little = first == 'I' && second == 'I';
    if (!little && !(first == 'M' && second == 'M'))
        return;
    const quint64 version = file.number(2, 2);
    if (version != 42 && version != 43)
        return;
    m_isTiff = true;
    const bool big = version == 43;
    quint64 directory = 0;
    if (big) {
        // The size of an offset, always 8, and a word of zero.
        if (!file.holds(0, 16) || file.number(4, 2) != 8 || file.number(6, 2) != 0) {
            m_fault = "not a BigTIFF header";
            return;
        }
        directory = file.number(8, 8);
    } else {
        directory = file.number(4, 4);
    }

    // The directory: its count of entries, the entries and the offset of
    // the next directory.
    const int countBytes = big ? 8 : 2;
    const quint64 entryBytes = big ? 20 : 12;
    const int offsetBytes = big ? 8 : 4;
    if (directory == 0 || !file.holds(directory, quint64(countBytes))) {
        m_fault = "the first directory lies past the end of the file";
        return;
    }
    const quint64 entries = file.number(directory, countBytes);
    // libtiff takes a directory of more entries for a wrong offset, and
    // opens nothing.
    if (entries > 4096) {
        m_fault = "the first directory has more entries than libtiff reads";
        return;
    }
    if (!file.holds(plus(directory, quint64(countBytes)), plus(times(entries, entryBytes), quint64(offsetBytes)))) {
        m_fault = "the first directory is cut off";
        return;
    }

    for (quint64 i = 0; i < entries; ++i) {
        const quint64 at = directory + quint64(countBytes) + i * entryBytes;
        Entry e;
        e.present = true;
        e.index = i;
        e.tag = quint16(file.number(at, 2));
        e.type = quint16(file.number(at + 2, 2));
        e.count = file.number(at + 4, big ? 8 : 4);
        const quint64 field = at + (big ? 12 : 8);
        e.at = field;
        // Values that fit the entry's last field are kept there; others
        // where it points, which must be within the file, whatever the tag:
        // libtiff drops a tag whose values it cannot read, and goes on as
        // if the file had never had it.
        const int size = typeSize(e.type);
        if (size > 0) {
            const quint64 bytes = times(e.count, quint64(size));
            if (bytes > quint64(offsetBytes)) {
                e.at = file.number(field, offsetBytes);
                if (!file.holds(e.at, bytes)) {
                    m_fault = "a value of the first directory lies past the end of the file";
                    return;
                }
            }
        }
        // The first entry of a tag, whatever its type: libtiff ignores the
        // later ones.
        const int s = slotOf(e.tag);
        if (s >= 0 && !m_entries[s].present)
            m_entries[s] = e;
    }
    m_fault = nullptr;
}

bool TiffTags::take(Tag tag, quint64 most)
{
    const int s = slotOf(tag);
    const Entry& e = m_entries[s];
    if (!e.present)
        return true;
    if (tag == YCbCrSubSampling) {
        const std::optional<quint64> first = e.count == 2 ? at(e, 0) : std::nullopt;
        const std::optional<quint64> second = first ? at(e, 1) : std::nullopt;
        if (!second || *first > most || *second > most)
            return false;
        m_values[s] = first;
        m_second[s] = second;
        return true;
    }
    const std::optional<quint64> v = e.count == 1 ? at(e, 0) : std::nullopt;
    if (!v || *v > most)
        return false;
    m_values[s] = v;
    return true;
}

// A value for each sample, at least as many as the picture's samples, of
// which libtiff takes those first ones when they are all alike (and every
// value within 16 bits); or one value alone.
bool TiffTags::takePerSample(Tag tag, quint64 samples)
{
    const int s = slotOf(tag);
    const Entry& e = m_entries[s];
    if (!e.present || e.count == 1)
        return take(tag, 0xffff);
    if (e.count < samples)
        return false;
    const std::optional<quint64> first = at(e, 0);
    if (!first || *first > 0xffff)
        return false;
    for (quint64 i = 1; i < e.count; ++i) {
        const std::optional<quint64> v = at(e, i);
        if (!v || *v > 0xffff || (i < samples && *v != *first))
            return false;
    }
    m_values[s] = first;
    return true;
}

// libtiff keeps the later of the two tags' entries in one place, and
// reads its values as integers or reads no directory.
void TiffTags::takeSlot(Entry& slot, Tag strips, Tag tiles)
{
    const Entry& a = entry(strips);
    const Entry& b = entry(tiles);
    slot = !b.present || (a.present && a.index > b.index) ? a : b;
    switch (slot.type) {
    case 1: case 3: case 4: case 6: case 8: case 9: case 16: case 17:
        break;
    default:
        if (slot.present)
            m_fault = "the strips or tiles are placed in values libtiff cannot read";
    }
}

void TiffTags::takeValues()
{
    // The tags that size the picture libtiff cannot do without: the
    // directory is read as far as the samples and the coding first, then
    // in the order of its entries.
    const char* unreadable = "a tag libtiff cannot do without cannot be read";
    if (!take(SamplesPerPixel, 0xffff) || valueOr(SamplesPerPixel, 1) == 0) {
        m_fault = unreadable;
        return;
    }
    const quint64 samples = valueOr(SamplesPerPixel, 1);
    if (!takePerSample(Compression, samples) || !take(ImageWidth, 0xffffffffu) || !take(ImageLength, 0xffffffffu)
        || !take(ImageDepth, 0xffffffffu) || !take(TileWidth, 0xffffffffu) || !take(TileLength, 0xffffffffu)
        || !take(TileDepth, 0xffffffffu) || !take(PlanarConfiguration, 0xffff) || !take(RowsPerStrip, 0xffffffffu)
        || !takePerSample(BitsPerSample, samples)) {
        m_fault = unreadable;
        return;
    }
    // Values libtiff refuses to set.
    const quint64 planar = valueOr(PlanarConfiguration, 1);
    if ((planar != 1 && planar != 2) || valueOr(RowsPerStrip, 1) == 0 || valueOr(TileDepth, 1) == 0) {
        m_fault = unreadable;
        return;
    }

    // The others libtiff drops when it cannot read them, and keeps its
    // default.
    for (const auto& [tag, most] : {std::pair{Photometric, quint64(0xffff)}, std::pair{FillOrder, quint64(0xffff)},
                                    std::pair{Predictor, quint64(0xffff)}, std::pair{YCbCrSubSampling, quint64(0xffff)},
                                    std::pair{JpegInterchangeFormat, huge},
                                    std::pair{JpegInterchangeFormatLength, huge}}) {
        take(tag, most);
    }
    // A fill order other than the two it knows, too, and an orientation
    // other than the eight.
    const std::optional<quint64> order = value(FillOrder);
    if (order && *order != 1 && *order != 2)
        m_values[slotOf(FillOrder)].reset();
    take(Orientation, 0xffff);
    const std::optional<quint64> orientation = value(Orientation);
    if (orientation && (*orientation < 1 || *orientation > 8))
        m_values[slotOf(Orientation)].reset();
    // The kind of samples, for what decoding them costs (libtiff refuses a
    // directory whose kind it cannot read, as it refuses their bits).
    takePerSample(SampleFormat, samples);

    takeSlot(m_offsets, StripOffsets, TileOffsets);
    if (!m_fault)
        takeSlot(m_byteCounts, StripByteCounts, TileByteCounts);
}
