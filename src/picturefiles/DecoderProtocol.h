#pragma once

#include <cstdint>

// What the decoding process tells the program, on a pipe: messages of one
// type byte, a 32-bit length and that many bytes, in this order:
//   Limits  once the picture's header is read and the limits are set;
//   Pixels  the picture's size, its rows of 32-bit pixels following at once;
//   Failure the reading failed: a FrameworkException kind and its message
//           in UTF-8.
// The process's descriptors: the picture file and the pipe's writing end.
namespace DecoderProtocol {

constexpr int FileDescriptor = 3;
constexpr int ReportDescriptor = 4;

enum Type : std::uint8_t { Limits = 'L', Pixels = 'P', Failure = 'E' };

struct LimitsMessage
{
    std::int32_t width = 0;  // 0 where the header could not be read
    std::int32_t height = 0;
    std::int64_t memoryBytes = 0;
    // The memory limit is the machine's free memory (or a limit the
    // process was started under), not the picture's own allowance.
    std::int32_t memoryIsMachine = 0;
    std::int32_t cpuSeconds = 0;
};

struct PixelsMessage
{
    std::int32_t width = 0;
    std::int32_t height = 0;
};

constexpr std::uint32_t MaxMessage = 1 << 16;

} // namespace DecoderProtocol
