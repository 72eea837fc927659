#pragma once

#include "picturefiles/PictureHeader.h"

#include <QtGlobal>

// The CPU time and memory a picture's decoding process is allowed, from
// the work its coding makes as its header tells it (PictureHeader): the
// bytes each decoder makes, every sample of its whole strips, tiles and
// blocks, at what a byte of that coding costs on its slowest legal
// content, and the memory of the picture, of the file where it is read
// whole, and of the decoders' own copies. A legal picture is never
// stopped by them, on a machine several times slower or busier than the
// one they were measured on (bench/decoder_limits.cpp); a file that makes
// a decoder work far past what its header claims is.
//
// The machine's free memory is no concern here: the caller caps the
// memory by it.
namespace DecoderLimits {

struct Allowance
{
    qint64 memoryBytes = 0;
    int cpuSeconds = 0;
};

// What the decoding costs beyond the process's own start, as measured on
// the slowest legal content of each coding: CPU time, and the most memory
// it holds at once.
struct Cost
{
    qint64 cpuNanoseconds = 0;
    qint64 memoryBytes = 0;
};

// The process's own: its libraries, its threads' stacks and the libraries'
// working memory, and the time to start them up. No allowance is below.
constexpr qint64 MemoryFloor = qint64(768) << 20;
constexpr int CpuFloorSeconds = 3;
// The allowance over the cost: CPU time for the same decoding doubles on
// this machine with other work on it, and a slower machine takes longer
// still; memory is the same on every machine, but for the allocator's
// rounding and what no measurement met.
constexpr int CpuMargin = 3;
constexpr int MemoryMarginPercent = 150;

Cost cost(const PictureHeader::Header& header);
Allowance allowance(const PictureHeader::Header& header);

} // namespace DecoderLimits
