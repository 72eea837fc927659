#include "shell/PrintedFile.h"

#include "platform/Sentence.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>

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

QString checkPdf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    // Through a link the writer filled the file the link names.
    const QString target = info.canonicalFilePath();
    {
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly) || pdfIsWhole(file))
            return QString();
    }
    const QString reason = whyNoMoreFits(target);
    QFile::remove(target);
    if (reason.isEmpty())
        return QStringLiteral("“%1” was not written whole.").arg(info.fileName());
    return QStringLiteral("“%1” could not be written: %2").arg(info.fileName(), Sentence::ended(reason));
}

} // namespace PrintedFile
