/*
 * Points file descriptor 2 at an anonymous temporary file until text() or the destructor puts the
 * saved one back. restore() clears m_saved, so only its first call acts, and text() may come
 * before the destructor.
 */
#pragma once

#include <QByteArray>
#include <cstdio>
#include <unistd.h>

// What the process writes to its standard error while it lives.
class CapturedStandardError
{
public:
    CapturedStandardError() : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        if (m_file)
            dup2(fileno(m_file), STDERR_FILENO);
    }
    ~CapturedStandardError()
    {
        restore();
        if (m_file)
            std::fclose(m_file);
    }
    QByteArray text()
    {
        restore();
        QByteArray out;
        if (!m_file)
            return out;
        std::rewind(m_file);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            out.append(buffer, qsizetype(n));
        return out;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        // Text still buffered in stdio goes into the file before the descriptor is switched back,
        // or it would reach the real standard error instead.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved = -1;
};
