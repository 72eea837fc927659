#include "picturefiles/TiffReader.h"

#include "picturefiles/PictureFile.h"
#include "picturefiles/RowBands.h"
#include "picturefiles/TiffSamples.h"
#include "platform/FrameworkException.h"
#include "platform/PixelMemory.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include <tiffio.h>

namespace {

// The file in memory, as libtiff's client procedures see it.
struct Source
{
    const char* data;
    toff_t size;
    toff_t position;
};

tmsize_t readSource(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* source = static_cast<Source*>(handle);
    if (count <= 0 || source->position >= source->size)
        return 0;
    const toff_t n = std::min<toff_t>(toff_t(count), source->size - source->position);
    std::memcpy(buffer, source->data + source->position, size_t(n));
    source->position += n;
    return tmsize_t(n);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t seekSource(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<Source*>(handle);
    if (whence == SEEK_SET) {
        source->position = offset;
        return offset;
    }
    if (whence != SEEK_CUR && whence != SEEK_END)
        return toff_t(-1);
    // From the current place or the end, the offset is signed: a step back
    // may not lead before the file.
    const toff_t base = whence == SEEK_CUR ? source->position : source->size;
    const bool back = (offset >> 63) != 0;
    if (back && toff_t(0) - offset > base)
        return toff_t(-1);
    source->position = base + offset;
    return source->position;
}

int closeSource(thandle_t)
{
    return 0;
}

toff_t sizeOfSource(thandle_t handle)
{
    return static_cast<Source*>(handle)->size;
}

// The data is mapped already: libtiff reads strips in place.
int mapSource(thandle_t handle, void** base, toff_t* size)
{
    auto* source = static_cast<Source*>(handle);
    *base = const_cast<char*>(source->data);
    *size = source->size;
    return 1;
}

void unmapSource(thandle_t, void*, toff_t) {}

// What libtiff said while reading one file.
struct Messages
{
    // libtiff could not have memory; only memory short when nothing the
    // file asked for was over the bound set from its directory.
    bool memoryShort = false;
    bool overBound = false;
    // A JPEG strip or tile whose data libjpeg found cut or corrupt, or
    // shorter than its strip: both only warn, and go on with grey or
    // smeared blocks or rows the data never held.
    bool damaged = false;
};

bool mentions(const char* text, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && (p[i] | 0x20) == (word[i] | 0x20))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

// Every error of the file comes here and ends here: returning 1 keeps it
// from the process-wide handlers. libtiff calls the decoding's failure an
// error and fails the call it was in; only memory that could not be had is
// told apart, so that it is not called damage. A decoder's refusal of what
// the data asks for (a Zstandard frame's window of terabytes) is damage,
// and so is libtiff's own refusal of a size it finds absurd, and anything
// over the bound set on one allocation below, from the largest strip or
// tile the directory claims: the messages libtiff adds after such a
// refusal ("No space for strip buffer") say no more. That bound is told by
// its own message alone ("Memory allocation of N bytes is beyond the M
// byte limit defined in open options", from _TIFFmallocExt and its
// kin): other messages of the same modules say nothing of memory (a tag's
// value out of range, which libtiff passes over), and a legal file with
// one of those is short of memory as its clean twin is.
bool overAllocationBound(const char* text)
{
    return mentions(text, "byte limit defined in open options");
}

int onError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* messages = static_cast<Messages*>(user);
    if (overAllocationBound(text) || mentions(text, "too large") || mentions(text, "overflow"))
        messages->overBound = true;
    else if (mentions(text, "no space") || mentions(text, "out of memory") || mentions(text, "allocat")
             || mentions(text, "insufficient memory") || mentions(text, "not enough memory"))
        messages->memoryShort = true;
    return 1;
}

bool memoryShort(const Messages& messages)
{
    return messages.memoryShort && !messages.overBound;
}

// A JPEG strip or tile is damaged on any warning of libjpeg's, as libtiff
// passes them on for JPEG and old-style JPEG strips, and on libtiff's own
// of a frame shorter than its strip or tile, whose missing rows would
// keep whatever the buffer held. libjpeg hands on only the first warning
// of each strip and merely counts the rest: stray bytes before a marker,
// harmless on their own, may be followed by data cut short that nothing
// would then tell, so they refuse the strip too, as the program's JPEG
// reader refuses a file for its later warnings.
bool jpegDataDamaged(const char* module, const char* text)
{
    if (module && (std::strcmp(module, "JPEGLib") == 0 || std::strcmp(module, "LibJpeg") == 0))
        return true;
    return mentions(text, "Improper JPEG strip/tile size");
}

// libtiff only warns of a JBIG stream that decodes to fewer rows than its
// strip (its header's height cut by a later marker), and leaves the rest
// of the strip as the buffer held it.
bool jbigDataDamaged(const char* module)
{
    return module && std::strcmp(module, "JBIG") == 0;
}

int onWarning(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (jpegDataDamaged(module, text) || jbigDataDamaged(module))
        static_cast<Messages*>(user)->damaged = true;
    return 1;
}

struct CloseTiff
{
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct FreeOptions
{
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The most libtiff may take in one piece for a picture of the claimed
// frame whose largest strip or tile decodes to `largestPiece` bytes: its
// readings hold a strip or tile of each of four planes at once, and a
// decoder a buffer as large again. Many samples of 16 bits a pixel, and
// room besides.
tmsize_t singleAllocationBound(QSize claimed, quint64 largestPiece)
{
    if (claimed.isEmpty())
        return 0;
    const quint64 frame = quint64(64) * quint64(claimed.width()) * quint64(claimed.height());
    const quint64 pieces = std::min<quint64>(largestPiece, quint64(1) << 56) * 4;
    return tmsize_t(std::max(frame, pieces) + (quint64(64) << 20));
}

enum class Colours { Opaque, Premultiplied, Plain };

// libtiff's packed ABGR (red in the lowest byte) to Qt's ARGB, in place.
template <Colours kind>
void toQtRow(quint32* row, int width)
{
    for (int x = 0; x < width; ++x) {
        const quint32 v = row[x];
        quint32 r = v & 0xffu;
        quint32 g = (v >> 8) & 0xffu;
        quint32 b = (v >> 16) & 0xffu;
        quint32 a = v >> 24;
        if constexpr (kind == Colours::Opaque) {
            a = 0xffu;
        } else if constexpr (kind == Colours::Premultiplied) {
            // Associated colour can be no brighter than its alpha; a file
            // that says otherwise would carry over into the next channel
            // when laid over the matte.
            r = std::min(r, a);
            g = std::min(g, a);
            b = std::min(b, a);
        }
        row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

void toQt(QImage& image, Colours kind)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        switch (kind) {
        case Colours::Opaque: toQtRow<Colours::Opaque>(row, image.width()); break;
        case Colours::Premultiplied: toQtRow<Colours::Premultiplied>(row, image.width()); break;
        case Colours::Plain: toQtRow<Colours::Plain>(row, image.width()); break;
        }
    }
}

// The RGBA reading and the tables it builds, ended whatever happens. The
// reading comes first, so that a put routine handed the reading finds the
// rest.
struct RgbaImage
{
    TIFFRGBAImage img{};
    bool begun = false;
    tileContigRoutine put = nullptr;
    tmsize_t rowBytes = 0;
    ~RgbaImage()
    {
        if (begun)
            TIFFRGBAImageEnd(&img);
    }
};
static_assert(std::is_standard_layout_v<RgbaImage>);

// libtiff's routines for grey and palette pixels of more than one byte
// (16-bit grey, or samples beyond the first) step over the part of a tile
// past the picture's right edge as if each pixel were a byte, and show the
// rest of the tile's rows shifted. Each row goes to libtiff's routine on
// its own here, from where the tile's rows really start.
void putRowByRow(TIFFRGBAImage* img, uint32_t* cp, uint32_t x, uint32_t y, uint32_t w, uint32_t h, int32_t,
                 int32_t toskew, unsigned char* pp)
{
    const auto* rgba = reinterpret_cast<RgbaImage*>(img);
    for (uint32_t row = 0; row < h; ++row) {
        rgba->put(img, cp, x, y, w, 1, 0, toskew, pp);
        cp += ptrdiff_t(w) + toskew;
        pp += rgba->rowBytes;
    }
}

bool stepsOverTilesByBytes(const TIFFRGBAImage& img)
{
    if (!img.isContig || !TIFFIsTiled(img.tif))
        return false;
    switch (img.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return img.bitspersample == 16 || (img.bitspersample == 8 && img.samplesperpixel > 1);
    case PHOTOMETRIC_PALETTE:
        return img.bitspersample == 8 && img.samplesperpixel > 1;
    default:
        return false;
    }
}

// The decoded raster straight into the image's rows when they lie one
// after another, as they do for every 32-bit image; else through a raster
// of its own.
bool decodeInto(TIFFRGBAImage& img, QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    if (image.bytesPerLine() == qsizetype(width) * 4)
        return TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(image.bits()), uint32_t(width), uint32_t(height)) != 0;
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    if (!TIFFRGBAImageGet(&img, raster.data(), uint32_t(width), uint32_t(height)))
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), raster.data() + size_t(y) * size_t(width), size_t(width) * 4);
    return true;
}

