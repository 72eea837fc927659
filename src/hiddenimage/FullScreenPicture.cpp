/*
 * Builds the full-screen viewer's image. placement shrinks the stereogram with HiddenImageFit and
 * centres it, and compose paints a black view-sized picture and draws the stereogram at that spot,
 * resampling only when the fitted size differs.
 */
#include "hiddenimage/FullScreenPicture.h"

#include "hiddenimage/HiddenImageFit.h"
#include "hiddenimage/ScaledPicture.h"
#include "platform/Graphics.h"

QRect FullScreenPicture::placement(const QSize& stereogram, const QSize& view)
{
    const QSize shown = HiddenImageFit::shrinkToFit(stereogram, view);
    // Integer halving puts an odd leftover pixel on the right or bottom; for example, a view 1000
    // wide and a picture 801 wide give 99 pixels on the left and 100 on the right.
    return QRect((view.width() - shown.width()) / 2, (view.height() - shown.height()) / 2,
                 shown.width(), shown.height());
}

PicturePtr FullScreenPicture::compose(const Picture& stereogram, const QSize& view)
{
    PicturePtr result = Picture::create(view.width(), view.height());
    Graphics g(*result);
    g.setForeColor(Qt::black);
    g.fillRect(0, 0, view.width(), view.height());
    const QRect at = placement(stereogram.size(), view);
    // Equal sizes mean no shrink step was taken, so the original is drawn directly without making
    // a scaled copy.
    if (at.size() == stereogram.size()) {
        g.drawPicture(stereogram, at.left(), at.top());
    } else {
        PicturePtr shrunk = ScaledPicture::make(stereogram, at.width(), at.height());
        g.drawPicture(*shrunk, at.left(), at.top());
    }
    return result;
}
