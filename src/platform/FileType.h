#pragma once

#include <QString>
#include <QStringList>

// A named file type with its file-name extensions, as offered in the filter
// of an open or save dialog.
class FileType
{
public:
    FileType() = default;
    // `extensions` in the text form ".bmp; .jpeg" (blanks after ";" allowed).
    FileType(const QString& name, const QString& extensions);

    QString name() const { return m_name; }
    QString extensionText() const { return m_extensionText; }
    // The extensions without dot or blanks, lower case: {"jpeg", "jpg"}.
    QStringList extensions() const { return m_extensions; }
    // "JPEG (*.jpeg *.jpg)", the form a Qt file dialog takes.
    QString dialogFilter() const;
    bool matchesFileName(const QString& fileName) const;
    bool isNull() const { return m_name.isEmpty(); }

private:
    QString m_name;
    QString m_extensionText;
    QStringList m_extensions;
};
