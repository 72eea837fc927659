#pragma once

#include <cstdint>

// How the program, the decoding server and a decoding process speak.
//
// The program asks the server for a decoding process with one datagram
// on the server's socket: the process's arguments, each ended by a
// nought, with three descriptors: the picture file, the writing end of
// the report pipe and the server's end of a status socket.
//
// On the status socket the server answers with a Started message and the
// process's pidfd, and once the process has ended, an Ended message.
//
// On the report pipe the decoding process says, in this order, messages
// of one type byte, a 32-bit length and that many bytes:
//   Frame   the checks passed: a picture of this size is being decoded;
//   Rows    rows of the picture, their pixels following at once;
//   Done    every row was sent;
// or, at any point before Done, Failure: a FrameworkException kind and
// its message in UTF-8. The program believes none of it beyond what it
// can check: the frame must be the one it read from the file itself,
// every row arrives once, and a failure is one a reading can have.
namespace DecoderProtocol {

// Where the decoding process finds its file and its pipe: above every
// descriptor it may open (its limit on descriptors is below them), so no
// library's descriptor is ever one of them.
constexpr int FileDescriptor = 60;
constexpr int ReportDescriptor = 61;
constexpr int DescriptorLimit = 32;

enum Type : std::uint8_t { Frame = 'F', Rows = 'R', Done = 'D', Failure = 'E' };

struct FrameMessage
{
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct RowsMessage
{
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// A Failure's text is cut to this many bytes.
constexpr std::uint32_t MaxMessage = 4096;

// The server's answers on a status socket.
struct Started
{
    std::int32_t pid = 0;  // as the program sees it
};

struct Ended
{
    std::int32_t status = 0;        // as waitpid gives it
    std::int64_t cpuMicroseconds = 0;  // user and system time, all threads
};

} // namespace DecoderProtocol
