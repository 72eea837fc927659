/*
 * Checks how iniClass rewrites a preference file that starts out as arbitrary bytes. settingsIn
 * gathers section and key pairs to try from the bytes, read as Latin-1 and as UTF-16 in both byte
 * orders, together with the program's own settings, and storable keeps out names that a line of
 * the file could not hold. checkRewrite writes the starting file, reads the other settings, sets
 * one value and returns the first broken expectation as text, or an empty string. The file, its
 * lock file and the name iniClass moves an unreadable file to are shared on disk between these
 * steps. describe renders bytes for the failure messages.
 */
#include "PreferenceReadBack.h"

#include "shell/iniClass.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace PreferenceReadBack {
namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as a fixed marker rather than as empty, so it never
    // equals an empty starting file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opened, was emptied and took every byte.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString utf16AsRead(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding);
    // The UTF-16 text is re-encoded as UTF-8 and each of those bytes becomes one character,
    // matching how the Latin-1 view shows a UTF-8 file.
    return QString::fromLatin1(QString(decoder.decode(bytes)).toUtf8());
}

// Drops the byte-order marks and NULs a line may start with.
QString withoutLeadingMarks(QString line)
{
    static const QString marks[] = {QString::fromLatin1("\xEF\xBB\xBF"), QString::fromLatin1("\xFF\xFE"),
                                    QString::fromLatin1("\xFE\xFF")};
    // Repeats until a whole round finds no mark, so marks stacked one after another all go.
    for (bool found = true; found;) {
        found = false;
        for (const QString& mark : marks) {
            if (line.startsWith(mark)) {
                line.remove(0, mark.size());
                found = true;
            }
        }
    }
    return line;
}

void add(QList<Setting>* settings, const Setting& setting)
{
    // Equal settings are kept once, at their first place, so the list stays in the order they were
    // found.
    if (!settings->contains(setting))
        settings->append(setting);
}

} // namespace

QList<Setting> programSettings()
{
    // Twelve in all: these two, Color0 to Color5, the colour count and three floating-object
    // colours.
    QList<Setting> settings{{QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders")},
                            {QStringLiteral("PageSetup"), QStringLiteral("Settings")}};
    for (int k = 0; k < 6; ++k)
        settings.append({QStringLiteral("TextureCreator"), QStringLiteral("Color%1").arg(k)});
    settings.append({QStringLiteral("TextureCreator"), QStringLiteral("NumOfColors")});
    for (const char* key : {"SolidColor", "GradientColor1", "GradientColor2"})
        settings.append({QStringLiteral("FloatingObject"), QString::fromLatin1(key)});
    return settings;
}

bool storable(const Setting& setting)
{
    const auto oneLine = [](const QString& text) {
        for (const QChar c : text) {
            // A name passes only if every character is within Latin-1 and none is NUL, CR or LF,
            // so it stays on one line.
            if (c.unicode() > 0xFF || c == QChar(0) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                return false;
        }
        return true;
    };
    // Split as settingsIn splits lines, a key with '=' would be cut at it, and one opening with
    // '[' could be taken for a header.
    return oneLine(setting.section) && oneLine(setting.key) && !setting.key.contains(QLatin1Char('='))
        && !setting.key.startsWith(QLatin1Char('['));
}

QList<Setting> settingsIn(const QByteArray& bytes, qsizetype limit)
{
    // Five views in all: the bytes as Latin-1, then the raw and the NUL-stripped bytes each read
    // as UTF-16 in both byte orders.
    QList<QString> views{QString::fromLatin1(bytes)};
    const QByteArray noZeros = QByteArray(bytes).replace('\0', QByteArray());
    for (const QByteArray& marked : {bytes, noZeros}) {
        // The first two bytes, where a byte-order mark would be, are skipped; qMin keeps a file
        // shorter than two bytes from being sliced past its end.
        views.append(utf16AsRead(QByteArrayView(marked).sliced(qMin<qsizetype>(2, marked.size())), QStringConverter::Utf16LE));
        views.append(utf16AsRead(QByteArrayView(marked).sliced(qMin<qsizetype>(2, marked.size())), QStringConverter::Utf16BE));
    }

    // Each key under the header it follows first, as the file most likely
    // holds it; then every key with every section.
    QList<Setting> settings = programSettings();
    QList<QString> sections;
    QList<QString> keys;
    for (const QString& view : views) {
        QString section;
        const QList<QStringView> lines = QStringView(view).split(QRegularExpression(QStringLiteral("[\r\n]")));
        for (const QStringView raw : lines) {
            // NULs anywhere and marks at the start are dropped before a line is judged, so a
            // UTF-16 file seen as Latin-1 still shows its headers and keys.
            const QString line = withoutLeadingMarks(raw.toString().remove(QChar(0)));
            // A bracketed line names the section for the lines after it; keys before any header go
            // under the empty section.
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
                section = line.mid(1, line.size() - 2);
                if (!sections.contains(section))
                    sections.append(section);
            } else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals >= 0) {
                // Everything before the first '=', spaces included.
                const QString key = line.left(equals);
                if (!keys.contains(key))
                    keys.append(key);
                add(&settings, {section, key});
            }
        }
    }
    // The program's own sections join the ones found, so every key found is also tried under them.
    for (const Setting& known : programSettings()) {
        if (!sections.contains(known.section))
            sections.append(known.section);
    }
    // With a limit of 100, a file holding only [A] and k=1 gives the 12 program settings, then (A,
    // k), then k under the four program sections: 17.
    for (const QString& section : sections) {
        for (const QString& key : keys) {
            if (settings.size() >= limit)
                return settings.mid(0, limit);
            add(&settings, {section, key});
        }
    }
    return settings.mid(0, limit);
}

