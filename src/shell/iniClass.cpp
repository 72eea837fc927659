#include "shell/iniClass.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QStringDecoder>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QChar CR(13);
const QChar LF(10);
const QChar NUL(0);

// A line of the file with its own line end ("\r" as written here; "\n" or
// "\r\n" in a file edited by hand; "" for a last line without one), so that
// a rewrite gives back every byte it does not change.
struct Line
{
    QString text;
    QString end;
    // A NUL inside the text: whatever the line said is lost, so it is
    // neither a header nor a key, but a rewrite keeps it as it stands.
    bool damaged = false;
};

enum class ReadResult { Missing, Unreadable, Read };

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file's bytes, provided it is a regular file of at most MaxFileSize
// bytes. Anything else (a FIFO, a device, a folder, a huge file) would hang
// or flood the program, and is unreadable instead.
ReadResult readBytes(const QString& fileName, QByteArray* bytes)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info;
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // A link that leads nowhere is there all the same.
            struct stat link;
            return ::lstat(path.constData(), &link) == 0 ? ReadResult::Unreadable : ReadResult::Missing;
        }
        return ReadResult::Unreadable;
    }
    if (!S_ISREG(info.st_mode) || info.st_size > iniClass::MaxFileSize)
        return ReadResult::Unreadable;
    // Not blocking: the path may have become a FIFO since the test above.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ReadResult::Unreadable;
    ReadResult result = ReadResult::Read;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = ReadResult::Unreadable;
    } else {
        // Room for the file as large as it is now and a byte more, so that
        // its end is seen at once. One that grows meanwhile gets more, up to
        // one byte more than allowed, which tells a file too large; some
        // files (in /proc) tell no size at all.
        const qint64 limit = iniClass::MaxFileSize + 1;
        bytes->resize(qMin<qint64>(static_cast<qint64>(info.st_size) + 1, limit));
        qint64 got = 0;
        for (;;) {
            if (got == bytes->size()) {
                if (got == limit)
                    break;
                bytes->resize(qMin<qint64>(got * 2, limit));
            }
            const ssize_t n = ::read(fd, bytes->data() + got, static_cast<size_t>(bytes->size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = ReadResult::Unreadable;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        bytes->resize(got);
        if (got > iniClass::MaxFileSize)
            result = ReadResult::Unreadable;
    }
    ::close(fd);
    if (result != ReadResult::Read)
        bytes->clear();
    return result;
}

// How the bytes of the file are taken, told by the mark they start with.
enum class Encoding { Bytes, Utf8, Utf16LE, Utf16BE };

Encoding encodingOf(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return Encoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return Encoding::Utf16BE;
    return Encoding::Bytes;
}

// The file's text, one character per byte (Latin-1 maps every byte to one
// character and back unchanged). A UTF-8 byte-order mark is dropped; UTF-16
// with its mark becomes UTF-8, which reads and rewrites like any other text.
QString decode(const QByteArray& bytes)
{
    const Encoding encoding = encodingOf(bytes);
    switch (encoding) {
    case Encoding::Bytes:
        break;
    case Encoding::Utf8:
        return QString::fromLatin1(QByteArrayView(bytes).sliced(3));
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        QStringDecoder decoder(encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(2));
        return QString::fromLatin1(text.toUtf8());
    }
    }
    return QString::fromLatin1(bytes);
}

// The bytes of `text` as the file is written: one byte per character, no
// byte-order mark, whatever the file was read in. Text that starts like a
// mark (what was left of the file after zeros or a mark of its own) would
// be read back in another encoding, every setting in it lost: an empty line
// before it keeps the bytes read as bytes, and is no setting itself.
QByteArray encode(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    if (encodingOf(bytes) != Encoding::Bytes)
        bytes.prepend('\r');
    return bytes;
}

std::vector<Line> splitLines(const QString& text)
{
    std::vector<Line> lines;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && text[end] != CR && text[end] != LF)
            ++end;
        Line line;
        // NUL bytes before a line's text stand between lines: a crash or a
        // power loss leaves such runs of zeros where blocks were not
        // written. They are no part of the file's text.
        qsizetype start = at;
        while (start < end && text[start] == NUL)
            ++start;
        line.text = text.mid(start, end - start);
        line.damaged = line.text.contains(NUL);
        if (end < text.size()) {
            const qsizetype endLength = (text[end] == CR && end + 1 < text.size() && text[end + 1] == LF) ? 2 : 1;
            line.end = text.mid(end, endLength);
            end += endLength;
        }
        // A line of nothing but NULs is dropped with its line end.
        if (!(start > at && line.text.isEmpty()))
            lines.push_back(line);
        at = end;
    }
    return lines;
}

ReadResult readLines(const QString& fileName, std::vector<Line>* lines)
{
    lines->clear();
    if (fileName.isEmpty())
        return ReadResult::Unreadable;
    QByteArray bytes;
    const ReadResult result = readBytes(fileName, &bytes);
    if (result == ReadResult::Read)
        *lines = splitLines(decode(bytes));
    return result;
}

QString headerOf(const QString& section)
{
    return QLatin1Char('[') + section + QLatin1Char(']');
}

