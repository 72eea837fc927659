#pragma once

#include <QString>
#include <stdexcept>

// The error kinds the rest of the program expects from the platform: a missing
// object, a value out of range, a format that cannot be read or written, an
// input/output failure, an allocation that could not be made and a
// user-interface call made off the main thread; and work the user
// cancelled.
class FrameworkException : public std::runtime_error
{
public:
    enum class Kind { NilObject, OutOfBounds, UnsupportedFormat, IO, OutOfMemory, ThreadAccess, Cancelled };

    FrameworkException(Kind kind, const QString& message);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

    static FrameworkException nilObject(const QString& what);
    static FrameworkException outOfBounds(const QString& what);
    static FrameworkException unsupportedFormat(const QString& what);
    static FrameworkException io(const QString& what);
    static FrameworkException outOfMemory(const QString& what);
    static FrameworkException threadAccess(const QString& what);
    // Work the user ended: nothing to tell them.
    static FrameworkException cancelled(const QString& what);

private:
    Kind m_kind;
    QString m_message;
};
