#include "hiddenimage/frmHiddenImage.h"

frmHiddenImage* frmHiddenImage::instance()
{
    return implicitInstance<frmHiddenImage>();
}

frmHiddenImage::frmHiddenImage()
{
    setWindowTitle(QStringLiteral("frmHiddenImage"));
}