// The stored raster into the image (of the same size, whose 32-bit rows
// lie one after another) a band of whole strips or tiles at a time, from
// the top of the file: each band's rows are turned to Qt's colours while
// they are still in the caches, and told to `finished` where given.
// libtiff flips each band in itself for the orientations stored from the
// bottom (3 and 4), whose bands go from the bottom of the image up.
bool decodeInBands(TIFFRGBAImage& img, TIFF* tif, QImage& image, Colours kind, RowBands* finished)
{
    const int width = image.width();
    const int height = image.height();
    uint32_t unit = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<uint32_t>(unit, 1, uint32_t(height));
    // At least the band the listener is told, in whole pieces: a band that
    // ended inside a strip would have libtiff decode that strip twice.
    const uint32_t pieces = (uint32_t(RowBands(image).bandRows()) + unit - 1) / unit;
    const int band = int(std::min<quint64>(quint64(pieces) * unit, quint64(height)));
    const bool upwards = img.orientation == ORIENTATION_BOTRIGHT || img.orientation == ORIENTATION_BOTLEFT;
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        const int first = upwards ? height - top - rows : top;
        img.row_offset = top;
        if (!TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(image.scanLine(first)), uint32_t(width), uint32_t(rows)))
            return false;
        for (int y = first; y < first + rows; ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            switch (kind) {
            case Colours::Opaque: toQtRow<Colours::Opaque>(row, width); break;
            case Colours::Premultiplied: toQtRow<Colours::Premultiplied>(row, width); break;
            case Colours::Plain: toQtRow<Colours::Plain>(row, width); break;
            }
        }
        if (finished)
            finished->done(first, rows);
    }
    if (finished)
        finished->finish();
    return true;
}

