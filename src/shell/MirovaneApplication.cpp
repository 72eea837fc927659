#include "shell/MirovaneApplication.h"

#include "platform/FrameworkException.h"
#include "shell/Module1Services.h"

#include <QThread>
#include <exception>
#include <new>

MirovaneApplication::MirovaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool MirovaneApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(describeCurrentException());
    }
    return false;
}

QString MirovaneApplication::describeCurrentException()
{
    try {
        throw;
    } catch (const FrameworkException& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("There is not enough memory to complete this operation.");
    } catch (const std::exception& e) {
        return QStringLiteral("An unexpected error occurred: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

void MirovaneApplication::report(const QString& text)
{
    // Message boxes live on the main thread only; a failure while one is
    // already being shown must not open boxes without end.
    if (m_reporting || QThread::currentThread() != thread()) {
        qWarning("%s", qPrintable(text));
        return;
    }
    m_reporting = true;
    try {
        Module1::ShowMessageBox(text, 2);
    } catch (...) {
        qWarning("%s", qPrintable(text));
    }
    m_reporting = false;
}
