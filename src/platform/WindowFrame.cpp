/*
 * Measures a window's frame as the margins between its frame geometry and its client geometry,
 * through a reader that tests can replace. It also remembers the last non-null frame noted, so
 * that expected() has something to use for a window that is not yet framed.
 */
#include "platform/WindowFrame.h"

#include <QWidget>

namespace {

QMargins g_lastNoted;

QMargins readFrame(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    // For example, outer left 90 and inner left 100 give a left margin of 10; an unframed window
    // gives all zeros.
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

WindowFrame::Reader& reader()
{
    static WindowFrame::Reader current;
    return current;
}

} // namespace

QMargins WindowFrame::drawn(const QWidget& window)
{
    return reader() ? reader()(window) : readFrame(window);
}

QMargins WindowFrame::expected(const QWidget& window)
{
    const QMargins frame = drawn(window);
    return frame.isNull() ? g_lastNoted : frame;
}

void WindowFrame::note(const QMargins& frame)
{
    if (!frame.isNull())
        g_lastNoted = frame;
}

void WindowFrame::forget()
{
    g_lastNoted = QMargins();
}

void WindowFrame::setReader(Reader reader)
{
    ::reader() = std::move(reader);
}
