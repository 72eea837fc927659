#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstring>
#include <optional>
#include <sys/resource.h>

namespace ChildProcess {

namespace {
const char* const ChildFlag = "--child";
}

Result runUnderFileSizeLimit(qint64 limitBytes, const QString& role, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{QString::fromLatin1(ChildFlag), role} + arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const rlim_t limit = static_cast<rlim_t>(limitBytes);
    // Runs in the child between fork and exec: setrlimit alone, which is
    // safe there.
    process.setChildProcessModifier([limit] {
        struct rlimit fileSize;
        fileSize.rlim_cur = limit;
        fileSize.rlim_max = limit;
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    Result result;
    process.start();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("<the child did not finish>");
        return result;
    }
    result.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return result;
}

bool runChildRole(int argc, char** argv, const std::map<QString, Role>& roles, int* exitCode)
{
    if (argc < 3 || std::strcmp(argv[1], ChildFlag) != 0)
        return false;
    // A role that needs more than the core (message boxes) runs in the
    // application main() has made already.
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto role = roles.find(arguments.at(2));
    *exitCode = role == roles.end() ? 125 : role->second(arguments.mid(3));
    return true;
}

} // namespace ChildProcess
