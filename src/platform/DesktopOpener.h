#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Opens a local file with the desktop's opener and hears how that went.
// Qt starts the opener detached and reports success as soon as it has
// started, so an opener that starts and then fails (xdg-open without a
// browser ends with status 3) would pass unnoticed; this one watches it
// from the event loop instead, and never waits for it.
namespace DesktopOpener {

// How long an opener is watched. One still running then has, as far as
// anyone can tell, opened the file: xdg-open's generic mode runs as long as
// the browser it started, whose own end says nothing about the opening.
constexpr int WatchMilliseconds = 5000;

// The opener Qt's own services start for a file: xdg-open on the PATH, on
// a Unix desktop outside a sandbox (inside Flatpak or Snap Qt goes through
// the desktop portal). "" where there is none; the caller then leaves the
// opening to Qt.
QString find();

// Starts `opener` on `file` and returns at once. `failed` is called, always
// from the event loop and never from within this call, when the opener
// could not be started or ends with a failure status (or a signal) within
// WatchMilliseconds. The opener is never stopped by the program: it may
// run as long as it likes, and outlives the program when that quits first.
// One that ends while the program runs is reaped.
void start(const QString& opener, const QUrl& file, std::function<void()> failed);

// Openers still watched: started less than WatchMilliseconds ago and not
// yet seen to end.
int watched();

} // namespace DesktopOpener
