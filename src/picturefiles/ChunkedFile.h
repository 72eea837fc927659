#pragma once

#include <QIODevice>
#include <QtGlobal>
#include <vector>

// Reads a file front to back through one small buffer that is used again
// and again. A decoder sees the bytes where they lie in the buffer, so a
// large file is never copied whole into fresh memory (whose first touch
// costs a page fault per 4 KiB) before its pixels are made.
class ChunkedFile
{
public:
    // `size` is the file's length as it was when opened; reading stops at
    // the true end all the same, should the file shrink meanwhile.
    ChunkedFile(QIODevice& device, qint64 size);

    qint64 size() const { return m_size; }
    // Bytes handed out so far, counted from the start of the file.
    qint64 position() const { return m_consumed; }
    // Bytes of the file not yet handed out, by its length when opened.
    qint64 remaining() const { return m_size - m_consumed; }

    // Makes at least `count` bytes available at data(); false when the file
    // ends first (data() then holds what there was, available() says how much).
    bool ensure(qint64 count);
    const uchar* data() const { return m_buffer.data() + m_start; }
    qint64 available() const { return m_end - m_start; }
    void consume(qint64 count);
    // Passes over `count` bytes; false when the file ends first.
    bool skip(qint64 count);
    // Fills the buffer as far as it goes; false when nothing more could be read.
    bool fill();
    // Goes back to an earlier position, so that a decoder can walk its data
    // once to check it and again to decode it. Bytes still in the buffer
    // are handed out again as they are; from further back the device is
    // read again, which needs a device that can seek. False when the
    // position is ahead or the device cannot go back.
    bool rewindTo(qint64 position);

private:
    QIODevice& m_device;
    qint64 m_origin;  // the device's position when the file was handed over
    qint64 m_size;
    qint64 m_consumed = 0;
    std::vector<uchar> m_buffer;
    qint64 m_start = 0;
    qint64 m_end = 0;
    bool m_ended = false;
};
