#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <map>
#include <utility>

// The preferences file: INI-style text with CR line ends, "[Section]" header
// lines and "key=value" lines. No copy of the file is kept in memory: every
// call reads it afresh, and every change rewrites it whole, atomically (a
// crash or a full disk never leaves half a file behind).
//
// Several copies of the program share the file. Each writes only the values
// it changed, each into the file as it stands at that moment, one copy at a
// time under a lock file beside it; so no copy undoes or drops what another
// set. What the object does remember is this copy's own value of each key it
// read or wrote, which tells a change from a value merely written back.
class iniClass
{
public:
    // The file holds a few hundred bytes; anything past this is not ours.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
    // How long a write waits for another copy's write to end. A rewrite
    // takes milliseconds; the wait covers a burst of them from another copy.
    // Only a lock that a running copy holds is waited for: a lock file that
    // cannot be made (a folder of that name), or that names no running copy
    // and cannot be removed (another user's), holds no write up.
    static constexpr int LockWaitMs = 3000;
    // A lock older than this whose copy no longer holds it (it died without
    // removing the file, and its process number went to a new process) is
    // taken over. A live copy keeps its lock however long it holds it.
    static constexpr int StaleLockMs = 2000;

    // The wait for another copy's lock, which the writes of one burst (a
    // window's settings as it closes) may share: together they wait at most
    // its time, so a copy that keeps its lock holds a closing window up once,
    // not once for each value.
    class LockWait
    {
    public:
        explicit LockWait(int milliseconds = LockWaitMs) : m_milliseconds(milliseconds) {}
        // Whether the time is up; it starts at the first look.
        bool expired();
        // A short pause before the next try, at a random moment: a copy
        // writing many values in a row frees the lock only briefly.
        void pause();
        // How many pauses were made: none where no write waited.
        int pauses() const { return m_pauses; }

    private:
        int m_milliseconds;
        bool m_started = false;
        QDeadlineTimer m_deadline;
        int m_pauses = 0;
    };

    explicit iniClass(const QString& fileName);

    // The value of `key` in `section`, or "" when the file, the section or
    // the key is missing or the file cannot be read; returns the value's
    // length, so 0 means absent (or empty). A key is found only inside its
    // own section and only as the whole key at the start of a line.
    //
    // What can be read is read: a UTF-8 byte-order mark is skipped, UTF-16
    // with its byte-order mark is decoded, NUL bytes between lines (the zero
    // fill a crash can leave) are ignored, and a line with a NUL inside it
    // counts as absent. A path that is not a regular file, or a file larger
    // than MaxFileSize, cannot be read.
    //
    // A value read (or found absent, "") becomes this copy's own value of
    // the key, as TakeValue() makes it.
    int GetPreference(const QString& section, const QString& key, QString& value) const;
    // Makes `value` this copy's own value of the key: what the copy took for
    // it, in the form it writes it (a default where the file has none, a
    // colour as it writes colours), so that writing it back unchanged is no
    // change.
    void TakeValue(const QString& section, const QString& key, const QString& value) const;
    // The user of this copy set the key, perhaps back to the value the copy
    // had: the next SetPreference of it is a change of this copy's, and is
    // written even over another copy's newer value.
    void MarkChanged(const QString& section, const QString& key);
    // Stores key=value in section, unless `value` is this copy's own value of
    // the key already (read, taken or written last by this copy): that is no
    // change of this copy's, and writing it would undo whatever another copy
    // set since; nothing is written and the result is true. Otherwise the
    // value is a change, even when the file happens to hold it already.
    //
    // A change is written under the lock, into the file as it is then: an
    // existing key gets the new value in place, a new key goes at the end of
    // its section, a new section at the end of the file, and a missing file
    // is created. Every other line of the file stays as it was. A file that
    // cannot be read is never written over: it is moved aside to
    // unreadableFileName() (replacing an earlier one) and a fresh file is
    // written.
    //
    // The rewrite never changes how the file reads: afterwards the key reads
    // back `value` and every other key reads as it did (as absent, where the
    // file was moved aside). It is written one byte per character without a
    // byte-order mark, whatever the file was read in, and an empty line goes
    // first when the text would otherwise start like a mark. Returns false,
    // with the reason in `failure`, when nothing could be written, and
    // writes nothing when that promise cannot be kept: a section, key or
    // value with a line end, a NUL or a character past Latin-1, a key with
    // "=" or starting with "[", or a file that would grow past MaxFileSize.
    //
    // The wait for another copy's lock is `wait`, where the write shares one,
    // else a wait of its own.
    bool SetPreference(const QString& section, const QString& key, const QString& value, QString* failure = nullptr,
                       LockWait* wait = nullptr);

    QString fileName() const { return iniFileName; }
    QString unreadableFileName() const { return iniFileName + QStringLiteral(".unreadable"); }
    // Held by a copy while it rewrites the file; gone when no copy writes.
    QString lockFileName() const { return iniFileName + QStringLiteral(".lock"); }

    // Removes the temporary files of rewrites that never finished (the
    // program killed between writing and renaming), once they are older
    // than a minute, so that a rewrite running now is left alone.
    void RemoveStaleTemporaryFiles() const;

private:
    QString iniFileName;
    // This copy's own value of each (section, key) it read, took or wrote:
    // what it knows of the file, not the file, so reading may change it.
    mutable std::map<std::pair<QString, QString>, QString> m_own;
};
