#include "picturefiles/JpegReader.h"

#include "picturefiles/PictureFile.h"
#include "picturefiles/RowBands.h"
#include "platform/FrameworkException.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

extern "C" {
#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which messages exist.
#include <jerror.h>
}

namespace {

constexpr size_t chunkSize = size_t(256) << 10;

struct Source
{
    jpeg_source_mgr manager;
    QIODevice* device;
    std::vector<JOCTET> buffer;
    // Bytes of the file not yet read into the buffer.
    qint64 unread;
    bool ended;
};

struct Errors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    JpegReader::Result failure;
};

// Warnings that mean the picture's data is not all there or not as coded:
// a picture decoded past them shows grey or smeared blocks.
bool damages(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
#if defined(D_ARITH_CODING_SUPPORTED) || JPEG_LIB_VERSION >= 70
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

void failWith(j_common_ptr cinfo, JpegReader::Result result)
{
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    errors->failure = result;
    std::longjmp(errors->jump, 1);
}

void errorExit(j_common_ptr cinfo)
{
    failWith(cinfo, cinfo->err->msg_code == JERR_OUT_OF_MEMORY ? JpegReader::Result::OutOfMemory
                                                                : JpegReader::Result::Damaged);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && damages(cinfo->err->msg_code))
        failWith(cinfo, JpegReader::Result::Damaged);
}

