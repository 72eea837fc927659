#include "shell/frmMain.h"

frmMain* frmMain::instance()
{
    return implicitInstance<frmMain>();
}

frmMain::frmMain()
{
    setWindowTitle(QStringLiteral("frmMain"));
}
