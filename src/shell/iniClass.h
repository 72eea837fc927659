#pragma once

#include <QString>

// The preferences file: INI-style text with CR line ends, "[Section]" header
// lines and "key=value" lines. Nothing is kept in memory: every call reads
// the file afresh, and every change rewrites it whole, atomically (a crash
// or a full disk never leaves half a file behind).
class iniClass
{
public:
    explicit iniClass(const QString& fileName);

    // The value of `key` in `section`, or "" when the file, the section or
    // the key is missing or the file cannot be read; returns the value's
    // length, so 0 means absent (or empty). A key is found only inside its
    // own section and only as the whole key at the start of a line.
    int GetPreference(const QString& section, const QString& key, QString& value) const;
    // Stores key=value in section: an existing key gets the new value in
    // place, a new key goes at the end of its section, a new section at the
    // end of the file, and a missing file is created. Every other byte of the
    // file stays as it was. Writes nothing when the file cannot be read or
    // written.
    void SetPreference(const QString& section, const QString& key, const QString& value);

    QString fileName() const { return iniFileName; }

private:
    QString iniFileName;
};
