/*
 * Turns the exception being handled into text for the user and shows it. On the main thread the
 * text appears in a message box; elsewhere it goes to the log.
 */
#include "platform/HandlerGuard.h"

#include "platform/FrameworkException.h"
#include "platform/UserDialogs.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>
#include <new>

namespace HandlerGuard {

QString memoryText()
{
    return QStringLiteral("Unable to allocate the required memory.");
}

QString describeCurrentException()
{
    try {
        // Rethrowing lets the catch clauses sort the exception by type. Outside a catch, a bare
        // throw calls std::terminate.
        throw;
    } catch (const FrameworkException& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return memoryText();
    } catch (const std::exception& e) {
        qWarning("unexpected exception: %s", e.what());
    } catch (...) {
        qWarning("unexpected exception of unknown type");
    }
    return QStringLiteral("An unexpected error occurred.");
}

void report(const QString& text)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or off its thread, no dialog can be made, so the text is only
    // logged.
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning("%s", qPrintable(text));
        return;
    }
    UserDialogs::showMessage(text, 2);
}

} // namespace HandlerGuard
