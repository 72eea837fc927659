#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The promise of every preferences rewrite, checked from outside: after
// SetPreference(section, key, value) reports success on any starting file,
// the key reads back as `value`, and every other key reads as it did before;
// or, when the starting file could not be read and was moved aside, every
// other key reads as absent and the moved file holds the old bytes whole.
// No lock file is left beside the file either way.
//
// Needs Qt Core and the preferences file alone, so a fuzzer can use it too.
namespace PreferenceReadBack {

struct Setting
{
    QString section;
    QString key;
    friend bool operator==(const Setting&, const Setting&) = default;
};

// Every setting the program reads or writes.
QList<Setting> programSettings();

// Whether SetPreference takes the setting: section and key on one line of
// Latin-1 without NUL, and a key without "=" that does not start with "[".
bool storable(const Setting& setting);

// At most `limit` settings to check against a file: the program's own,
// then each key of the file under the header it follows, then every
// "[name]" of the file and of the program with every key of the file.
// Found generously (NULs dropped, byte-order marks dropped from the start
// of lines, UTF-16 tried), so that more settings are checked, not fewer.
QList<Setting> settingsIn(const QByteArray& bytes, qsizetype limit);

// Writes `before` as the file at `path` (removing an earlier moved-aside
// copy), reads every one of `others`, sets `target` to `value` and checks
// the promise above. A write may fail only when the rewritten file could
// pass the largest file that is read; it must then leave the file as it
// was. Returns "" when everything holds, else what went wrong.
QString checkRewrite(const QString& path, const QByteArray& before, const Setting& target, const QString& value,
                     const QList<Setting>& others);

// A short, printable account of a file's bytes, for failure messages.
QString describe(const QByteArray& bytes);

} // namespace PreferenceReadBack
