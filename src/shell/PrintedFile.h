#pragma once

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
// leave nothing of it. So the print goes to a new file first, and the
// earlier file is touched only once that one is whole.
//
// Where it keeps the file the user had, the new file is made beside it and
// takes its place in one step, as a saved picture does: a stop at any
// moment leaves the earlier file or the whole new one. That needs a folder
// that lets the user make and rename files, an earlier file the user owns
// (a new file would be the user's, and a sticky folder lets only a file's
// owner rename over it), with no other name (which would keep the old
// contents), a group the new file can be given and no access list (which a
// new file would not have). Otherwise the print is copied over the earlier
// file, which stays the same file, with its owner, group, permissions and
// every name it has. A file new to the folder is made beside it as any
// other new file is.
//
// Through a link, the file the link names is the one replaced, as the writer
// would have filled it, and the link stays.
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
    // to. Empty where the print could not write, with whyNot() saying why.
    QString printPath() const { return m_printPath; }
    // Why no print can be made to the file, for the user: the file named
    // and the system's reason (a file the user may not write, a folder that
    // is not there or takes no new file). Empty while printPath() is not.
    QString whyNot() const { return m_whyNot; }

    // After the print, which went through when `printed`: checks the new
    // file, then puts it in place or copies it over the earlier file. "" when
    // that is done, or when the print was not the file's to put (`printed`
    // false, or a device); otherwise why not, for the user. Only a file put
    // in place stays; the earlier file is left as it was unless the copy
    // over it was under way.
    QString finish(bool printed);

private:
    QString failure(int error) const;
    QString putInPlace();
    QString copyOver();

    QString m_shownName;
    QString m_printPath;
    QString m_whyNot;
    QString m_target;    // the file to replace; empty for a device or pipe
    QString m_temporary; // the new file, until it is put in place or copied
    // The earlier file's permission bits, set on the new file that takes
    // its place; none for a file new to the folder.
    std::optional<unsigned> m_keptMode;
    // The earlier file, open for writing, where the print is copied over it.
    int m_copyTo = -1;
};

} // namespace PrintedFile
