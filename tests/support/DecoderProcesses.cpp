/*
 * Reads /proc directly. childrenOf scans every numeric entry's stat file for the parent; server()
 * takes the child of this process whose command line holds "--serve"; decoding() keeps the
 * server's children that have DecoderProtocol::FileDescriptor open.
 */
#include "DecoderProcesses.h"

#include "picturefiles/DecoderProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

QList<pid_t> DecoderProcesses::childrenOf(pid_t parent)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may hold spaces or ')', so the fields start two bytes
        // past the last ')': field 0 is the state, field 1 the parent.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // A process ended and not yet waited for is not running.
        if (fields.size() > 1 && fields[1].toInt() == parent && fields[0] != "Z")
            found << pid;
    }
    return found;
}

pid_t DecoderProcesses::server()
{
    for (const pid_t pid : childrenOf(::getpid())) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains("--serve"))
            return pid;
    }
    return -1;
}

QList<pid_t> DecoderProcesses::decoding()
{
    QList<pid_t> found;
    for (const pid_t pid : childrenOf(server())) {
        if (QFileInfo::exists(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(DecoderProtocol::FileDescriptor)))
            found << pid;
    }
    return found;
}
