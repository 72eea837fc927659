#pragma once

// Shared by the launcher, About box, preferences and floating-objects tests.

#include "ScriptedUserDialogs.h"
#include "platform/DesignWindow.h"
#include "shell/Module1Services.h"
#include "shell/Quitting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace WindowTests {

// The visible top-level windows (popups and tool tips aside).
inline QList<QWidget*> visibleWindows()
{
    QList<QWidget*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            result << w;
    }
    return result;
}

// Closes every window, discarding unsaved work, and forgets the quitting.
inline void closeEverything()
{
    ScriptedUserDialogs& dialogs = ScriptedUserDialogs::install();
    for (int i = 0; i < 8; ++i)
        dialogs.messageAnswers.push_back(UserDialogs::Button::Alternate);
    Quitting::Quit();
    // Windows made but never shown are not among the visible ones.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<DesignWindow*>(w); window && !window->isClosed())
            window->close();
    }
    DesignWindow::setApplicationQuitting(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScriptedUserDialogs::install();
}

// Runs the application's event loop, starting with `start`; returns the
// loop's exit code, or -1 when nothing ended it within the time.
inline int runEventLoop(const std::function<void()>& start, int timeoutMs = 10000)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(timeoutMs);
    QTimer::singleShot(0, start);
    return QApplication::exec();
}

// A help page beside the program for as long as the object lives, so that
// the help routine finds the page it is asked for.
class HelpPageBesideProgram
{
public:
    explicit HelpPageBesideProgram(const QString& page)
    {
        QDir folder(Module1::AppPath());
        m_createdFolder = !folder.exists(QStringLiteral("help")) && folder.mkdir(QStringLiteral("help"));
        m_path = folder.filePath(QStringLiteral("help/") + page);
        if (!QFile::exists(m_path)) {
            QFile file(m_path);
            m_createdFile = file.open(QIODevice::WriteOnly) && file.write("<html></html>") > 0;
        }
    }
    ~HelpPageBesideProgram()
    {
        if (m_createdFile)
            QFile::remove(m_path);
        if (m_createdFolder)
            QDir(Module1::AppPath()).rmdir(QStringLiteral("help"));
    }
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_createdFolder = false;
    bool m_createdFile = false;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace WindowTests
