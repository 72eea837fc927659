#include "floating/frmFloatingObjects.h"

frmFloatingObjects* frmFloatingObjects::instance()
{
    return implicitInstance<frmFloatingObjects>();
}

frmFloatingObjects::frmFloatingObjects()
{
    setWindowTitle(QStringLiteral("frmFloatingObjects"));
}