// The picture's memory at the size it shows: an opaque picture, or an
// image with alpha, plain or associated. The listener learns the size
// first, before the memory is taken.
QImage* allocateTarget(QSize shown, Colours kind, PicturePtr* opaque, QImage* withAlpha)
{
    PictureFile::tellDecoding(shown);
    if (kind == Colours::Opaque) {
        *opaque = Picture::createToOverwrite(shown.width(), shown.height());
        return &(*opaque)->image();
    }
    *withAlpha = PixelMemory::allocate(shown.width(), shown.height(),
                                       kind == Colours::Premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                                      : QImage::Format_ARGB32);
    return withAlpha->isNull() ? nullptr : withAlpha;
}

struct Reading
{
    Messages& messages;
    PicturePtr* picture;
    QImage* transparent;
};

TiffReader::Result readRgba(RgbaImage& rgba, TIFF* tif, const Reading& out)
{
    // libtiff's reading only flips: orientations 5 to 8, which store the
    // picture's columns as rows, it would show as 1 to 4. They are asked
    // for as stored (no flip) and turned here.
    const int orientation = rgba.img.orientation;
    const bool turned = TiffPlacement::turns(orientation);
    rgba.img.req_orientation = turned ? uint16_t(orientation) : uint16_t(ORIENTATION_TOPLEFT);
    if (stepsOverTilesByBytes(rgba.img) && rgba.img.put.contig) {
        rgba.put = rgba.img.put.contig;
        rgba.rowBytes = TIFFTileRowSize(tif);
        rgba.img.put.contig = putRowByRow;
    }

    // Where libtiff keeps a table to associate unassociated colour
    // (colour pictures), it has associated it; grey with alpha keeps
    // the file's own colour. An extra sample left unspecified libtiff
    // takes for associated alpha, and passes on as it is; the writers
    // that leave it so mean plain colour, and so it always opened.
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    const bool unspecified = extraCount > 0 && extraKinds && extraKinds[0] == EXTRASAMPLE_UNSPECIFIED;
    Colours kind = Colours::Opaque;
    if (rgba.img.alpha != 0) {
        const bool associated = !unspecified && (rgba.img.alpha == EXTRASAMPLE_ASSOCALPHA || rgba.img.UaToAa);
        kind = associated ? Colours::Premultiplied : Colours::Plain;
    }

    const QSize stored(int(rgba.img.width), int(rgba.img.height));
    PicturePtr opaque;
    QImage withAlpha;
    QImage* target = allocateTarget(TiffPlacement::shownSize(stored, orientation), kind, &opaque, &withAlpha);
    if (!target)
        return TiffReader::Result::OutOfMemory;
    if (!turned) {
        // Only the picture given back as it is made has its rows told.
        std::optional<RowBands> finished;
        if (kind == Colours::Opaque)
            finished.emplace(*target);
        if (!decodeInBands(rgba.img, tif, *target, kind, finished ? &*finished : nullptr))
            return memoryShort(out.messages) ? TiffReader::Result::OutOfMemory : TiffReader::Result::Damaged;
    } else {
        // The stored raster beside the picture, for as long as it takes
        // to turn it.
        QImage raster = PixelMemory::allocate(stored.width(), stored.height(), QImage::Format_ARGB32);
        if (raster.isNull())
            return TiffReader::Result::OutOfMemory;
        if (!decodeInto(rgba.img, raster))
            return memoryShort(out.messages) ? TiffReader::Result::OutOfMemory : TiffReader::Result::Damaged;
        const TiffPlacement place(*target, stored, orientation);
        for (int y = 0; y < stored.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(raster.constScanLine(y));
            quint32* to = place.at(0, y);
            for (int x = 0; x < stored.width(); ++x, to += place.step())
                *to = row[x];
        }
        toQt(*target, kind);
    }
    if (out.messages.damaged)
        return TiffReader::Result::Damaged;
    *out.picture = std::move(opaque);
    *out.transparent = std::move(withAlpha);
    return TiffReader::Result::Ok;
}

