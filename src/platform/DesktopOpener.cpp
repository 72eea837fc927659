#include "platform/DesktopOpener.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <utility>

namespace DesktopOpener {
namespace {

int watchedCount = 0;

// Openers that have not been seen to end. A QProcess kills its process
// when it is destroyed, so one is deleted only after its opener has ended;
// those still running when the program quits are left alone, and their
// openers run on. Never freed, so that they stay reachable to the end.
QSet<QProcess*>& running()
{
    static auto* processes = new QSet<QProcess*>;
    return *processes;
}

struct Watch
{
    std::function<void()> failed;
    bool on = true;

    // Ends the watch; true when it was still on, so that an opener is
    // judged once, by whichever comes first: its end or the time.
    bool end()
    {
        if (!on)
            return false;
        on = false;
        --watchedCount;
        return true;
    }
};

// From the event loop, so that nothing is shown from within a call that
// is still starting a process.
void tell(const std::function<void()>& failed)
{
    if (failed && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), failed, Qt::QueuedConnection);
}

} // namespace

QString find()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
#else
    return QString();
#endif
}

void start(const QString& opener, const QUrl& file, std::function<void()> failed)
{
    auto* process = new QProcess;
    process->setProgram(opener);
    // What Qt gives it: the file's address, percent-encoded.
    process->setArguments({QString::fromLatin1(file.toEncoded())});
    // The opener, and the browser it may start, keep the program's own
    // output and read nothing: a pipe to a program that has quit would end
    // them at their next message.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());

    auto watch = std::make_shared<Watch>();
    watch->failed = std::move(failed);
    ++watchedCount;
    running().insert(process);
    const auto ended = [process] {
        running().remove(process);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [watch, ended](int exitCode, QProcess::ExitStatus status) {
                         ended();
                         if (watch->end() && (status != QProcess::NormalExit || exitCode != 0))
                             tell(watch->failed);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [watch, ended](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        ended();
        if (watch->end())
            tell(watch->failed);
    });
    QTimer::singleShot(WatchMilliseconds, process, [watch] { watch->end(); });
    process->start();
}

int watched()
{
    return watchedCount;
}

} // namespace DesktopOpener
