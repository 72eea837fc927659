#include "shell/PrintedFile.h"

#include "platform/Sentence.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace PrintedFile {
namespace {

// Holds "startxref", an offset of any length a file can have, the marker
// and their line ends, with room to spare.
constexpr qint64 TailBytes = 96;
constexpr char Marker[] = "%%EOF";
constexpr qsizetype MarkerLength = sizeof(Marker) - 1;
constexpr char Keyword[] = "startxref";
constexpr qsizetype KeywordLength = sizeof(Keyword) - 1;

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A run of digits at `at` in `text`; its end, or -1 when there is none.
qsizetype skipDigits(const QByteArray& text, qsizetype at)
{
    const qsizetype start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at > start ? at : -1;
}

qsizetype skipSpaces(const QByteArray& text, qsizetype at)
{
    while (at < text.size() && (text[at] == ' ' || isLineEnd(text[at])))
        ++at;
    return at;
}

// What the trailer's offset points at begins a cross-reference section:
// a table ("xref"), or a stream, which is an object ("12 0 obj").
bool beginsCrossReference(const QByteArray& start)
{
    if (start.startsWith("xref"))
        return true;
    qsizetype at = skipDigits(start, 0);
    if (at < 0 || at >= start.size() || start[at] != ' ')
        return false;
    at = skipDigits(start, at + 1);
    return at >= 0 && start.mid(skipSpaces(start, at), 3) == "obj";
}

constexpr int MaxLinkDepth = 128;
constexpr int MaxNameAttempts = 100;
// What the file system allows in a name, less the suffix and its dot.
constexpr qsizetype MaxBaseNameBytes = 255 - 7;

// A file new to the folder is made as any other is, with what the umask
// leaves of read and write for all; a new file that is to take an earlier
// one's permissions, or only to be copied, is the owner's alone until then.
constexpr mode_t NewFileMode = 0666;
constexpr mode_t PrivateFileMode = 0600;
constexpr size_t CopyChunk = 256 * 1024;

QString randomSuffix()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof(Letters) - 1))]);
    return suffix;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes a new, empty file in `folder` named `base` and a random suffix; its
// path, or "" with the system's reason in `error`.
QString makeNewFile(const QString& folder, const QString& base, mode_t mode, int* error)
{
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        const QString candidate = folder + QLatin1Char('/') + base + QLatin1Char('.') + randomSuffix();
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        *error = errno;
        // Only a name already taken is worth another try.
        if (*error != EEXIST)
            return QString();
    }
    return QString();
}