// Whether libtiff's RGBA reading shows the picture as TIFF defines it,
// which it does but for L*a*b* and for an alpha sample beside some kinds.
// It drops the alpha of 16-bit grey, of 8-bit grey beside more than one
// extra sample, of palettes and of CMYK, whose routines have no place for
// it, and of grey beside an extra sample left unspecified, which it takes
// for no alpha at all; it shows grey whose nought is white in planes as if
// nought were black. So the first extra sample, which the program takes
// for alpha whatever it says, is left to it only where libtiff takes it
// for alpha too: beside RGB, beside 8-bit grey with no other extra
// sample, and beside grey of 8 or 16 bits in planes whose nought is
// black. Its L*a*b* leaves a D50 white unadapted to sRGB's D65 and takes
// sRGB's curve for a plain power, and shows neutral greys warm.
bool rgbaReadingShowsRight(TIFF* tif, const TiffSampleReading& samples)
{
    const int photometric = samples.photometric();
    if (photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB)
        return false;
    if (samples.alpha() == TiffSampleReading::Alpha::None)
        return true;
    uint16_t bits = 1, count = 1, planar = PLANARCONFIG_CONTIG, extraCount = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &count);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    // As TIFFRGBAImageBegin decides whether there is alpha at all.
    const int kind = extraCount > 0 && extraKinds ? extraKinds[0] : -1;
    const bool alpha = kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA
        || (kind == EXTRASAMPLE_UNSPECIFIED && count > 3) || (extraCount == 0 && photometric == PHOTOMETRIC_RGB && count == 4);
    if (!alpha || (bits != 8 && bits != 16))
        return false;
    const bool planes = planar == PLANARCONFIG_SEPARATE;
    switch (photometric) {
    case PHOTOMETRIC_RGB: return true;
    case PHOTOMETRIC_MINISBLACK: return planes || (bits == 8 && count == 2);
    case PHOTOMETRIC_MINISWHITE: return !planes && bits == 8 && count == 2;
    default: return false;
    }
}

