/*
 * Starts this same executable again with "--child" and a role name first, and waits up to two
 * minutes for it; in the child, main() calls runChildRole, which finds those arguments and runs
 * the role. The file-size limit and the switch to nobody are set in the child between fork and
 * exec, so this process keeps its own limits and user. Only the child's standard output comes back
 * in Result.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstring>
#include <grp.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace ChildProcess {

namespace {
const char* const ChildFlag = "--child";
// nobody and nogroup.
constexpr uid_t NobodyId = 65534;
constexpr gid_t NogroupId = 65534;
}

bool dropsToOrdinaryUser()
{
    // Effective user 0 is the superuser, the only user here that may become nobody and nogroup.
    return ::geteuid() == 0;
}

uid_t ordinaryUserId()
{
    return dropsToOrdinaryUser() ? NobodyId : ::geteuid();
}

gid_t ordinaryGroupId()
{
    return dropsToOrdinaryUser() ? NogroupId : ::getegid();
}

Result run(const QString& role, const QStringList& arguments, const Options& options)
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{QString::fromLatin1(ChildFlag), role} + arguments);
    // The child's standard error goes straight to this process's, so only its standard output is
    // read back.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!options.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : options.environment) {
            const qsizetype equals = setting.indexOf(QLatin1Char('='));
            // Each setting splits at its first '=', so a value may itself hold '='; it adds to or
            // replaces a variable of this process's environment.
            environment.insert(setting.left(equals), setting.mid(equals + 1));
        }
        process.setProcessEnvironment(environment);
    }
    const bool limited = options.fileSizeLimit >= 0;
    const rlim_t limit = limited ? static_cast<rlim_t>(options.fileSizeLimit) : RLIM_INFINITY;
    const bool drop = options.asOrdinaryUser && dropsToOrdinaryUser();
    // Runs in the child between fork and exec: system calls alone, which
    // are safe there. A child that cannot become the ordinary user must not
    // go on as the superuser, whose test would prove nothing.
    process.setChildProcessModifier([limited, limit, drop] {
        if (limited) {
            struct rlimit fileSize;
            fileSize.rlim_cur = limit;
            // The hard limit goes down too, so the child cannot raise it again.
            fileSize.rlim_max = limit;
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        // Supplementary groups, then the group, then the user: once the user is nobody, the groups
        // can no longer be changed. Exit code 126 marks this failure.
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(NogroupId) != 0 || ::setuid(NobodyId) != 0))
            ::_exit(126);
    });
    Result result;
    process.start();
    // After 120 seconds the child is killed and waited for; the result keeps exitedNormally false
    // and exitCode -1, with a note in place of output.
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

Result runUnderFileSizeLimit(qint64 limitBytes, const QString& role, const QStringList& arguments)
{
    Options options;
    options.fileSizeLimit = limitBytes;
    return run(role, arguments, options);
}

bool runChildRole(int argc, char** argv, const std::map<QString, Role>& roles, int* exitCode)
{
    // Not a child unless argv[1] is exactly "--child" and a role name follows; false lets main()
    // go on to the tests.
    if (argc < 3 || std::strcmp(argv[1], ChildFlag) != 0)
        return false;
    // A role that needs more than the core (message boxes) runs in the
    // application main() has made already.
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Index 2 is the role and the rest are its arguments; an unknown role exits with 125.
    const auto role = roles.find(arguments.at(2));
    *exitCode = role == roles.end() ? 125 : role->second(arguments.mid(3));
    return true;
}

} // namespace ChildProcess
