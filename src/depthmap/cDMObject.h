#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

// One object of a depth map: a tool, its size, its anchor point, its grey and
// (for text) its words. Plain data; a new object is all zero: no tool, size
// 0, at (0, 0), black, no caption.
struct cDMObject
{
    // What ToolType holds.
    enum Tool : std::int64_t { Pointer = 0, Square = 1, Circle = 2, Triangle = 3, Text = 4 };

    std::int64_t ToolType = Pointer;
    // Side of a square, diameter of a circle, rows below a triangle's apex,
    // text size in points.
    std::int64_t ToolSize = 0;
    // The anchor: a square's top-left corner, a circle's centre, a
    // triangle's apex, the left end of a text's baseline.
    std::int64_t X = 0;
    std::int64_t Y = 0;
    // Always a grey: red, green and blue equal.
    QColor ToolColor = QColor(0, 0, 0);
    QString Caption;
};
