#pragma once

#include <QString>

// The preferences file: INI-style text with CR line ends. Every call reads
// the file afresh; every change rewrites it whole, atomically.
class iniClass
{
public:
    explicit iniClass(const QString& fileName);

    // The value of `key` in `section`, or "" when the file, the section or
    // the key is missing; returns the value's length.
    int GetPreference(const QString& section, const QString& key, QString& value) const;
    // Stores key=value in section, creating the file, section or key.
    void SetPreference(const QString& section, const QString& key, const QString& value);

    QString fileName() const { return iniFileName; }

private:
    QString iniFileName;
};