TiffReader::Result readSamples(TiffSampleReading& samples, const std::function<TIFF*()>& openAgain, qint64 most,
                               const Reading& out)
{
    const Colours kind = samples.alpha() == TiffSampleReading::Alpha::None ? Colours::Opaque
        : samples.alpha() == TiffSampleReading::Alpha::Premultiplied       ? Colours::Premultiplied
                                                                           : Colours::Plain;
    PicturePtr opaque;
    QImage withAlpha;
    QImage* target = allocateTarget(TiffPlacement::shownSize(samples.stored(), samples.orientation()), kind, &opaque,
                                    &withAlpha);
    if (!target)
        return TiffReader::Result::OutOfMemory;
    std::optional<RowBands> finished;
    if (kind == Colours::Opaque && !TiffPlacement::turns(samples.orientation()))
        finished.emplace(*target);
    if (!samples.read(*target, openAgain, most, finished ? &*finished : nullptr))
        return memoryShort(out.messages) ? TiffReader::Result::OutOfMemory : TiffReader::Result::Damaged;
    if (out.messages.damaged)
        return TiffReader::Result::Damaged;
    *out.picture = std::move(opaque);
    *out.transparent = std::move(withAlpha);
    return TiffReader::Result::Ok;
}

} // namespace

TiffReader::Result TiffReader::read(const QByteArray& data, QSize claimed, quint64 largestPiece, PicturePtr* picture,
                                    QImage* transparent, QSize* frame, QString* kind)
{
    *picture = nullptr;
    *transparent = QImage();
    Messages messages;
    try {
        std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
        if (!options)
            return Result::OutOfMemory;
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &messages);
        const tmsize_t bound = singleAllocationBound(claimed, largestPiece);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), bound);
        // Each opening of the bytes reads them from a place of its own.
        std::deque<Source> sources;
        const auto open = [&]() -> TIFF* {
            Source& source = sources.emplace_back(Source{data.constData(), toff_t(data.size()), 0});
            return TIFFClientOpenExt("picture", "r", &source, readSource, writeNothing, seekSource, closeSource,
                                     sizeOfSource, mapSource, unmapSource, options.get());
        };
        std::unique_ptr<TIFF, CloseTiff> tif(open());
        if (!tif)
            return memoryShort(messages) ? Result::OutOfMemory : Result::Damaged;

        uint32_t width = 0;
        uint32_t height = 0;
        if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)
            || width == 0 || height == 0)
            return Result::Damaged;
        *frame = QSize(int(std::min<uint32_t>(width, INT_MAX)), int(std::min<uint32_t>(height, INT_MAX)));
        if (width > uint32_t(Picture::MaxSide) || height > uint32_t(Picture::MaxSide))
            return Result::TooLarge;

        const Reading out{messages, picture, transparent};
        TiffSampleReading samples(tif.get());
        if (samples.shows() && !rgbaReadingShowsRight(tif.get(), samples))
            return readSamples(samples, open, bound, out);
        char why[1024] = "";
        if (TIFFRGBAImageOK(tif.get(), why)) {
            RgbaImage rgba;
            rgba.begun = TIFFRGBAImageBegin(&rgba.img, tif.get(), 1, why) != 0;
            if (rgba.begun)
                return readRgba(rgba, tif.get(), out);
            if (memoryShort(messages) || mentions(why, "out of memory"))
                return Result::OutOfMemory;
        }
        // The kinds libtiff's RGBA reading has no way to show.
        if (samples.damaged())
            return Result::Damaged;
        if (!samples.shows()) {
            if (kind)
                *kind = samples.kind();
            return Result::NotShown;
        }
        return readSamples(samples, open, bound, out);
    } catch (const FrameworkException& e) {
        if (e.kind() == FrameworkException::Kind::OutOfMemory)
            return Result::OutOfMemory;
        return Result::Damaged;
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
}
