#pragma once

#include <QPoint>
#include <QRect>
#include <optional>

// Where a window goes on a screen, for every window of the program: plain
// rectangles in, a top-left corner out. The caller decides which rectangle
// it places (a window's content area or its outer frame) and gets back where
// that rectangle's top-left corner goes.
//
// Each axis is placed on its own, in two steps:
//  1. a move: stay; centre in the area (the half truncated toward zero);
//     centre only when the far edge lies beyond the area's; stand beside
//     another rectangle (after its far edge, else before its near edge,
//     `gap` pixels off it); or line up with that rectangle's near edge as
//     far as the area allows;
//  2. a pull back: a near edge lying before the area's near edge plus
//     `margin`, by more than `tolerance` pixels, is put at the area's near
//     edge plus `margin` (the margin keeps a title bar and a menu bar that
//     stand above the placed rectangle on the screen).
class WindowPlacement
{
public:
    enum class Move { Stay, Centre, CentreIfPastFarEdge, Beside, LineUp };
    enum class PullBack { Never, Always, AfterAMove };

    struct Axis
    {
        Move move = Move::Stay;
        PullBack pullBack = PullBack::Never;
        int margin = 0;
        int tolerance = 0;
    };

    struct Rule
    {
        Axis across;
        Axis down;
        // What Beside and LineUp place the window by.
        QRect other;
        int gap = 0;
    };

    // The top-left corner of `window` placed in `area` by the rule; empty
    // when the window has no room beside the other rectangle, or is larger
    // than the area along an axis that lines up.
    static std::optional<QPoint> place(const QRect& window, const QRect& area, const Rule& rule);

    // --- the program's rules ---

    // Centred in the area, wherever that puts it: a new window, and the
    // hidden-image window's return to the middle across after the depth-map
    // creator.
    static Rule centred();
    static Rule centredAcross();
    // Centred, but never above the area: the hidden-image window's first
    // place, whose title bar must stay reachable.
    static Rule centredBelowTheTop();
    // The hidden-image window back on the screen: each axis whose far edge
    // lies beyond the area is centred in it; then a left edge more than 100
    // pixels left of the area, or a top above it, goes to the area's edge.
    // An axis that was not moved is not tested.
    static Rule centredWhenPastFarEdge();
    // The floating-objects window's content area back on the screen (or,
    // with `always`, centred wherever it was): each axis whose far edge lies
    // beyond the area is centred in it; then, moved or not, the content never
    // starts left of or above the area by the frame around it: `chrome` is
    // how far the frame, title bar and menu bar reach left of and above the
    // content.
    static Rule onScreenWithChrome(bool always, const QPoint& chrome);
    // Beside `other` (right of it, else left of it, `gap` pixels off) and
    // level with its top as far as the area allows: a tool window that must
    // not hide the window whose changes it shows.
    static Rule beside(const QRect& other, int gap);
};
