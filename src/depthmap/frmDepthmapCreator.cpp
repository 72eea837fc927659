#include "depthmap/frmDepthmapCreator.h"

frmDepthmapCreator* frmDepthmapCreator::instance()
{
    return implicitInstance<frmDepthmapCreator>();
}

frmDepthmapCreator::frmDepthmapCreator()
{
    setWindowTitle(QStringLiteral("frmDepthmapCreator"));
}
