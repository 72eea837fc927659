/*
 * Places a rectangle's top-left corner in an area one axis at a time. place runs placeAxis once
 * for x and once for y, each with that axis's settings from the rule, and fails if either axis
 * fails. Each axis applies its move first, then an optional pull back toward the area's near edge.
 * The named rules only fill in Rule values through the axis helper; nothing here keeps state
 * between calls.
 */
#include "platform/WindowPlacement.h"

#include <algorithm>

namespace {

// One axis: the window starts at `start` and is `extent` long; the area
// starts at `areaStart` and is `areaExtent` long; the other rectangle starts
// at `otherStart` and is `otherExtent` long.
std::optional<int> placeAxis(int start, int extent, int areaStart, int areaExtent, int otherStart,
                             int otherExtent, int gap, const WindowPlacement::Axis& axis)
{
    using Move = WindowPlacement::Move;
    using PullBack = WindowPlacement::PullBack;
    // Integer division truncates toward zero, as the centring wants also for
    // a window larger than the area.
    const int centre = areaStart + (areaExtent - extent) / 2;
    // Records whether the move step changed the axis, which PullBack::AfterAMove depends on; Stay
    // never counts as a move, and CentreIfPastFarEdge counts only when it recentres.
    bool moved = true;
    switch (axis.move) {
    case Move::Stay:
        moved = false;
        break;
    // For an area from 0, 1000 long, a 400-long window starts at 300; a 1200-long window starts at
    // (0 - 200) / 2 = -100.
    case Move::Centre:
        start = centre;
        break;
    case Move::CentreIfPastFarEdge:
        // For an area 0..1000, a window at 700 that is 400 long ends at 1100, so it is centred at
        // 300; one at 500 stays where it is.
        moved = areaStart + areaExtent < start + extent;
        if (moved)
            start = centre;
        break;
    case Move::Beside: {
        // With the other rectangle at 100, 200 long and a gap of 10, after is 310; a 300-long
        // window fits there in a 1000-long area because 610 <= 1000.
        const int after = otherStart + otherExtent + gap;
        const int before = otherStart - gap - extent;
        if (after + extent <= areaStart + areaExtent)
            start = after;
        else if (before >= areaStart)
            start = before;
        else
            return std::nullopt;
        break;
    }
    case Move::LineUp:
        // std::clamp needs its upper bound to be no lower than its lower bound, which holds only
        // when the window fits the area.
        if (extent > areaExtent)
            return std::nullopt;
        start = std::clamp(otherStart, areaStart, areaStart + areaExtent - extent);
        break;
    }
    const bool pull = axis.pullBack == PullBack::Always || (axis.pullBack == PullBack::AfterAMove && moved);
    // With margin 0 and tolerance 100, a start of -80 stays, while -150 goes to 0.
    if (pull && start < areaStart + axis.margin - axis.tolerance)
        start = areaStart + axis.margin;
    return start;
}

// Builds an Axis from a move, with no pull back and a margin and tolerance of zero unless given.
WindowPlacement::Axis axis(WindowPlacement::Move move, WindowPlacement::PullBack pullBack = WindowPlacement::PullBack::Never,
                           int margin = 0, int tolerance = 0)
{
    WindowPlacement::Axis result;
    result.move = move;
    result.pullBack = pullBack;
    result.margin = margin;
    result.tolerance = tolerance;
    return result;
}

} // namespace

std::optional<QPoint> WindowPlacement::place(const QRect& window, const QRect& area, const Rule& rule)
{
    // Both axes are worked out before either is checked; the window's own position is kept only on
    // an axis whose move is Stay.
    const std::optional<int> left = placeAxis(window.left(), window.width(), area.left(), area.width(),
                                              rule.other.left(), rule.other.width(), rule.gap, rule.across);
    const std::optional<int> top = placeAxis(window.top(), window.height(), area.top(), area.height(),
                                             rule.other.top(), rule.other.height(), rule.gap, rule.down);
    if (!left || !top)
        return std::nullopt;
    return QPoint(*left, *top);
}

WindowPlacement::Rule WindowPlacement::centred()
{
    Rule rule;
    rule.across = axis(Move::Centre);
    rule.down = axis(Move::Centre);
    return rule;
}

// The down axis keeps its default Stay and Never, so the window's top is returned unchanged.
WindowPlacement::Rule WindowPlacement::centredAcross()
{
    Rule rule;
    rule.across = axis(Move::Centre);
    return rule;
}

WindowPlacement::Rule WindowPlacement::centredBelowTheTop()
{
    Rule rule;
    rule.across = axis(Move::Centre);
    rule.down = axis(Move::Centre, PullBack::Always);
    return rule;
}

WindowPlacement::Rule WindowPlacement::centredWhenPastFarEdge()
{
    Rule rule;
    // A window may hang a little off the left edge and still be moved by
    // its title bar; hanging off the top would hide the title bar.
    rule.across = axis(Move::CentreIfPastFarEdge, PullBack::AfterAMove, 0, 100);
    // The down axis has no tolerance, so any top above the area is pulled back, but only after a
    // move.
    rule.down = axis(Move::CentreIfPastFarEdge, PullBack::AfterAMove);
    return rule;
}

WindowPlacement::Rule WindowPlacement::onScreenWithChrome(bool always, const QPoint& chrome)
{
    const Move move = always ? Move::Centre : Move::CentreIfPastFarEdge;
    Rule rule;
    // A negative chrome offset becomes a margin of 0, so the pull back never lets the content
    // start before the area's edge.
    rule.across = axis(move, PullBack::Always, std::max(0, chrome.x()));
    rule.down = axis(move, PullBack::Always, std::max(0, chrome.y()));
    return rule;
}

WindowPlacement::Rule WindowPlacement::beside(const QRect& other, int gap)
{
    Rule rule;
    rule.across = axis(Move::Beside);
    // Lines up vertically with the other rectangle's top, clamped into the area, and fails when
    // the window is taller than the area.
    rule.down = axis(Move::LineUp);
    rule.other = other;
    rule.gap = gap;
    return rule;
}
