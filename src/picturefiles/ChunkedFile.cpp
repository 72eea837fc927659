/*
 * Reads a device front to back through one reused buffer: ensure() widens the window of unconsumed
 * bytes between m_start and m_end through fill(), consume() moves m_start and the running position
 * forward, and rewindTo() goes back within the buffer or by seeking. fill() slides the unconsumed
 * bytes to the front before each read, so consumed bytes stay readable only until then.
 */
#include "picturefiles/ChunkedFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 chunkSize = qint64(256) << 10;

} // namespace

ChunkedFile::ChunkedFile(QIODevice& device, qint64 size) : m_device(device), m_origin(device.pos()), m_size(size)
{
    // At most one chunk; a zero-length file still gets a one-byte buffer.
    m_buffer.resize(size_t(std::min(chunkSize, std::max<qint64>(size, 1))));
}

bool ChunkedFile::fill()
{
    if (m_ended)
        return false;
    if (m_start > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_start, size_t(m_end - m_start));
        m_end -= m_start;
        m_start = 0;
    }
    if (m_end == qint64(m_buffer.size()))
        return true;
    const qint64 got = m_device.read(reinterpret_cast<char*>(m_buffer.data() + m_end), qint64(m_buffer.size()) - m_end);
    if (got <= 0) {
        // A read that gives nothing stops all later fills until rewindTo() clears this flag.
        m_ended = true;
        return false;
    }
    m_end += got;
    return true;
}

bool ChunkedFile::ensure(qint64 count)
{
    if (available() >= count)
        return true;
    if (count > qint64(m_buffer.size())) {
        // One request larger than the buffer (a very wide scan line): the
        // buffer grows to it, once.
        std::vector<uchar> larger(static_cast<size_t>(count));
        std::memcpy(larger.data(), data(), size_t(available()));
        m_end = available();
        m_start = 0;
        m_buffer.swap(larger);
    }
    while (available() < count) {
        if (!fill())
            return false;
    }
    return true;
}

void ChunkedFile::consume(qint64 count)
{
    // Clamped, so the position never counts bytes that were never made available.
    count = std::min(count, available());
    m_start += count;
    m_consumed += count;
}

bool ChunkedFile::skip(qint64 count)
{
    while (count > 0) {
        if (available() == 0 && !fill())
            return false;
        const qint64 step = std::min(count, available());
        consume(step);
        count -= step;
    }
    return true;
}

bool ChunkedFile::rewindTo(qint64 position)
{
    if (position < 0 || position > m_consumed)
        return false;
    const qint64 back = m_consumed - position;
    // Consumed bytes stay in the buffer until the next fill moves the
    // unconsumed ones to its front.
    if (back <= m_start) {
        m_start -= back;
        m_consumed = position;
        return true;
    }
    // Positions count from m_origin, where the device stood when the file was handed over.
    if (m_device.isSequential() || !m_device.seek(m_origin + position))
        return false;
    m_start = 0;
    m_end = 0;
    m_consumed = position;
    m_ended = false;
    return true;
}