QString checkRewrite(const QString& path, const QByteArray& before, const Setting& target, const QString& value,
                     const QList<Setting>& others)
{
    iniClass ini(path);
    // Clears any file left aside earlier, so finding one later shows that this call moved the
    // file.
    QFile::remove(ini.unreadableFileName());
    if (!putFile(path, before))
        return QStringLiteral("the starting file could not be written");
    QList<QString> was;
    // Every other setting is read before the change, in the order of `others`, so index i of `was`
    // belongs to others[i].
    for (const Setting& other : others) {
        QString read;
        ini.GetPreference(other.section, other.key, read);
        was.append(read);
    }

    const QString name = QStringLiteral("[%1] %2").arg(target.section, target.key);
    QString failure;
    if (!ini.SetPreference(target.section, target.key, value, &failure)) {
        // Grown to UTF-8 from UTF-16, a file takes at most half as much
        // again; only a file that large may be refused.
        const qint64 largest = before.size() * 3 / 2 + target.section.size() + target.key.size() + value.size() + 8;
        // For a 1000-byte file with section Prefs, key abc and value 1234 the bound is 1500 + 5 +
        // 3 + 4 + 8 = 1520; a refusal passes only above MaxFileSize, and then the file must be
        // exactly as written.
        if (largest <= iniClass::MaxFileSize)
            return QStringLiteral("setting %1 failed: %2").arg(name, failure);
        if (fileBytes(path) != before)
            return QStringLiteral("setting %1 failed (%2) but changed the file").arg(name, failure);
        return QString();
    }

    // The lock file must be gone; exists() follows a link, so a link left dangling is caught by
    // isSymLink().
    if (QFileInfo::exists(ini.lockFileName()) || QFileInfo(ini.lockFileName()).isSymLink())
        return QStringLiteral("setting %1 left its lock file behind").arg(name);
    QString read;
    ini.GetPreference(target.section, target.key, read);
    if (read != value)
        return QStringLiteral("%1 was set to \"%2\" but reads \"%3\"").arg(name, value, read);
    // A file moved to the unreadable name is accepted only when the starting file was over
    // MaxFileSize, and only if it holds exactly the starting bytes.
    const bool movedAside = QFileInfo::exists(ini.unreadableFileName());
    if (movedAside) {
        if (before.size() <= iniClass::MaxFileSize)
            return QStringLiteral("a file that could be read was moved aside");
        if (fileBytes(ini.unreadableFileName()) != before)
            return QStringLiteral("the file moved aside is not the old file");
    }
    for (qsizetype i = 0; i < others.size(); ++i) {
        const Setting& other = others[i];
        if (other == target)
            continue;
        ini.GetPreference(other.section, other.key, read);
        // After a move the old settings are gone, so each other setting must read empty; otherwise
        // it must read what it did before.
        const QString expected = movedAside ? QString() : was[i];
        if (read != expected) {
            return QStringLiteral("after setting %1, [%2] %3 reads \"%4\" where it read \"%5\"")
                .arg(name, other.section, other.key, read, expected);
        }
    }
    return QString();
}

QString describe(const QByteArray& bytes)
{
    QString text = QStringLiteral("%1 bytes: \"").arg(bytes.size());
    // At most 240 bytes are shown, then "..."; "a\r\n" gives 3 bytes: "a\r\n" with the escapes
    // spelled out.
    const qsizetype shown = qMin<qsizetype>(bytes.size(), 240);
    for (qsizetype i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // CR, LF, backslash and quote are escaped; other bytes outside printable ASCII appear as
        // two hex digits, a zero byte as \x00.
        if (c == '\r')
            text += QStringLiteral("\\r");
        else if (c == '\n')
            text += QStringLiteral("\\n");
        else if (c == '\\' || c == '"')
            text += QLatin1String("\\") + QLatin1Char(static_cast<char>(c));
        else if (c >= 0x20 && c < 0x7F)
            text += QLatin1Char(static_cast<char>(c));
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    text += QLatin1Char('"');
    if (shown < bytes.size())
        text += QStringLiteral("...");
    return text;
}

} // namespace PreferenceReadBack
