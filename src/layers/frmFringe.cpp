#include "layers/frmFringe.h"

frmFringe* frmFringe::instance()
{
    return implicitInstance<frmFringe>();
}

frmFringe::frmFringe()
{
    setWindowTitle(QStringLiteral("frmFringe"));
}
