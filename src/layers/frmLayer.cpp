#include "layers/frmLayer.h"

frmLayer* frmLayer::instance()
{
    return implicitInstance<frmLayer>();
}

frmLayer::frmLayer()
{
    setWindowTitle(QStringLiteral("frmLayer"));
}
