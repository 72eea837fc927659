#include "shell/PreferenceValue.h"

#include "shell/Module1Services.h"
#include "shell/iniClass.h"

#include <QDir>

namespace PreferenceValue {

QString fromColor(const QColor& colour)
{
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
    if (number < lowest || number > highest)
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<QColor> readColor(const iniClass* ini, const QString& section, const QString& key)
{
    QString value;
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

} // namespace PreferenceValue

PreferenceWriter::PreferenceWriter(iniClass* ini) : m_ini(ini) {}

void PreferenceWriter::writeColor(const QString& section, const QString& key, const QColor& colour)
{
    writeText(section, key, PreferenceValue::fromColor(colour));
}

void PreferenceWriter::writeNumber(const QString& section, const QString& key, int number)
{
    writeText(section, key, PreferenceValue::fromNumber(number));
}

void PreferenceWriter::writeText(const QString& section, const QString& key, const QString& text)
{
    if (!m_ini)
        return;
    QString reason;
    if (!m_ini->SetPreference(section, key, text, &reason) && m_failure.isEmpty())
        m_failure = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
}

QString PreferenceWriter::failureMessage() const
{
    if (m_failure.isEmpty())
        return QString();
    const QString file = m_ini->fileName().isEmpty() ? QStringLiteral("Mirovane.ini")
                                                     : QDir::toNativeSeparators(m_ini->fileName());
    return QStringLiteral("Your settings could not be saved for the next start.\n\n“%1” could not be written: %2")
        .arg(file, m_failure);
}

void PreferenceWriter::reportFailure()
{
    if (m_failure.isEmpty() || m_reported)
        return;
    m_reported = true;
    Module1::ShowMessageBox(failureMessage(), 2);
}
