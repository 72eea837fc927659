#pragma once

#include "platform/Picture.h"

#include <QRgb>
#include <QString>
#include <functional>

class QWidget;

// The one way every window lets the user pick a picture file and opens it.
//
// The file is not opened while the open dialog's handler runs: the handler
// returns, the dialog goes and the window is painted again, and only then
// is the file read, on a thread of its own, so that the windows keep
// painting however long a file takes. Until the picture has arrived the
// busy cursor shows and clicks and keys are ignored; both are back before
// the window takes the picture, so whatever the window shows then can be
// answered. Nothing here runs the event loop from inside a handler.
class PictureChooser
{
public:
    struct Request
    {
        QString title;
        QString prompt;
        // The sample folder the dialog starts in when the preference asks
        // for it: "Textures", "Depthmaps", "Overlays" or "Objects".
        QString sampleKind;
        // What transparent parts of the picture are laid over.
        QRgb matte = qRgb(255, 255, 255);
    };
    // Given the opened picture, or null and the reason it could not be
    // opened (a text that can be shown as it stands).
    using Taken = std::function<void(const PicturePtr& picture, const QString& failure)>;

    // Shows the open dialog with the "All Images" file type. Returns false,
    // having done nothing else, when it is cancelled. Otherwise returns
    // true, and `taken` follows from the event loop once the file has been
    // opened; it does not follow when `window` has been closed meanwhile.
    // An exception that leaves `taken` is shown as a failure.
    static bool choose(QWidget* window, const Request& request, Taken taken);

    // What a window says when a picture could not be opened: its own words,
    // and below them, set apart as a save's or a print's failure sets its
    // reason apart, why; the words alone when there is no reason to give.
    static QString failureMessage(const QString& words, const QString& failure);

    // True from the close of a dialog in which a file was chosen until that
    // file's picture has arrived.
    static bool busy();
    // Returns once no file is being read any more; quitting waits here.
    static void waitForReads();
};
