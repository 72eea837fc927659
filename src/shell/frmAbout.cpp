#include "shell/frmAbout.h"

frmAbout* frmAbout::instance()
{
    return implicitInstance<frmAbout>();
}

frmAbout::frmAbout()
{
    setWindowTitle(QStringLiteral("frmAbout"));
}
