/*
 * Writes a window's settings through iniClass::SetPreference, turning colours and numbers into
 * text with PreferenceValue. Every write is passed the same lock wait, and the first failure's
 * reason is kept for a single message box.
 */
#include "shell/PreferenceWriter.h"

#include "platform/Sentence.h"
#include "shell/Module1Services.h"
#include "shell/PreferenceValue.h"
#include "shell/iniClass.h"

#include <QDir>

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
    // Only the first failure is kept, and a later one leaves it alone; a failure that gives no
    // reason is told as "Unknown error".
    if (!m_ini->SetPreference(section, key, text, &reason, &m_lockWait) && m_failure.isEmpty())
        m_failure = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
}

QString PreferenceWriter::failureMessage() const
{
    // m_failure is set only in writeText after m_ini was checked, so m_ini is non-null past this
    // return.
    if (m_failure.isEmpty())
        return QString();
    const QString file = m_ini->fileName().isEmpty() ? QStringLiteral("Mirovane.ini")
                                                     : QDir::toNativeSeparators(m_ini->fileName());
    return QStringLiteral("Your settings could not be saved for the next start.\n\n“%1” could not be written: %2")
        .arg(file, Sentence::ended(m_failure));
}

void PreferenceWriter::reportFailure()
{
    if (m_failure.isEmpty() || m_reported)
        return;
    // Set before the box shows, so any later call returns at once.
    m_reported = true;
    Module1::ShowMessageBox(failureMessage(), 2);
}
