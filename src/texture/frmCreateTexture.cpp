#include "texture/frmCreateTexture.h"

frmCreateTexture* frmCreateTexture::instance()
{
    return implicitInstance<frmCreateTexture>();
}

frmCreateTexture::frmCreateTexture()
{
    setWindowTitle(QStringLiteral("frmCreateTexture"));
}
