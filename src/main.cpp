#include "hiddenimage/HiddenImageThread.h"
#include "picturefiles/PictureDecoder.h"
#include "platform/FileSizeLimit.h"
#include "platform/KeyState.h"
#include "shell/App.h"
#include "shell/FileTypes1.h"
#include "shell/MirovaneApplication.h"
#include "shell/PictureChooser.h"
#include "shell/frmMain.h"

#include <QTimer>

int main(int argc, char* argv[])
{
    FileSizeLimit::failWritesInsteadOfEnding();
    FileTypes1::Initialize();
    MirovaneApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirovane"));
    QApplication::setApplicationVersion(QStringLiteral(MIROVANE_VERSION));
    KeyState::instance();

    App::instance()->Event_Open();
    frmMain::instance()->show();
    // The decoding server loads its libraries while the user looks at the
    // window, not when the first picture is chosen.
    QTimer::singleShot(0, &application, [] { PictureDecoder::prepare(); });

    const int result = application.exec();
    // A render or a picture read still running holds pictures the program
    // is about to free.
    HiddenImageThread::WaitForAll();
    PictureChooser::waitForReads();
    return result;
}
