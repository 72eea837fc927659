#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

// Runs a part of a test program in a child process of its own, for what the
// test process must not suffer itself: a file-size limit, under which one
// write too many would end the whole test run.
namespace ChildProcess {

struct Result
{
    bool exitedNormally = false; // false: ended by a signal
    int exitCode = -1;
    QString output;              // standard output, as the child printed it
};

using Role = std::function<int(const QStringList& arguments)>;

// Starts this program again as "<program> --child <role> <arguments...>"
// with its file-size limit (ulimit -f) at `limitBytes`, and waits for it.
Result runUnderFileSizeLimit(qint64 limitBytes, const QString& role, const QStringList& arguments);

// For main(), before the tests: when the program was started as a child,
// runs the named role (in the application main() has made, else with a
// QCoreApplication of its own) and returns true with the role's exit code
// in `exitCode`.
bool runChildRole(int argc, char** argv, const std::map<QString, Role>& roles, int* exitCode);

} // namespace ChildProcess