void outputMessage(j_common_ptr) {}

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    qint64 got = 0;
    if (!source->ended) {
        got = source->device->read(reinterpret_cast<char*>(source->buffer.data()), qint64(source->buffer.size()));
        if (got <= 0) {
            source->ended = true;
            got = 0;
        }
    }
    if (got == 0) {
        // The file ended inside the picture: the warning refuses it.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xff;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        source->unread -= got;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = size_t(got);
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(source->manager.bytes_in_buffer)) {
        count -= long(source->manager.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

// Everything the decoding touches lives here, outside the function that
// calls setjmp, so nothing it changes is lost when an error jumps back.
struct Decoding
{
    jpeg_decompress_struct cinfo;
    Errors errors;
    Source source;
    bool created = false;
    PicturePtr picture;
    QSize frame;
    bool tooLarge = false;
    bool cannotHold = false;
    // The scans the decoder takes, where more than one can come.
    int scans = 0;
    jpeg_progress_mgr progress{};
    std::vector<JSAMPLE> cmykRow;
    std::optional<RowBands> finished;

    ~Decoding()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// The frame's components that the scans code. A component no scan codes
// keeps the zero coefficients the decoder starts from, and shows as flat
// grey without a warning. In progressive coding a component is coded by
// the scan of its first DC coefficients: libjpeg warns of any other scan
// of it before that one, but only as it decodes the scan, with the
// coefficients of the whole frame taken. A component whose AC
// coefficients never come is a progressive picture that stops early,
// which libjpeg writes where its script says so and shows with flat
// blocks: it counts as coded.
class Coverage
{
public:
    explicit Coverage(const jpeg_decompress_struct& cinfo) : m_cinfo(cinfo) {}

    // A scan of these components of the frame, by their index there.
    void note(const int* components, int count, int Ss, int Se, int Ah)
    {
        if (m_cinfo.progressive_mode && (Ss != 0 || Ah != 0))
            return;
        for (int i = 0; i < count; ++i) {
            const int c = components[i];
            if (m_coded[c])
                continue;
            m_coded[c] = true;
            m_dcOnly[c] = Se == 0;
        }
    }

    bool whole() const
    {
        for (int c = 0; c < m_cinfo.num_components; ++c) {
            if (!m_coded[c])
                return false;
        }
        return true;
    }

    // The fewest bytes of entropy-coded data the scans can take: every
    // block of every component in the first scan that codes it. Blocks
    // of one component in different scans, or of different components,
    // are coded apart, so the sum holds however the scans share them.
    qint64 leastBytes() const
    {
        qint64 bytes = 0;
        for (int c = 0; c < m_cinfo.num_components; ++c) {
            const jpeg_component_info& component = m_cinfo.comp_info[c];
            const qint64 blocks = qint64(component.width_in_blocks) * component.height_in_blocks;
            bytes += JpegReader::leastScanBytes(blocks, m_cinfo.progressive_mode, m_cinfo.arith_code, m_dcOnly[c]);
        }
        return bytes;
    }

private:
    const jpeg_decompress_struct& m_cinfo;
    std::array<bool, MAX_COMPONENTS> m_coded{};
    // Whether that first scan says it codes the DC coefficients only.
    std::array<bool, MAX_COMPONENTS> m_dcOnly{};
};

// The bytes left for the scans' entropy-coded data, from the first scan's
// on, and the fewest that the blocks of the frame's components need.
bool dataCanHoldFrame(const Decoding& d, const Coverage& coverage)
{
    const qint64 left = qint64(d.source.manager.bytes_in_buffer) + d.source.unread;
    return left >= coverage.leastBytes();
}

// The markers that can end a scan's entropy-coded data: the end of the
// picture, or the tables, comments and headers of the next scan.
bool mayFollowScan(int marker)
{
    switch (marker) {
    case 0xd9: // end of picture
    case 0xc4: // Huffman tables
    case 0xcc: // arithmetic conditioning
    case 0xdb: // quantisation tables
    case 0xdd: // restart interval
    case 0xda: // the next scan
    case 0xdc: // number of lines
    case 0xfe: // comment
        return true;
    default:
        return marker >= 0xe0 && marker <= 0xef; // application data
    }
}

// Markers without a length, which the decoder passes over between segments.
bool standsAlone(int marker)
{
    return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

// Segments whose length the decoder takes as nought where it is less than
// the two bytes of the length itself; it refuses every other such segment.
bool emptyWhenShort(int marker)
{
    return marker == 0xdc || marker == 0xfe || (marker >= 0xe0 && marker <= 0xef);
}

// The bytes from the decoder's place on: what is left in its buffer, then
// the rest of the file, which is read again from there by the decoder.
// Each byte is looked at once at most, and runs of them are passed over a
// buffer at a time.
class Lookahead
{
public:
    explicit Lookahead(Source& source)
        : m_source(source), m_at(source.manager.next_input_byte), m_left(source.manager.bytes_in_buffer),
          m_resume(source.device->pos())
    {
    }

    // The next byte, or -1 at the end of the file.
    int next()
    {
        if (m_left == 0 && !refill())
            return -1;
        --m_left;
        return *m_at++;
    }
    bool skip(qint64 count)
    {
        while (count > 0) {
            if (m_left == 0 && !refill())
                return false;
            const size_t step = size_t(std::min<qint64>(count, qint64(m_left)));
            m_at += step;
            m_left -= step;
            count -= qint64(step);
        }
        return true;
    }
    // Passes over the bytes up to the next 0xff and returns it; -1 when the
    // file ends first.
    int toNextFF()
    {
        for (;;) {
            if (m_left == 0 && !refill())
                return -1;
            const void* found = std::memchr(m_at, 0xff, m_left);
            if (found) {
                const size_t step = size_t(static_cast<const JOCTET*>(found) - m_at) + 1;
                m_at += step;
                m_left -= step;
                return 0xff;
            }
            m_at += m_left;
            m_left = 0;
        }
    }
    // Puts the file back where the decoder left it; false when it cannot.
    bool putBack() { return !m_moved || m_source.device->seek(m_resume); }

private:
    bool refill()
    {
        if (m_source.ended)
            return false;
        m_buffer.resize(chunkSize);
        const qint64 got = m_source.device->read(reinterpret_cast<char*>(m_buffer.data()), qint64(m_buffer.size()));
        m_moved = true;
        if (got <= 0)
            return false;
        m_at = m_buffer.data();
        m_left = size_t(got);
        return true;
    }

    Source& m_source;
    const JOCTET* m_at;
    size_t m_left;
    qint64 m_resume;
    bool m_moved = false;
    std::vector<JOCTET> m_buffer;
};

// Reads the rest of a scan header whose length, `length`, has been read,
// and finds its components in the frame as the decoder does: each id is
// taken as the first of the frame's first four components with that id
// whose own place in the scan's list is still empty, and an id that finds
// none, or a component named twice, is an error that stops the decoder.
// False where the decoder would stop at the header.
bool readScanHeader(Lookahead& bytes, int length, const jpeg_decompress_struct& cinfo, Coverage& coverage)
{
    const int count = bytes.next();
    if (count < 1 || count > MAX_COMPS_IN_SCAN || length != 2 * count + 6)
        return false;
    int components[MAX_COMPS_IN_SCAN] = {-1, -1, -1, -1};
    const int candidates = std::min(cinfo.num_components, MAX_COMPS_IN_SCAN);
    for (int i = 0; i < count; ++i) {
        const int id = bytes.next();
        if (id < 0 || bytes.next() < 0)
            return false;
        int found = 0;
        while (found < candidates && (cinfo.comp_info[found].component_id != id || components[found] >= 0))
            ++found;
        if (found == candidates)
            return false;
        components[i] = found;
        for (int before = 0; before < i; ++before) {
            if (components[before] == found)
                return false;
        }
    }
    const int Ss = bytes.next();
    const int Se = bytes.next();
    const int approximation = bytes.next();
    if (approximation < 0)
        return false;
    coverage.note(components, count, Ss, Se, approximation >> 4);
    return true;
}

struct ScanWalk
{
    // The scans the decoder takes: the first, whose header it has read,
    // and every later one it comes to before the end of the picture or
    // a marker it stops at.
    int scans = 1;
    // Every scan's data ends in a marker that can follow a scan, and the
    // segments after it lead whole to the next scan or the end of the
    // picture.
    bool endsWell = false;
};

// Walks the rest of the file from the first scan's data, once, as the
// decoder will take it: segments by their lengths, entropy-coded data up
// to the first marker that is neither a stuffed zero nor a restart, and
// the bytes between segments, which the decoder passes over with a
// warning only, up to the next marker.
//
// The count bounds the decoder's work: each scan is a pass over the
// blocks of its components, and a few bytes of end-of-band runs make one.
// Each scan's header says which components it codes, noted in `coverage`.
// The ending matters for arithmetic-coded data, which has no floor of
// bytes a block, and whose decoder reads a marker in the data, or data
// that stops, as zeros to the end of the frame: a few damaged bytes would
// make the whole frame, or a progressive picture's coefficients, before
// any warning.
ScanWalk walkScans(Decoding& d, Coverage& coverage)
{
    ScanWalk result;
    Lookahead bytes(d.source);
    // The next marker, past any fill bytes; -1 at the end of the file.
    const auto marker = [&bytes]() -> int {
        for (;;) {
            if (bytes.toNextFF() < 0)
                return -1;
            int b;
            do
                b = bytes.next();
            while (b == 0xff);
            if (b != 0)
                return b;
        }
    };
    // Markers, or segments too short for their length, that the decoder
    // passes over between scans and no writer makes.
    bool irregular = false;
    const auto walk = [&] {
        for (;;) {
            int m;
            do
                m = marker();
            while (m >= 0xd0 && m <= 0xd7);
            for (;;) {
                if (m < 0)
                    return false;
                if (m == 0xd9)
                    return true;
                if (standsAlone(m)) {
                    irregular = true;
                    m = marker();
                    continue;
                }
                // Any other marker here is an error to the decoder, which
                // stops there.
                if (!mayFollowScan(m))
                    return false;
                const int high = bytes.next();
                const int low = bytes.next();
                if (high < 0 || low < 0)
                    return false;
                const int length = (high << 8) | low;
                if (length < 2) {
                    if (!emptyWhenShort(m))
                        return false;
                    irregular = true;
                    m = marker();
                    continue;
                }
                if (m == 0xda) {
                    if (!readScanHeader(bytes, length, d.cinfo, coverage))
                        return false;
                    ++result.scans;
                    break;  // the scan's data follows its header
                }
                if (!bytes.skip(length - 2))
                    return false;
                m = marker();
            }
        }
    };
    const bool whole = walk();
    result.endsWell = bytes.putBack() && whole && !irregular;
    return result;
}

// Stops the decoder at the first scan past the limit, before its data: the
// count walked beforehand is what the decoder sees, and this only makes
// sure of it.
void watchScans(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > JpegReader::MaxScans)
        failWith(common, JpegReader::Result::TooManyScans);
}

bool decode(Decoding* d)
{
    jpeg_decompress_struct& cinfo = d->cinfo;
    cinfo.err = jpeg_std_error(&d->errors.manager);
    d->errors.manager.error_exit = errorExit;
    d->errors.manager.emit_message = emitMessage;
    d->errors.manager.output_message = outputMessage;
    d->errors.failure = JpegReader::Result::Damaged;
    if (setjmp(d->errors.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    d->created = true;
    d->source.manager.init_source = initSource;
    d->source.manager.fill_input_buffer = fillInputBuffer;
    d->source.manager.skip_input_data = skipInputData;
    d->source.manager.resync_to_restart = jpeg_resync_to_restart;
    d->source.manager.term_source = termSource;
    d->source.manager.next_input_byte = nullptr;
    d->source.manager.bytes_in_buffer = 0;
    cinfo.src = &d->source.manager;

    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    d->frame = QSize(int(cinfo.image_width), int(cinfo.image_height));
    if (cinfo.image_width > unsigned(Picture::MaxSide) || cinfo.image_height > unsigned(Picture::MaxSide)) {
        d->tooLarge = true;
        return false;
    }
    // A progressive picture starts with its DC coefficients; anything else
    // first is not a picture any decoder can show whole.
    if (cinfo.progressive_mode && (cinfo.Ss != 0 || cinfo.Ah != 0))
        return false;
    Coverage coverage(cinfo);
    int first[MAX_COMPS_IN_SCAN];
    for (int i = 0; i < cinfo.comps_in_scan; ++i)
        first[i] = cinfo.cur_comp_info[i]->component_index;
    coverage.note(first, cinfo.comps_in_scan, cinfo.Ss, cinfo.Se, cinfo.Ah);
    // A first scan of every component, in sequential coding, is the only
    // one: the decoder stops at the next. Every other picture is walked to
    // its end for its scans.
    const bool walked = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components || cinfo.arith_code;
    ScanWalk walk;
    if (walked) {
        walk = walkScans(*d, coverage);
        d->scans = walk.scans;
    } else {
        d->scans = 1;
    }
    if (!coverage.whole())
        return false;
    if (!dataCanHoldFrame(*d, coverage)) {
        d->cannotHold = true;
        return false;
    }
    if (walked) {
        if (walk.scans > JpegReader::MaxScans) {
            d->errors.failure = JpegReader::Result::TooManyScans;
            return false;
        }
        if (cinfo.arith_code && !walk.endsWell) {
            d->cannotHold = true;
            return false;
        }
        d->progress.progress_monitor = watchScans;
        cinfo.progress = &d->progress;
    }
    const bool cmyk = cinfo.num_components == 4;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.dct_method = JDCT_ISLOW;
    // A progressive picture's coefficients are taken here, for the whole
    // frame.
    PictureFile::tellDecoding(d->frame);
    jpeg_start_decompress(&cinfo);
    if (int(cinfo.output_width) != d->frame.width() || int(cinfo.output_height) != d->frame.height())
        return false;

    d->picture = Picture::createToOverwrite(d->frame.width(), d->frame.height());
    Picture& picture = *d->picture;
    const int width = d->frame.width();
    if (cmyk)
        d->cmykRow.resize(size_t(width) * 4);
    // Rows come out in order and final, from a sequential picture's scan
    // as from a progressive one's coefficients, which the decoder has
    // taken whole by now.
    d->finished.emplace(picture.image());
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        if (!cmyk) {
            JSAMPROW rows[16];
            const int count = std::min<int>(16, int(cinfo.output_height) - y);
            for (int i = 0; i < count; ++i)
                rows[i] = reinterpret_cast<JSAMPROW>(picture.scanLine(y + i));
            d->finished->done(y, int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count))));
            continue;
        }
        JSAMPROW row = d->cmykRow.data();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            continue;
        // Adobe writes its CMYK inverted: each ink's value is the light
        // let through, so the colour is that times the black plate's.
        const JSAMPLE* in = row;
        QRgb* out = picture.scanLine(y);
        for (int x = 0; x < width; ++x, in += 4) {
            const int k = in[3];
            out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
        }
        d->finished->done(y, 1);
    }
    d->finished->finish();
    // Reads on to the end of the picture, so a cut-off file or a later
    // damaged scan still shows as a warning.
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

qint64 JpegReader::leastScanBytes(qint64 blocks, bool progressive, bool arithmetic, bool dcOnly)
{
    if (arithmetic)
        return 0;
    const qint64 bitsPerBlock = (progressive || dcOnly) ? 1 : 2;
    return blocks * bitsPerBlock / 8;
}

JpegReader::Result JpegReader::read(QIODevice& device, qint64 size, PicturePtr* picture, QSize* frame, int* scans)
{
    auto d = std::make_unique<Decoding>();
    d->source.device = &device;
    d->source.unread = size;
    d->source.ended = false;
    d->source.buffer.resize(size_t(std::min<qint64>(qint64(chunkSize), std::max<qint64>(size, 2))));
    bool ok = false;
    try {
        ok = decode(d.get());
    } catch (const FrameworkException& e) {
        if (frame)
            *frame = d->frame;
        if (e.kind() == FrameworkException::Kind::OutOfMemory)
            return Result::OutOfMemory;
        throw;
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
    if (frame)
        *frame = d->frame;
    if (d->tooLarge)
        return Result::TooLarge;
    if (scans)
        *scans = d->scans;
    if (!ok) {
        d->picture.reset();
        if (d->errors.failure == Result::TooManyScans) {
            // Only where the walk and the decoder disagree, which they
            // should not: the decoder has seen one scan past the limit.
            if (scans)
                *scans = std::max(d->scans, d->cinfo.input_scan_number);
            return Result::TooManyScans;
        }
        return d->errors.failure == Result::OutOfMemory && !d->cannotHold ? Result::OutOfMemory : Result::Damaged;
    }
    *picture = std::move(d->picture);
    return Result::Ok;
}
