#pragma once

#include <QMargins>
#include <functional>

class QWidget;

// The frame a window manager draws around a window (its borders and title
// bar), as margins around the window's own rectangle.
//
// A window manager frames a window only some time after it shows, and
// says nothing of the frame before. Until then the frame it drew around a
// window of this program before stands in: it frames the windows of one
// program alike.
namespace WindowFrame {

// The frame drawn around `window`; none while it has not been framed.
QMargins drawn(const QWidget& window);
// The frame drawn around `window`, or while it has none, the last frame
// noted of another window; none before any was.
QMargins expected(const QWidget& window);
// Keeps a frame that was drawn, for windows still to be framed.
void note(const QMargins& frame);
// Forgets every frame noted.
void forget();

// Tests stand in for the window manager with a reader of their own; null
// puts the real one back.
using Reader = std::function<QMargins(const QWidget&)>;
void setReader(Reader reader);

} // namespace WindowFrame
