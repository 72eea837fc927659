#pragma once

#include <QString>

// The preferences file: INI-style text with CR line ends, "[Section]" header
// lines and "key=value" lines. Nothing is kept in memory: every call reads
// the file afresh, and every change rewrites it whole, atomically (a crash
// or a full disk never leaves half a file behind).
class iniClass
{
public:
    // The file holds a few hundred bytes; anything past this is not ours.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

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
    int GetPreference(const QString& section, const QString& key, QString& value) const;
    // Stores key=value in section: an existing key gets the new value in
    // place, a new key goes at the end of its section, a new section at the
    // end of the file, and a missing file is created. Every other line of
    // the file stays as it was. A file that cannot be read is never written
    // over: it is moved aside to unreadableFileName() (replacing an earlier
    // one) and a fresh file is written.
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
    bool SetPreference(const QString& section, const QString& key, const QString& value, QString* failure = nullptr);

    QString fileName() const { return iniFileName; }
    QString unreadableFileName() const { return iniFileName + QStringLiteral(".unreadable"); }

    // Removes the temporary files of rewrites that never finished (the
    // program killed between writing and renaming), once they are older
    // than a minute, so that a rewrite running now is left alone.
    void RemoveStaleTemporaryFiles() const;

private:
    QString iniFileName;
};