// Index of the section's header line, or -1.
int findHeader(const std::vector<Line>& lines, const QString& section)
{
    const QString header = headerOf(section);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].damaged && lines[i].text == header)
            return static_cast<int>(i);
    }
    return -1;
}

// One past the last line of the body that follows the header at `header`:
// the next line that begins with "[", or the end of the file.
int bodyEnd(const std::vector<Line>& lines, int header)
{
    int i = header + 1;
    while (i < static_cast<int>(lines.size()) && !lines[static_cast<size_t>(i)].text.startsWith(QLatin1Char('[')))
        ++i;
    return i;
}

// Index of the line "key=..." in the body [header + 1, end), or -1.
int findKey(const std::vector<Line>& lines, int header, int end, const QString& key)
{
    const QString prefix = key + QLatin1Char('=');
    for (int i = header + 1; i < end; ++i) {
        const Line& line = lines[static_cast<size_t>(i)];
        if (!line.damaged && line.text.startsWith(prefix))
            return i;
    }
    return -1;
}

// Why the setting cannot be written as a line of its section that reads
// back as written; "" when it can. A line end or a NUL would cut the line,
// a character past Latin-1 has no byte, an "=" in the key would make it
// another key's line, and a key starting with "[" would end its section.
QString unstorable(const QString& section, const QString& key, const QString& value)
{
    const auto oneLine = [](const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() > 0xFF || c == NUL || c == CR || c == LF)
                return false;
        }
        return true;
    };
    if (!oneLine(section) || !oneLine(key) || !oneLine(value))
        return QStringLiteral("The setting “%1” holds a character the file cannot keep.").arg(key);
    if (key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char('[')))
        return QStringLiteral("“%1” cannot be the name of a setting.").arg(key);
    return QString();
}

// Why a write failed. A short write (a full disk, a file-size limit) leaves
// the file's own text at "Unknown error", while errno still holds the cause.
QString writeFailure(const QFileDevice& file, int error)
{
    if (error != 0)
        return errnoText(error);
    return file.errorString();
}

// Whether the lock file that kept this copy out names a copy still at
// work: a process on this machine still running the program that wrote it,
// or any process of another machine (sharing the folder), which cannot be
// looked at from here. A lock file that is no file, cannot be read or
// names no running copy will not be freed by waiting: Qt removes such a
// file where it can, and where it cannot (another user's) nothing will.
bool heldByARunningCopy(const QLockFile& lock, const QString& lockFileName)
{
    const QByteArray path = QFile::encodeName(lockFileName);
    struct stat info;
    // Not read unless a file: a pipe of that name would never answer. One
    // gone was freed since the try, and the next try takes it.
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISREG(info.st_mode))
        return false;
    qint64 pid = 0;
    QString host;
    QString program;
    if (!lock.getLockInfo(&pid, &host, &program)) {
        // Looked at again: the copy holding it may have freed it meanwhile,
        // or a copy taking it have made the file and not yet written it when
        // it was read. A file that says nothing for longer than that was
        // left so; one this user may not read never says anything.
        if (::lstat(path.constData(), &info) != 0)
            return errno == ENOENT;
        if (!S_ISREG(info.st_mode) || ::faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS) != 0)
            return false;
        const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        return qAbs(QDateTime::currentMSecsSinceEpoch() - modified) < iniClass::StaleLockMs;
    }
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    if (pid > std::numeric_limits<pid_t>::max() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
        return false;
    // A process number taken since by another program. Another user's
    // process may not be looked at, and counts as the copy.
    QString running = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (running.isEmpty() || program.isEmpty())
        return true;
    // A program replaced since it started (an update) is still the program.
    const QString replaced = QStringLiteral(" (deleted)");
    if (running.endsWith(replaced))
        running.chop(replaced.size());
    return QFileInfo(running).fileName() == program;
}

// Holds the lock file while a copy rewrites the preferences file: the copy
// reads the file, changes its line and puts the new file in place with no
// other copy in between, so no rewrite is made from a file that misses
// another copy's newest setting.
class RewriteLock
{
public:
    RewriteLock(const QString& lockFileName, iniClass::LockWait& wait) : m_lock(lockFileName)
    {
        m_lock.setStaleLockTime(iniClass::StaleLockMs);
        // A lock left by a copy that died is taken over at the first try.
        while (!m_lock.tryLock(0)) {
            // Permission or other trouble with the folder: the write that
            // follows meets it too, and says so.
            if (m_lock.error() != QLockFile::LockFailedError || !heldByARunningCopy(m_lock, lockFileName)
                || wait.expired())
                return;
            wait.pause();
        }
    }

private:
    // Unlocked, and the lock file removed, when the rewrite ends.
    QLockFile m_lock;
};

} // namespace

bool iniClass::LockWait::expired()
{
    if (!m_started) {
        m_started = true;
        m_deadline.setRemainingTime(m_milliseconds);
    }
    return m_deadline.hasExpired();
}

void iniClass::LockWait::pause()
{
    ++m_pauses;
    QThread::usleep(QRandomGenerator::global()->bounded(500, 3000));
}

