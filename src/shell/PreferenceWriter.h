#pragma once

#include "shell/iniClass.h"

#include <QColor>
#include <QString>

// Stores a window's settings, typically as it closes: every value this copy
// changed is written (a value written back as this copy took it is no
// change, see iniClass::SetPreference), and a failure is told to the user
// once however many writes fail, so that a closing window never piles up
// message boxes. The writes share one wait for another copy's lock, so the
// window is held up at most once by it.
class PreferenceWriter
{
public:
    explicit PreferenceWriter(iniClass* ini);

    void writeColor(const QString& section, const QString& key, const QColor& colour);
    void writeNumber(const QString& section, const QString& key, int number);
    void writeText(const QString& section, const QString& key, const QString& text);

    bool failed() const { return !m_failure.isEmpty(); }
    // The message for the first failed write; empty when none failed.
    QString failureMessage() const;
    // Shows failureMessage() as a failure, once; nothing when none failed.
    void reportFailure();

private:
    iniClass* m_ini;
    iniClass::LockWait m_lockWait;
    QString m_failure;
    bool m_reported = false;
};
