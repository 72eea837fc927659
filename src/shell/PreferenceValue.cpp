/*
 * Converts colours and numbers to and from the text the preferences file holds, and reads them
 * through iniClass::GetPreference. The reads build on the parsers, which return nothing for any
 * text that is not wholly valid. The take functions build on the reads: they fall back to a
 * default, then hand the value to iniClass::TakeValue in the form the from functions write.
 */
#include "shell/PreferenceValue.h"

#include "shell/iniClass.h"

namespace PreferenceValue {

QString fromColor(const QColor& colour)
{
    // Red 1, green 2, blue 3 give 65536 + 512 + 3 = 66051, written as "10203".
    const int value = colour.red() * 65536 + colour.green() * 256 + colour.blue();
    return QString::number(value, 16).toUpper();
}

std::optional<QColor> toColor(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    quint64 number = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // No colour is that large; leading zeros never get here.
        if (number >> 60)
            return std::nullopt;
        number = number * 16 + static_cast<quint64>(digit);
    }
    return QColor(static_cast<int>((number >> 16) & 255), static_cast<int>((number >> 8) & 255),
                  static_cast<int>(number & 255));
}

QString fromNumber(int number)
{
    return QString::number(number);
}

std::optional<int> toNumber(const QString& text, int lowest, int highest)
{
    if (text.isEmpty())
        return std::nullopt;
    long long number = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        number = number * 10 + (u - u'0');
        // Past every int already: no need to read on into an overflow.
        if (number > 0x7fffffffLL)
            return std::nullopt;
    }
    // The text has no sign, so it never yields a negative: "0042" with range 1..100 gives 42, and
    // "0" with the same range gives nothing.
    if (number < lowest || number > highest)
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<QColor> readColor(const iniClass* ini, const QString& section, const QString& key)
{
    QString value;
    // A zero from GetPreference counts as absent, as does a null ini.
    if (!ini || ini->GetPreference(section, key, value) == 0)
        return std::nullopt;
    return toColor(value);
}

std::optional<int> readNumber(const iniClass* ini, const QString& section, const QString& key, int lowest,
                              int highest)
{
    QString value;
    if (!ini || ini->GetPreference(section, key, value) == 0)
        return std::nullopt;
    return toNumber(value, lowest, highest);
}

QColor takeColor(const iniClass* ini, const QString& section, const QString& key, const QColor& fallback)
{
    const QColor colour = readColor(ini, section, key).value_or(fallback);
    // The value is taken in its written form, so a stored "00ff" comes back as blue 255 and is
    // taken as "FF"; an invalid stored value is replaced by the fallback's text.
    if (ini)
        ini->TakeValue(section, key, fromColor(colour));
    return colour;
}

int takeNumber(const iniClass* ini, const QString& section, const QString& key, int lowest, int highest,
               int fallback)
{
    const int number = readNumber(ini, section, key, lowest, highest).value_or(fallback);
    // As in takeColor: a stored "0042" is taken as "42", and a value outside lowest..highest is
    // taken as the fallback.
    if (ini)
        ini->TakeValue(section, key, fromNumber(number));
    return number;
}

} // namespace PreferenceValue
