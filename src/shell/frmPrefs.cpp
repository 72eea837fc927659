#include "shell/frmPrefs.h"

frmPrefs* frmPrefs::instance()
{
    return implicitInstance<frmPrefs>();
}

frmPrefs::frmPrefs()
{
    setWindowTitle(QStringLiteral("frmPrefs"));
}
