/*
 * Pure size arithmetic: fitToCanvas wraps the view in the margins, applies the minimum window size
 * and clamps to the room, while shrinkToFit scales a size down by 95 % until it fits.
 */
#include "hiddenimage/HiddenImageFit.h"

#include <algorithm>
#include <cmath>

HiddenImageFit::Fit HiddenImageFit::fitToCanvas(const QSize& canvas, const QSize& room)
{
    Fit fit;
    int w = canvas.width() + MarginWidth;
    int h = canvas.height() + MarginHeight;
    int canvasWidth = canvas.width();
    int canvasHeight = canvas.height();
    // The minimums enlarge only the window, never the canvas, so a small picture sits in a window
    // larger than view plus margins.
    if (h < MinHeight)
        h = MinHeight;
    if (w < MinWidth)
        w = MinWidth;
    if (room.width() < w) {
        // Clamping passes the loss on to the canvas: a 640-wide canvas in a 700 room gives w 869,
        // then 700, and a canvas 471 wide.
        w = room.width();
        canvasWidth = w - MarginWidth;
    }
    if (room.height() < h) {
        h = room.height();
        canvasHeight = h - MarginHeight;
    }
    // When the room is smaller than the margins, the canvas would be zero or negative; the max
    // keeps each side at 1 or more.
    fit.window = QSize(std::max(w, 1), std::max(h, 1));
    fit.canvas = QSize(std::max(canvasWidth, 1), std::max(canvasHeight, 1));
    return fit;
}

QSize HiddenImageFit::shrinkToFit(const QSize& picture, const QSize& bound, int* steps)
{
    int w = picture.width();
    int h = picture.height();
    int count = 0;
    // The w > 0 || h > 0 test ends the loop once both sides reach zero. Example: 1000 x 500 into
    // 800 x 800 takes 5 steps to reach 772 x 385.
    while ((w > bound.width() || h > bound.height()) && (w > 0 || h > 0)) {
        w = static_cast<int>(std::trunc(w * 0.95));
        h = static_cast<int>(std::trunc(h * 0.95));
        ++count;
    }
    if (steps)
        *steps = count;
    return QSize(std::max(w, 1), std::max(h, 1));
}
