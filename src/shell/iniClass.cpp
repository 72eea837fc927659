#include "shell/iniClass.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <vector>

namespace {

const QChar CR(13);
const QChar LF(10);

// A line of the file with its own line end ("\r" as written here; "\n" or
// "\r\n" in a file edited by hand; "" for a last line without one), so that
// a rewrite gives back every byte it does not change.
struct Line
{
    QString text;
    QString end;
};

enum class ReadResult { Missing, Unreadable, Unusable, Read };

// A preferences file holds short lines of text; anything with NUL bytes in
// it is not one.
ReadResult readLines(const QString& fileName, std::vector<Line>* lines)
{
    lines->clear();
    if (fileName.isEmpty())
        return ReadResult::Unreadable;
    const QFileInfo info(fileName);
    if (!info.exists() && !info.isSymLink())
        return ReadResult::Missing;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unreadable;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        return ReadResult::Unreadable;
    if (bytes.contains('\0'))
        return ReadResult::Unusable;
    // Latin-1 maps every byte to one character and back unchanged.
    const QString text = QString::fromLatin1(bytes);
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && text[end] != CR && text[end] != LF)
            ++end;
        Line line;
        line.text = text.mid(at, end - at);
        if (end < text.size()) {
            const qsizetype endLength = (text[end] == CR && end + 1 < text.size() && text[end + 1] == LF) ? 2 : 1;
            line.end = text.mid(end, endLength);
            end += endLength;
        }
        lines->push_back(line);
        at = end;
    }
    return ReadResult::Read;
}

QString headerOf(const QString& section)
{
    return QLatin1Char('[') + section + QLatin1Char(']');
}

// Index of the section's header line, or -1.
int findHeader(const std::vector<Line>& lines, const QString& section)
{
    const QString header = headerOf(section);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text == header)
            return static_cast<int>(i);
    }
    return -1;
}

// One past the last line of the body that follows the header at `header`:
// the next line that begins with "[", or the end of the file.
int bodyEnd(const std::vector<Line>& lines, int header)
{
    int i = header + 1;
    while (i < static_cast<int>(lines.size()) && !lines[static_cast<size_t>(i)].text.startsWith(QLatin1Char('[')))
        ++i;
    return i;
}

// Index of the line "key=..." in the body [header + 1, end), or -1.
int findKey(const std::vector<Line>& lines, int header, int end, const QString& key)
{
    const QString prefix = key + QLatin1Char('=');
    for (int i = header + 1; i < end; ++i) {
        if (lines[static_cast<size_t>(i)].text.startsWith(prefix))
            return i;
    }
    return -1;
}

} // namespace

iniClass::iniClass(const QString& fileName) : iniFileName(fileName) {}

int iniClass::GetPreference(const QString& section, const QString& key, QString& value) const
{
    value.clear();
    std::vector<Line> lines;
    if (readLines(iniFileName, &lines) != ReadResult::Read)
        return 0;
    const int header = findHeader(lines, section);
    if (header < 0)
        return 0;
    const int line = findKey(lines, header, bodyEnd(lines, header), key);
    if (line < 0)
        return 0;
    value = lines[static_cast<size_t>(line)].text.mid(key.size() + 1);
    return static_cast<int>(value.size());
}

void iniClass::SetPreference(const QString& section, const QString& key, const QString& value)
{
    std::vector<Line> lines;
    switch (readLines(iniFileName, &lines)) {
    case ReadResult::Unreadable:
        // Rewriting a file we could not read would throw its settings away.
        return;
    case ReadResult::Unusable:
        // Not a preferences file at all: a fresh one takes its place, or no
        // setting could ever be kept again.
        lines.clear();
        break;
    case ReadResult::Missing:
    case ReadResult::Read:
        break;
    }

    const Line newLine{key + QLatin1Char('=') + value, QString(CR)};
    const int header = findHeader(lines, section);
    if (header < 0) {
        if (!lines.empty() && lines.back().end.isEmpty())
            lines.back().end = CR;
        lines.push_back(Line{headerOf(section), QString(CR)});
        lines.push_back(newLine);
    } else {
        const int end = bodyEnd(lines, header);
        const int line = findKey(lines, header, end, key);
        if (line >= 0) {
            Line& found = lines[static_cast<size_t>(line)];
            found.text = newLine.text;
            if (found.end.isEmpty())
                found.end = CR;
        } else {
            Line& last = lines[static_cast<size_t>(end - 1)];
            if (last.end.isEmpty())
                last.end = CR;
            lines.insert(lines.begin() + end, newLine);
        }
    }

    QString text;
    for (const Line& line : lines)
        text += line.text + line.end;
    QSaveFile file(iniFileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toLatin1());
    file.commit();
}
