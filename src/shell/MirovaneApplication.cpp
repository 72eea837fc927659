#include "shell/MirovaneApplication.h"

#include "platform/HandlerGuard.h"

#include <QThread>

MirovaneApplication::MirovaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool MirovaneApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(HandlerGuard::describeCurrentException());
    }
    return false;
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
        HandlerGuard::report(text);
    } catch (...) {
        qWarning("%s", qPrintable(text));
    }
    m_reporting = false;
}
