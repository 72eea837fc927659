#pragma once

#include "platform/FrameworkException.h"
#include "shell/Module1Services.h"

#include <QString>
#include <exception>
#include <new>

// Runs one handler of the layer tools: an exception must not leave a Qt
// handler (it would end the program), so it is reported as a failure.
template <class Handler>
void guardedHandler(Handler&& handler)
{
    try {
        handler();
    } catch (const FrameworkException& e) {
        Module1::ShowMessageBox(e.message(), 2);
    } catch (const std::bad_alloc&) {
        Module1::ShowMessageBox(QStringLiteral("There is not enough memory to finish this."), 2);
    } catch (const std::exception& e) {
        Module1::ShowMessageBox(QString::fromLocal8Bit(e.what()), 2);
    }
}
