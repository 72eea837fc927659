/*
 * Parses the decoding process's report as bytes arrive and checks each message against what the
 * program already knows. readFrom() either reads a pending band of pixels straight into the
 * picture or reads into a buffer and hands it to take(). take() and takeSaid() split the buffered
 * bytes into framed messages. message() validates each message and moves the state away from Going
 * on the first finished, failed or broken one.
 */
#include "picturefiles/DecoderReport.h"

#include "picturefiles/DecoderProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// The kinds of failure a reading can have; any other is none the decoding
// process may claim (a cancel is only ever the program's own).
bool failureKindAllowed(std::int32_t kind)
{
    switch (FrameworkException::Kind(kind)) {
    case FrameworkException::Kind::OutOfBounds:
    case FrameworkException::Kind::UnsupportedFormat:
    case FrameworkException::Kind::IO:
    case FrameworkException::Kind::OutOfMemory:
        return true;
    default:
        return false;
    }
}

} // namespace

DecoderReport::DecoderReport(QSize frame)
{
    if (frame.isValid() && !frame.isEmpty())
        m_frame = frame;
}

bool DecoderReport::readFrom(int fd)
{
    // Bytes already buffered must be placed first to keep their order, so the direct read happens
    // only when none are left; it takes at most 1 MiB per call.
    if (m_bandLeft > 0 && m_said.isEmpty()) {
        const ssize_t got = ::read(fd, m_bandAt, size_t(std::min<qint64>(m_bandLeft, qint64(1) << 20)));
        // An interrupted or would-block read is not the end, so true tells the caller to wait and
        // call again.
        if (got < 0)
            return errno == EINTR || errno == EAGAIN;
        if (got == 0)
            return false;
        m_bandAt += got;
        m_bandLeft -= got;
        return true;
    }
    char buffer[8192];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0)
        return false;
    take(buffer, got);
    return true;
}

void DecoderReport::take(const char* data, qsizetype size)
{
    if (m_state != State::Going || size <= 0)
        return;
    m_said.append(data, size);
    takeSaid();
}

void DecoderReport::takeSaid()
{
    qsizetype pos = 0;
    while (m_state == State::Going && pos < m_said.size()) {
        if (m_bandLeft > 0) {
            const qint64 part = std::min<qint64>(m_bandLeft, m_said.size() - pos);
            std::memcpy(m_bandAt, m_said.constData() + pos, size_t(part));
            m_bandAt += part;
            m_bandLeft -= part;
            pos += part;
            continue;
        }
        // A header is one type byte and a native-order 32-bit length; a partial header or payload
        // stays in m_said until more bytes come.
        if (pos + 5 > m_said.size())
            break;
        const auto type = std::uint8_t(m_said[pos]);
        std::uint32_t length = 0;
        std::memcpy(&length, m_said.constData() + pos + 1, 4);
        // The length is checked before waiting for the payload, so an unfinished message never
        // holds more than 4101 bytes.
        if (length > DecoderProtocol::MaxMessage) {
            m_state = State::Broken;
            break;
        }
        if (pos + 5 + qsizetype(length) > m_said.size())
            break;
        const char* payload = m_said.constData() + pos + 5;
        // The position moves past the message before it is handled, so pixels that follow a Rows
        // header in the same buffer are copied into the band on the next pass.
        pos += 5 + qsizetype(length);
        message(type, payload, length);
    }
    m_said.remove(0, pos);
}

void DecoderReport::message(std::uint8_t type, const char* payload, std::uint32_t length)
{
    switch (type) {
    case DecoderProtocol::Frame: {
        DecoderProtocol::FrameMessage frame;
        if (length != sizeof frame || m_picture) {
            m_state = State::Broken;
            return;
        }
        std::memcpy(&frame, payload, sizeof frame);
        // A frame the program could not read itself cannot be checked, so the report is set aside
        // rather than believed.
        if (m_frame.isEmpty()) {
            m_state = State::NotOurs;
            return;
        }
        if (QSize(frame.width, frame.height) != m_frame) {
            m_state = State::Broken;
            return;
        }
        m_picture = Picture::createToOverwrite(frame.width, frame.height);
        m_received.assign(size_t(frame.height), false);
        return;
    }
    case DecoderProtocol::Rows: {
        DecoderProtocol::RowsMessage rows;
        if (length != sizeof rows || !m_picture) {
            m_state = State::Broken;
            return;
        }
        std::memcpy(&rows, payload, sizeof rows);
        const int height = m_frame.height();
        // Comparing first with height - count cannot overflow; with height 100, first 90 and count
        // 20, 90 > 80 is refused.
        if (rows.first < 0 || rows.count < 1 || rows.first > height - rows.count) {
            m_state = State::Broken;
            return;
        }
        for (int y = rows.first; y < rows.first + rows.count; ++y) {
            if (m_received[size_t(y)]) {
                m_state = State::Broken;
                return;
            }
            m_received[size_t(y)] = true;
        }
        m_rowsReceived += rows.count;
        // Rows of 32-bit pixels lie end to end in the picture's memory.
        QImage& image = m_picture->image();
        m_bandAt = image.scanLine(rows.first);
        // For example, 3 rows of width 1000 expect 12000 pixel bytes next.
        m_bandLeft = qint64(image.width()) * 4 * rows.count;
        return;
    }
    case DecoderProtocol::Done:
        // Duplicate rows are refused above, so a count equal to the height means every row arrived
        // exactly once.
        if (length != 0 || !m_picture || m_rowsReceived != m_frame.height())
            m_state = State::Broken;
        else
            m_state = State::Done;
        return;
    case DecoderProtocol::Failure: {
        std::int32_t kind = 0;
        if (length < 4) {
            m_state = State::Broken;
            return;
        }
        std::memcpy(&kind, payload, 4);
        if (!failureKindAllowed(kind)) {
            m_state = State::Broken;
            return;
        }
        m_failureKind = FrameworkException::Kind(kind);
        m_failure = QString::fromUtf8(payload + 4, qsizetype(length) - 4);
        m_state = State::Failed;
        return;
    }
    default:
        m_state = State::Broken;
    }
}
