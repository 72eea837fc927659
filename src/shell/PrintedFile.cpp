#include "shell/PrintedFile.h"

#include "platform/Sentence.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

// The current user's own rights, which QFileInfo adds to the file's, are no
// bits of the file: set, they would give the owner what the user has.
constexpr QFileDevice::Permissions UserPermissions =
    QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions NewFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

QString randomSuffix()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof(Letters) - 1))]);
    return suffix;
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
        if (depth == MaxLinkDepth)
            return;
        named.setFile(named.symLinkTarget());
    }
    if (named.exists() && !named.isFile()) {
        m_printPath = path;
        return;
    }
    // Renaming over a file needs only the folder's leave: a file the user
    // may not write stays as out of reach as it was to the writer.
    if (named.exists() && !named.isWritable())
        return;
    m_target = named.absoluteFilePath();
    if (named.exists())
        m_keptPermissions = named.permissions() & ~UserPermissions;
    // Until it takes the earlier file's permissions the new file is the
    // owner's alone; a file new to the folder is made as any other is, with
    // what the umask leaves of read and write for all.
    const QFileDevice::Permissions permissions =
        m_keptPermissions ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : NewFilePermissions;
    const QString folder = named.absolutePath();
    // A name that leaves no room for the suffix still gets a file beside it.
    const QString base = QFile::encodeName(named.fileName()).size() <= MaxBaseNameBytes ? named.fileName()
                                                                                         : QStringLiteral("print");
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        const QString candidate = folder + QLatin1Char('/') + base + QLatin1Char('.') + randomSuffix();
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)) {
            m_temporary = candidate;
            m_printPath = candidate;
            return;
        }
        // Only a name already taken is worth another try.
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink())
            return;
    }
}

PdfReplacement::~PdfReplacement()
{
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

QString PdfReplacement::finish(bool printed)
{
    if (m_temporary.isEmpty())
        return QString();
    const QString incomplete = checkPdf(m_temporary, m_shownName);
    if (!incomplete.isEmpty() || !printed)
        return incomplete;
    const auto failure = [this](const QString& reason) {
        return QStringLiteral("“%1” could not be written: %2").arg(m_shownName, Sentence::ended(reason));
    };
    if (m_keptPermissions)
        QFile::setPermissions(m_temporary, *m_keptPermissions);
    {
        // On the disk before its name is, so that a machine that stops
        // between the two finds the earlier file or the whole new one.
        QFile file(m_temporary);
        if (!file.open(QIODevice::ReadOnly))
            return failure(file.errorString());
        if (::fsync(file.handle()) != 0)
            return failure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        return failure(QString::fromLocal8Bit(std::strerror(errno)));
    m_temporary.clear();
    return QString();
}

} // namespace PrintedFile
