#pragma once

#include <QSize>

// The arithmetic that fits the hidden-image window around its picture view,
// and the shrinking used by the picture previews. Plain numbers in, plain
// numbers out. Where the window goes on the screen is WindowPlacement's.
class HiddenImageFit
{
public:
    // The window's margins around the picture view at the designed size
    // (869 x 668 around 640 x 480).
    static constexpr int MarginWidth = 229;
    static constexpr int MarginHeight = 188;
    // The left column's group boxes end at 654: the window is never lower
    // than this unless the screen is.
    static constexpr int MinHeight = 668;
    // Narrower than this, "View Stereogram" (372 from the right edge) would
    // cover the left column, whose group boxes end at 190, and under it
    // "Reset Distances".
    static constexpr int MinWidth = 562;

    struct Fit
    {
        QSize window;  // content size of the window
        QSize canvas;  // size of the picture view
    };

    // The window size for a picture view of `canvas`, limited to `room`
    // (the largest content size the screen leaves for the window). When the
    // room is smaller, the view shrinks with the window.
    static Fit fitToCanvas(const QSize& canvas, const QSize& room);

    // Shrinks both sides by 5 % at a time (truncating) until the picture
    // fits `bound`; then each side is at least 1. A picture that fits is
    // returned as it is. `steps` receives the number of shrinking steps.
    static QSize shrinkToFit(const QSize& picture, const QSize& bound, int* steps = nullptr);
};