iniClass::iniClass(const QString& fileName) : iniFileName(fileName) {}

int iniClass::GetPreference(const QString& section, const QString& key, QString& value) const
{
    value.clear();
    std::vector<Line> lines;
    switch (readLines(iniFileName, &lines)) {
    case ReadResult::Unreadable:
        // Nothing learnt of the key: a later write of it is a change.
        return 0;
    case ReadResult::Missing:
    case ReadResult::Read:
        break;
    }
    if (const int header = findHeader(lines, section); header >= 0) {
        if (const int line = findKey(lines, header, bodyEnd(lines, header), key); line >= 0)
            value = lines[static_cast<size_t>(line)].text.mid(key.size() + 1);
    }
    TakeValue(section, key, value);
    return static_cast<int>(value.size());
}

void iniClass::TakeValue(const QString& section, const QString& key, const QString& value) const
{
    m_own[{section, key}] = value;
}

void iniClass::MarkChanged(const QString& section, const QString& key)
{
    m_own.erase({section, key});
}

bool iniClass::SetPreference(const QString& section, const QString& key, const QString& value, QString* failure,
                             LockWait* wait)
{
    const auto fail = [failure](const QString& reason) {
        if (failure)
            *failure = reason;
        return false;
    };
    if (iniFileName.isEmpty())
        return fail(QStringLiteral("There is no folder for the settings."));
    if (const QString reason = unstorable(section, key, value); !reason.isEmpty())
        return fail(reason);
    // Written back as this copy has it: no change of this copy's. The file
    // may hold another copy's newer value, which stays.
    const std::pair<QString, QString> name{section, key};
    if (const auto own = m_own.find(name); own != m_own.end() && own->second == value)
        return true;

    // Without the lock after the wait (a copy hung in the middle of a write),
    // or at once where no running copy holds it (a lock file that cannot be
    // made or removed), the change is written all the same: the file is read
    // afresh just below, so only a rewrite made at this very moment could be
    // lost, where giving up would lose this change for certain. A folder
    // that takes no lock file takes no new preferences file either, and
    // that failure is reported as always.
    LockWait ownWait;
    const RewriteLock lock(lockFileName(), wait ? *wait : ownWait);
    std::vector<Line> lines;
    switch (readLines(iniFileName, &lines)) {
    case ReadResult::Unreadable:
        // Writing over a file we could not read would throw its settings
        // away: it goes aside, whole, and a fresh file takes its place.
        if (::rename(QFile::encodeName(iniFileName).constData(), QFile::encodeName(unreadableFileName()).constData()) != 0)
            return fail(errnoText(errno));
        lines.clear();
        break;
    case ReadResult::Missing:
    case ReadResult::Read:
        break;
    }

    const Line newLine{key + QLatin1Char('=') + value, QString(CR)};
    const int header = findHeader(lines, section);
    if (header < 0) {
        if (!lines.empty() && lines.back().end.isEmpty())
            lines.back().end = CR;
        lines.push_back(Line{headerOf(section), QString(CR)});
        lines.push_back(newLine);
    } else {
        const int end = bodyEnd(lines, header);
        const int line = findKey(lines, header, end, key);
        if (line >= 0) {
            Line& found = lines[static_cast<size_t>(line)];
            found.text = newLine.text;
            if (found.end.isEmpty())
                found.end = CR;
        } else {
            Line& last = lines[static_cast<size_t>(end - 1)];
            if (last.end.isEmpty())
                last.end = CR;
            lines.insert(lines.begin() + end, newLine);
        }
    }

    QString text;
    for (const Line& line : lines)
        text += line.text + line.end;
    const QByteArray bytes = encode(text);
    // A larger file would not be read at all: better no new value than
    // every value lost.
    if (bytes.size() > MaxFileSize)
        return fail(QStringLiteral("The file would grow past %1 KiB, and a larger one is not read.").arg(MaxFileSize / 1024));
    QSaveFile file(iniFileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A short write is no error to the file until it is flushed, and a
    // commit after it would put a cut-off file in place of the old one.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const int error = errno;
        file.cancelWriting();
        return fail(writeFailure(file, error));
    }
    if (!file.commit())
        return fail(file.errorString());
    m_own[name] = value;
    return true;
}

void iniClass::RemoveStaleTemporaryFiles() const
{
    if (iniFileName.isEmpty())
        return;
    const QFileInfo ini(iniFileName);
    // The rewrite's temporary file is the file's name and six random
    // letters or digits; "Mirovane.ini.unreadable" and every other name
    // stay. Six characters of one kind read as a word or a date the user
    // chose ("Mirovane.ini.backup"): such a copy is kept, at the price of
    // a rare leftover temporary file of a few hundred bytes.
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(ini.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QRegularExpression oneKind(QStringLiteral("\\.([a-z]{6}|[A-Z]{6}|[0-9]{6})$"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList entries = QDir(ini.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !temporary.match(entry.fileName()).hasMatch()
            || oneKind.match(entry.fileName()).hasMatch())
            continue;
        if (entry.lastModified().toUTC() < before)
            QFile::remove(entry.filePath());
    }
}
