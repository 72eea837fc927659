// What a decoding process says is the program's most exposed input: the
// process may be running a hostile file's code. The bytes are its report
// pipe, after two that set the frame this program read and one that sets
// the size of the pieces the pipe gives them in.

#include "picturefiles/DecoderReport.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const QSize frame(1 + data[0] % 64, 1 + data[1] % 64);
    const size_t piece = 1 + data[2];
    data += 3;
    size -= 3;
    DecoderReport report(data[-3] == 255 ? QSize() : frame);
    try {
        for (size_t at = 0; at < size; at += piece)
            report.take(reinterpret_cast<const char*>(data + at), qsizetype(std::min(piece, size - at)));
    } catch (const FrameworkException&) {
        return 0;
    }
    // A picture is given only whole, and only of the frame read here.
    if (report.state() == DecoderReport::State::Done && (!report.picture() || report.picture()->image().size() != frame))
        std::abort();
    return 0;
}
