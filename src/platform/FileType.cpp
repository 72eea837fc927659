/*
 * Parses a semicolon-separated extension list into lower-case, dot-free entries, which build a Qt
 * dialog filter and match file names case-insensitively by suffix.
 */
#include "platform/FileType.h"

#include <QFileInfo>

FileType::FileType(const QString& name, const QString& extensions)
    : m_name(name), m_extensionText(extensions)
{
    for (QString part : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.startsWith(QLatin1Char('.')))
            part.remove(0, 1);
        if (!part.isEmpty())
            m_extensions << part.toLower();
    }
}

QString FileType::dialogFilter() const
{
    QStringList globs;
    for (const QString& ext : m_extensions)
        globs << QStringLiteral("*.") + ext;
    return QStringLiteral("%1 (%2)").arg(m_name, globs.join(QLatin1Char(' ')));
}

bool FileType::matchesFileName(const QString& fileName) const
{
    // suffix() is the text after the last dot, so "a.tar.gz" checks "gz"; a dotless name gives "",
    // which never matches because empty entries are skipped.
    return m_extensions.contains(QFileInfo(fileName).suffix().toLower());
}
