#pragma once

#include <QFileDevice>
#include <QString>
#include <optional>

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

// Checks the PDF file at `path` a print has just written, which the user
// knows as `shownName`. "" when it is whole, or cannot be checked (a device
// or pipe, which has no length to go by; a file that cannot be read back).
// Otherwise the file is removed and the answer says why it was not whole,
// for the user.
QString checkPdf(const QString& path, const QString& shownName);

// Qt's PDF writer empties the file it is given as the print begins: over an
// earlier file, a print that fails (a full disk) or is ended half-way would
// leave nothing of it. So the print goes to a new file beside it, which
// takes its place in one step only once it is whole, as a saved picture
// does. Through a link, the file the link names is the one replaced, as the
// writer would have filled it, and the link stays.
class PdfReplacement
{
public:
    // Makes the new, empty file for a print to the PDF file at `path`.
    explicit PdfReplacement(const QString& path);
    // Removes the new file unless it has been put in place.
    ~PdfReplacement();
    PdfReplacement(const PdfReplacement&) = delete;
    PdfReplacement& operator=(const PdfReplacement&) = delete;

    // The file to print to: the new one; or `path` itself where it names no
    // file to replace but a device or a pipe, which the print goes straight
    // to. Empty where the print could not write: no file can be made beside
    // the one named (its folder is not writable, or is not there), or the
    // file there may not be written.
    QString printPath() const { return m_printPath; }

    // After the print, which went through when `printed`: checks the new
    // file and then puts it in place, with the permissions of the file it
    // replaces, or those of any new file. "" when it is in place, or when
    // the print was not the file's to put (`printed` false, or a device);
    // otherwise why not, for the user. Only a file put in place stays.
    QString finish(bool printed);

private:
    QString m_shownName;
    QString m_printPath;
    QString m_target;    // the file to replace; empty for a device or pipe
    QString m_temporary; // the new file, until it is put in place
    // Those of the file replaced; none when there was none.
    std::optional<QFileDevice::Permissions> m_keptPermissions;
};

} // namespace PrintedFile
