#include "shell/iniClass.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QChar CR(13);

bool readAll(const QString& fileName, QString* text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromLatin1(file.readAll());
    return file.error() == QFile::NoError;
}

// The start of the section's body (just after its header line), or -1.
qsizetype bodyStart(const QString& text, const QString& section)
{
    const QString header = QLatin1Char('[') + section + QLatin1Char(']') + CR;
    qsizetype at = 0;
    while ((at = text.indexOf(header, at)) >= 0) {
        if (at == 0 || text[at - 1] == CR)
            return at + header.size();
        at += 1;
    }
    return -1;
}

// The end of the section's body: the start of the next header line, or the
// end of the text.
qsizetype bodyEnd(const QString& text, qsizetype start)
{
    qsizetype at = start;
    while (at < text.size()) {
        if (text[at] == QLatin1Char('['))
            return at;
        const qsizetype cr = text.indexOf(CR, at);
        if (cr < 0)
            return text.size();
        at = cr + 1;
    }
    return text.size();
}

// The start of the line "key=" inside [start, end), or -1.
qsizetype keyLine(const QString& text, qsizetype start, qsizetype end, const QString& key)
{
    const QString prefix = key + QLatin1Char('=');
    qsizetype at = start;
    while (at < end) {
        if (text.mid(at, prefix.size()) == prefix)
            return at;
        const qsizetype cr = text.indexOf(CR, at);
        if (cr < 0 || cr >= end)
            return -1;
        at = cr + 1;
    }
    return -1;
}

} // namespace

iniClass::iniClass(const QString& fileName) : iniFileName(fileName) {}

int iniClass::GetPreference(const QString& section, const QString& key, QString& value) const
{
    value.clear();
    QString text;
    if (!QFile::exists(iniFileName) || !readAll(iniFileName, &text))
        return 0;
    const qsizetype start = bodyStart(text, section);
    if (start < 0)
        return 0;
    const qsizetype end = bodyEnd(text, start);
    const qsizetype line = keyLine(text, start, end, key);
    if (line < 0)
        return 0;
    const qsizetype valueStart = line + key.size() + 1;
    qsizetype cr = text.indexOf(CR, valueStart);
    if (cr < 0)
        cr = text.size();
    value = text.mid(valueStart, cr - valueStart);
    return static_cast<int>(value.size());
}

void iniClass::SetPreference(const QString& section, const QString& key, const QString& value)
{
    QString text;
    if (QFile::exists(iniFileName) && !readAll(iniFileName, &text))
        return;
    const QString newLine = key + QLatin1Char('=') + value + CR;
    const qsizetype start = bodyStart(text, section);
    if (start < 0) {
        if (!text.isEmpty() && !text.endsWith(CR))
            text += CR;
        text += QLatin1Char('[') + section + QLatin1Char(']') + CR + newLine;
    } else {
        const qsizetype end = bodyEnd(text, start);
        const qsizetype line = keyLine(text, start, end, key);
        if (line >= 0) {
            const qsizetype valueStart = line + key.size() + 1;
            qsizetype cr = text.indexOf(CR, valueStart);
            const qsizetype replaceEnd = cr < 0 ? text.size() : cr + 1;
            text.replace(valueStart, replaceEnd - valueStart, value + CR);
        } else {
            QString insert = newLine;
            if (end > start && end == text.size() && !text.endsWith(CR))
                insert.prepend(CR);
            text.insert(end, insert);
        }
    }
    // A crash or a full disk must never leave half a file behind.
    QSaveFile file(iniFileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toLatin1());
    file.commit();
}
