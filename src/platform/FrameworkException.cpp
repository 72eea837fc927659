/*
 * Builds the program's exceptions. Each named factory pairs one Kind with the caller's text. That
 * text is kept both as a QString for display and as the std::runtime_error what() text.
 */
#include "platform/FrameworkException.h"

// what() receives a UTF-8 std::string copy of the message, so a handler that catches only
// std::exception still sees the words.
FrameworkException::FrameworkException(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{
}

FrameworkException FrameworkException::nilObject(const QString& what)
{
    return FrameworkException(Kind::NilObject, what);
}

FrameworkException FrameworkException::outOfBounds(const QString& what)
{
    return FrameworkException(Kind::OutOfBounds, what);
}

FrameworkException FrameworkException::unsupportedFormat(const QString& what)
{
    return FrameworkException(Kind::UnsupportedFormat, what);
}

FrameworkException FrameworkException::io(const QString& what)
{
    return FrameworkException(Kind::IO, what);
}

FrameworkException FrameworkException::outOfMemory(const QString& what)
{
    return FrameworkException(Kind::OutOfMemory, what);
}

FrameworkException FrameworkException::threadAccess(const QString& what)
{
    return FrameworkException(Kind::ThreadAccess, what);
}

FrameworkException FrameworkException::cancelled(const QString& what)
{
    return FrameworkException(Kind::Cancelled, what);
}
