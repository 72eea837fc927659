#pragma once

#include <QString>

class QIODevice;

// A print to a PDF file is done only when the file holds all of it. Qt's
// PDF writer reports no failed write, neither through the painter nor
// through the printer's state, and errno no longer holds the cause once the
// painter has ended: a full disk leaves an empty or cut file behind a print
// that looks done. So the file itself is checked afterwards.
namespace PrintedFile {

// Whether a PDF as Qt's writer makes it is all there: it ends with the
// end-of-file marker on a line of its own, and the offset the trailer gives
// for the cross-reference section points at one, before the trailer. A file
// cut short fails the first; one with a piece missing inside it (a failed
// write followed by writes that went through) fails the second, as the
// writer counts its offsets by what it meant to write. Reads at most a few
// dozen bytes, whatever the size.
bool pdfIsWhole(QIODevice& file);

// Why nothing more fits in the file at `path`, learnt by trying to add to
// it: the system's reason (a full disk, the file-size limit, a quota), or
// "" where more fits now. What the attempt adds stays: for a file about to
// be removed.
QString whyNoMoreFits(const QString& path);

// Checks the PDF file a print has just written. "" when it is whole, or
// cannot be checked (a device or pipe, which has no length to go by; a file
// that cannot be read back). Otherwise the file is removed and the answer
// says why it was not whole, for the user.
QString checkPdf(const QString& path);

} // namespace PrintedFile