// Whether the file has an access list beyond its permission bits.
bool hasAccessList(const QByteArray& path)
{
    return ::getxattr(path.constData(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// What decides whether a new file renamed over an earlier one keeps the
// file the user had.
struct EarlierFile
{
    bool newFileBeside = false; // the folder let the user make one
    bool ownedByUser = false;
    bool oneName = false;
    bool groupKept = false;     // the new file beside it took its group
    bool accessList = false;
};

bool renameKeepsIt(const EarlierFile& earlier)
{
    return earlier.newFileBeside && earlier.ownedByUser && earlier.oneName && earlier.groupKept && !earlier.accessList;
}

// Writes all of `size` bytes at `offset`, or says why not.
int writeAll(int fd, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // A write that took nothing and said nothing: no more fits.
        if (written == 0)
            return ENOSPC;
        data += written;
        size -= written;
        offset += written;
    }
    return 0;
}

// Makes the folder's new entry last through a power cut. A file system
// that cannot sync a folder has done what it can; the file is in place.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool pdfIsWhole(QIODevice& file)
{
    if (file.isSequential())
        return false;
    const qint64 size = file.size();
    const qint64 tailStart = std::max<qint64>(0, size - TailBytes);
    if (!file.seek(tailStart))
        return false;
    const QByteArray tail = file.read(size - tailStart);
    if (tail.size() != size - tailStart)
        return false;

    // The writer ends every file with the marker and one line end.
    qsizetype markerEnd = tail.size();
    if (tail.endsWith("\r\n"))
        markerEnd -= 2;
    else if (!tail.isEmpty() && isLineEnd(tail.back()))
        markerEnd -= 1;
    else
        return false;
    const qsizetype marker = markerEnd - MarkerLength;
    if (marker < 1 || tail.mid(marker, MarkerLength) != Marker || !isLineEnd(tail[marker - 1]))
        return false;

    // "startxref", the offset alone on the next line, then the marker.
    const qsizetype keyword = tail.lastIndexOf(Keyword, marker);
    if (keyword < 0)
        return false;
    const QByteArray number = tail.mid(keyword + KeywordLength, marker - keyword - KeywordLength).trimmed();
    // More digits than any file's length has are not an offset.
    if (number.isEmpty() || number.size() > 15 || !std::all_of(number.begin(), number.end(), isDigit))
        return false;
    const qint64 offset = number.toLongLong();
    // The section comes before the trailer that points at it.
    const qint64 keywordAt = tailStart + keyword;
    if (offset >= keywordAt || !file.seek(offset))
        return false;
    return beginsCrossReference(file.read(std::min<qint64>(32, keywordAt - offset)));
}

QString whyNoMoreFits(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return QString();
    // More than a block, so that the tail of a partly filled last block
    // cannot take it all in.
    const QByteArray probe(64 * 1024, '\0');
    // A write that fits in part returns what it wrote; the next one fails
    // with the reason.
    for (qint64 done = 0; done < probe.size();) {
        const qint64 written = file.write(probe.constData() + done, probe.size() - done);
        if (written <= 0)
            break;
        done += written;
    }
    QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString();
    // A network file system may tell only when the file is closed. Closing
    // clears an earlier error, so that one was taken first.
    file.close();
    if (reason.isEmpty() && file.error() != QFileDevice::NoError)
        reason = file.errorString();
    return reason;
}

QString checkPdf(const QString& path, const QString& shownName)
{
    if (!QFileInfo(path).isFile())
        return QString();
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || pdfIsWhole(file))
            return QString();
    }
    const QString reason = whyNoMoreFits(path);
    QFile::remove(path);
    if (reason.isEmpty())
        return QStringLiteral("“%1” was not written whole.").arg(shownName);
    return QStringLiteral("“%1” could not be written: %2").arg(shownName, Sentence::ended(reason));
}

PdfReplacement::PdfReplacement(const QString& path) : m_shownName(QFileInfo(path).fileName())
{
    // Each link in turn, as the writer's open would have followed them.
    QFileInfo named(path);
    for (int depth = 0; named.isSymLink(); ++depth) {
        if (depth == MaxLinkDepth) {
            m_whyNot = failure(ELOOP);
            return;
        }
        named.setFile(named.symLinkTarget());
    }
    if (named.exists() && !named.isFile()) {
        m_printPath = path;
        return;
    }
    m_target = named.absoluteFilePath();
    const QByteArray target = QFile::encodeName(m_target);
    struct stat earlierStat;
    const bool earlier = ::stat(target.constData(), &earlierStat) == 0 && S_ISREG(earlierStat.st_mode);
    // A file the user may not write stays as out of reach as it was to the
    // writer, whatever its folder allows.
    if (earlier && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        m_whyNot = failure(errno);
        return;
    }
    const QString folder = named.absolutePath();
    // A name that leaves no room for the suffix still gets a file beside it.
    const QString base = QFile::encodeName(named.fileName()).size() <= MaxBaseNameBytes ? named.fileName()
                                                                                         : QStringLiteral("print");
    int error = 0;
    m_temporary = makeNewFile(folder, base, earlier ? PrivateFileMode : NewFileMode, &error);
    if (!earlier) {
        if (m_temporary.isEmpty())
            m_whyNot = failure(error);
        m_printPath = m_temporary;
        return;
    }

    EarlierFile facts;
    facts.newFileBeside = !m_temporary.isEmpty();
    facts.ownedByUser = earlierStat.st_uid == ::geteuid();
    facts.oneName = earlierStat.st_nlink == 1;
    facts.accessList = hasAccessList(target);
    facts.groupKept = facts.newFileBeside
        && ::chown(QFile::encodeName(m_temporary).constData(), static_cast<uid_t>(-1), earlierStat.st_gid) == 0;
    if (renameKeepsIt(facts)) {
        m_keptMode = earlierStat.st_mode & 07777;
        m_printPath = m_temporary;
        return;
    }

    // Printed wherever the user may make a file, and copied over the
    // earlier one. Opened now, so that a file the user cannot write after
    // all is told before the print, and without creating, which a sticky
    // folder may refuse for another user's file even where it is writable.
    if (m_temporary.isEmpty()) {
        m_temporary = makeNewFile(QDir::tempPath(), base, PrivateFileMode, &error);
        if (m_temporary.isEmpty()) {
            m_whyNot = failure(error);
            return;
        }
    }
    m_copyTo = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_copyTo < 0) {
        m_whyNot = failure(errno);
        QFile::remove(m_temporary);
        m_temporary.clear();
        return;
    }
    m_printPath = m_temporary;
}

