#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <sys/types.h>

// Runs a part of a test program in a child process of its own, for what the
// test process must not suffer itself: a file-size limit, under which one
// write too many would end the whole test run; or the rights of an ordinary
// user, which the superuser the tests may run as does not have.
namespace ChildProcess {

struct Result
{
    bool exitedNormally = false; // false: ended by a signal
    int exitCode = -1;
    QString output;              // standard output, as the child printed it
};

struct Options
{
    qint64 fileSizeLimit = -1; // ulimit -f, in bytes; none when negative
    // Run as ordinaryUserId() and ordinaryGroupId(), with no other groups,
    // where this process may choose (it is the superuser's); otherwise as
    // this process's user.
    bool asOrdinaryUser = false;
    QStringList environment;   // "NAME=value", over this process's
};

using Role = std::function<int(const QStringList& arguments)>;

// Starts this program again as "<program> --child <role> <arguments...>"
// as `options` say, and waits for it.
Result run(const QString& role, const QStringList& arguments, const Options& options);

// run() with the file-size limit (ulimit -f) at `limitBytes`.
Result runUnderFileSizeLimit(qint64 limitBytes, const QString& role, const QStringList& arguments);

// Whether a child run asOrdinaryUser is another user than this process:
// this process is the superuser's, whom file permissions do not bind.
bool dropsToOrdinaryUser();
// The user and group a child run asOrdinaryUser has: nobody's where this
// process is the superuser's, else this process's own.
uid_t ordinaryUserId();
gid_t ordinaryGroupId();

// For main(), before the tests: when the program was started as a child,
// runs the named role (in the application main() has made, else with a
// QCoreApplication of its own) and returns true with the role's exit code
// in `exitCode`.
bool runChildRole(int argc, char** argv, const std::map<QString, Role>& roles, int* exitCode);

} // namespace ChildProcess
