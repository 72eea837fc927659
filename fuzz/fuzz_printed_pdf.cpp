// libFuzzer harness for the check that a PDF file a print has written is
// whole (PrintedFile::pdfIsWhole): any bytes, read from a buffer as the
// program reads the file. The check reads the file's end and the place its
// trailer points at, whatever the offsets say. Besides the sanitizers'
// findings, one promise is held: a file taken as whole is no longer whole
// with anything after its marker's line end, as the writer puts nothing
// there. A broken promise aborts with the file that broke it.
//
// Build and run (clang):
//   cmake --build build-fuzz --target fuzz_printed_pdf
//   ./build-fuzz/fuzz/fuzz_printed_pdf -dict=fuzz/printed_pdf.dict \
//       -max_total_time=600 corpus/printed_pdf fuzz/corpus/printed_pdf

#include "shell/PrintedFile.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace {

bool isWhole(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        std::abort();
    return PrintedFile::pdfIsWhole(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (isWhole(bytes) && isWhole(bytes + "x"))
        std::abort();
    return 0;
}