PdfReplacement::~PdfReplacement()
{
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
    if (m_copyTo >= 0)
        ::close(m_copyTo);
}

QString PdfReplacement::failure(int error) const
{
    return QStringLiteral("“%1” could not be written: %2").arg(m_shownName, Sentence::ended(systemReason(error)));
}

QString PdfReplacement::finish(bool printed)
{
    if (m_temporary.isEmpty())
        return QString();
    const QString incomplete = checkPdf(m_temporary, m_shownName);
    if (!incomplete.isEmpty() || !printed)
        return incomplete;
    return m_copyTo >= 0 ? copyOver() : putInPlace();
}

QString PdfReplacement::putInPlace()
{
    {
        const int fd = ::open(QFile::encodeName(m_temporary).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return failure(errno);
        const int error = (m_keptMode && ::fchmod(fd, static_cast<mode_t>(*m_keptMode)) != 0) ? errno
                        // On the disk before its name is, so that a machine
                        // that stops between the two finds the earlier file
                        // or the whole new one.
                        : ::fsync(fd) != 0 ? errno
                                           : 0;
        ::close(fd);
        if (error != 0)
            return failure(error);
    }
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        return failure(errno);
    m_temporary.clear();
    syncFolder(QFileInfo(m_target).absolutePath());
    return QString();
}

QString PdfReplacement::copyOver()
{
    const int from = ::open(QFile::encodeName(m_temporary).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return failure(errno);
    const auto closeSource = qScopeGuard([from] { ::close(from); });
    struct stat info;
    if (::fstat(from, &info) != 0)
        return failure(errno);
    const qint64 size = info.st_size;
    // The room the copy needs, taken before a byte of the earlier file
    // changes: a full disk or quota is told while that file is still whole.
    // Where the file system cannot set room aside, the copy goes ahead.
    if (::fallocate(m_copyTo, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP
        && errno != ENOSYS && errno != EINVAL)
        return failure(errno);
    std::vector<char> chunk(CopyChunk);
    for (qint64 done = 0; done < size;) {
        const ssize_t got = ::pread(from, chunk.data(), chunk.size(), static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure(errno);
        // The new file is the print's alone: shorter than it was is no print.
        if (got == 0)
            return failure(EIO);
        if (const int error = writeAll(m_copyTo, chunk.data(), got, done); error != 0)
            return failure(error);
        done += got;
    }
    if (::ftruncate(m_copyTo, static_cast<off_t>(size)) != 0 || ::fsync(m_copyTo) != 0)
        return failure(errno);
    const int to = std::exchange(m_copyTo, -1);
    if (::close(to) != 0 && errno != EINTR)
        return failure(errno);
    return QString();
}

} // namespace PrintedFile
