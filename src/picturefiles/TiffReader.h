#pragma once

#include "platform/Picture.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Reads the first image of a TIFF file held whole in memory with libtiff's
// RGBA interface, which shows strips and tiles, separate planes, every bit
// depth and every kind of picture it knows as one 8-bit raster, straight
// into a picture's scan lines. The kinds it has no way to show (samples of
// other depths, floating point, CMYK of 16 bits and more) are read with
// libtiff's strip, tile and scan line reading (TiffSampleReading), and so
// are those it shows wrongly. Every L*a*b* picture is, whose D50 white
// libtiff never adapts to sRGB's. An alpha sample stays with the RGBA
// reading beside RGB of 8 or 16 bits, and beside grey of 8 bits in one
// plane or of 8 or 16 bits in planes of its own (nought being black
// there), as long as libtiff takes it for alpha too; every other picture
// with alpha, whose alpha libtiff drops or shows wrongly, goes to the
// reading of samples, which takes the first extra sample for alpha
// whatever it says.
// Both show the Orientation tag's eight ways: 5 to 8, whose rows are the
// picture's columns, turned, as H x W.
//
// libtiff's messages stay with the file being read: each opening has
// handlers of its own, which say nothing on the terminal and never let a
// message reach the handlers set for the whole process (another library's,
// which may end the program). So readings on several threads at once are
// safe.
class TiffReader
{
public:
    enum class Result {
        Ok,
        Damaged,
        TooLarge,
        OutOfMemory,
        // Neither reading has a way to show this kind of picture (64-bit
        // integers, complex samples, YCbCr other than libtiff's RGBA
        // reading shows, and more); `kind` says what it holds.
        NotShown,
    };

    // An opaque picture comes back as `picture`; one with transparency as
    // `transparent`, Format_ARGB32_Premultiplied or Format_ARGB32 as libtiff
    // gives its colours, for the caller to lay over its matte. `frame` gets
    // the frame's size whenever the directory could be read. `claimed` is
    // the frame the caller found in the directory beforehand, and
    // `largestPiece` the bytes of its largest strip or tile: they bound
    // what libtiff may take in one piece. The picture is of the frame as it
    // shows: turned for orientations 5 to 8.
    static Result read(const QByteArray& data, QSize claimed, quint64 largestPiece, PicturePtr* picture,
                       QImage* transparent, QSize* frame, QString* kind = nullptr);
};
