#pragma once

#include "platform/Picture.h"

#include <QRect>

// The full-screen viewer's picture: a black area of the viewer's size with
// the stereogram centred on it, at its own size when it fits and shrunk in
// 5 % steps when it does not. Never enlarged.
class FullScreenPicture
{
public:
    // Where the stereogram lands on a `view`-sized area.
    static QRect placement(const QSize& stereogram, const QSize& view);
    // Throws FrameworkException when the picture cannot be made.
    static PicturePtr compose(const Picture& stereogram, const QSize& view);
};
