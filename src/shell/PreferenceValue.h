#pragma once

#include <QColor>
#include <QString>
#include <optional>

class iniClass;

// Colours and numbers as the preferences file stores them, for every window
// that keeps some. One rule for reading: a stored value that is not entirely
// what its key holds (a blank, a sign, a stray character, a number out of
// the key's range) counts as absent, and the caller uses the key's default.
namespace PreferenceValue {

// The hexadecimal digits of red × 65536 + green × 256 + blue, upper case,
// without prefix or leading zeros: "A0B4F0", "FF", "0".
QString fromColor(const QColor& colour);
// Hexadecimal digits only, either case, leading zeros allowed, a number of
// at most 64 bits. Each channel keeps the low 8 bits of its share, so
// "1FF0000" is red 255, green 0, blue 0.
std::optional<QColor> toColor(const QString& text);

// Decimal digits.
QString fromNumber(int number);
// Decimal digits only, leading zeros allowed, lowest..highest.
std::optional<int> toNumber(const QString& text, int lowest, int highest);

// The stored colour or number of a key; nothing when there is no file, the
// value is absent or empty, or it is not a value of its kind.
std::optional<QColor> readColor(const iniClass* ini, const QString& section, const QString& key);
std::optional<int> readNumber(const iniClass* ini, const QString& section, const QString& key, int lowest,
                              int highest);

// The colour or number a window takes for a key as it opens: the stored
// one, else `fallback`. It becomes this copy's own value of the key, in the
// form it is written, so that a window closing with it unchanged writes
// nothing and leaves whatever another copy stored meanwhile.
QColor takeColor(const iniClass* ini, const QString& section, const QString& key, const QColor& fallback);
int takeNumber(const iniClass* ini, const QString& section, const QString& key, int lowest, int highest,
               int fallback);

} // namespace PreferenceValue
