#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

// Looks a TIFF file over before libtiff decodes it (TiffReader).
//
// libtiff reads a directory whose values lie past the end of the file as
// if those tags were missing, and says so only in a warning: a palette
// picture cut in its colour map comes out whole, in greys. And the
// picture's memory is taken for the whole frame before the first strip is
// found missing, so a few hundred bytes could cost gigabytes before they
// are called damaged. The file's first image is the one shown; its
// directory is walked here as libtiff walks it: every value the directory
// keeps elsewhere in the file, and every strip or tile of the image, must
// lie within the file; the strips or tiles must be enough for the frame,
// each with at least the bytes its coding can make its pixels from, in a
// coding libtiff can decode, and bytes that several of them share count
// once; a JBIG strip's header must declare the strip's own bitmap, which
// libjbig takes the memory of before it decodes a pixel. And the work
// libtiff's decoders will do is counted as libtiff reads the image, strip
// by strip or tile by tile, at the entries it reads them from (a plane's
// first depth slice): the bytes each decoder is fed, shared or not, which
// may not pass a small multiple of the file and of what is made; and the
// bytes it makes, tiles whole and every sample, at what a byte costs the
// decoder, which may not pass a few frames of the colour and alpha samples
// the picture shows and a floor of a few hundred megabytes, or its whole
// tiles where they are of up to 4096 a side. The directory is read once,
// as libtiff reads it (TiffTags), and every value comes from there. Both byte
// orders; classic TIFF and BigTIFF. The check reads each byte a few times
// at most, however many strips, tiles or markers the file claims: it runs
// while no other picture can be opened.
class TiffCheck
{
public:
    struct Facts
    {
        // The first image's directory and everything it points at are in
        // the file, and its strips or tiles can hold its frame.
        bool whole = false;
        // The frame the first directory claims (each side at most INT_MAX);
        // empty when the directory could not be read that far.
        QSize size;
        // What is wrong when it is not whole, for the curious.
        const char* fault = "not a TIFF file";
        // Not whole, though nothing in it is missing: libtiff would decode
        // far more than the file and its frame hold, feeding its decoders
        // a stream that many strips or tiles share again for each of them,
        // or making tiles far larger than the picture whole, each one.
        // Decoding it would take far too long.
        bool tooLongToDecode = false;
        // Too long to decode for the samples of each pixel that no reading
        // shows: libtiff decodes every sample of a strip or tile, and a
        // pixel may claim thousands beside the colour and alpha shown.
        bool unshownSamples = false;
        // The samples a pixel holds, and the most of them a reading shows
        // (its colour and one alpha sample).
        quint64 samplesPerPixel = 0;
        quint64 samplesShown = 0;
        // Not whole, though nothing in it is missing or damaged: an
        // arrangement libtiff has no way to decode, in words for a message
        // that names it ("a JBIG-coded picture in 3 strips"); empty else.
        QString notDecodable;
        // The bytes of the largest strip or tile libtiff decodes, all its
        // rows and samples: what the picture may need in one piece.
        quint64 largestPiece = 0;
        // The bytes the check read from the file, a byte read twice
        // counted twice: within a small multiple of the file's size.
        quint64 bytesRead = 0;
    };

    static Facts inspect(const QByteArray& data);

    // The fewest bytes that a strip or tile of `decoded` bytes in `rows`
    // rows can hold in the given coding (the Compression tag's value): all
    // of them uncompressed; a share bounded by the coding's largest ratio
    // for PackBits, LZW, Deflate and old-style JPEG; a bit a row for fax
    // codes; and one byte for every other coding, whose ratio has no
    // useful bound (JPEG among them, whose arithmetic coding has none; the
    // check holds a JPEG strip in Huffman codes to old-style JPEG's bound).
    static quint64 leastCodedBytes(quint64 decoded, quint64 rows, quint64 compression);
};
