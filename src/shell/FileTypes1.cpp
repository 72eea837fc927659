/*
 * Holds the program's picture file types in one function-local static, filled in once by
 * Initialize. Each accessor goes through built, which calls Initialize first, so the types are
 * ready even when they are asked for before start-up has built them. JoinNames joins type names
 * into one filter text.
 */
#include "shell/FileTypes1.h"

#include <QStringList>

namespace FileTypes1 {
namespace {

struct Types
{
    FileType bmp, jpeg, gif, pict, allImages, png, tiff;
    std::vector<FileType> all;
    bool built = false;
};

Types& types()
{
    static Types t;
    return t;
}

const Types& built()
{
    Initialize();
    return types();
}

} // namespace

void Initialize()
{
    Types& t = types();
    // Later calls return here and never reassign, so the references the accessors returned stay
    // tied to the same objects.
    if (t.built)
        return;
    t.bmp = FileType(QStringLiteral("Bitmap"), QStringLiteral(".bmp"));
    t.jpeg = FileType(QStringLiteral("JPEG"), QStringLiteral(".jpeg;.jpg"));
    t.gif = FileType(QStringLiteral("GIF"), QStringLiteral(".gif"));
    t.pict = FileType(QStringLiteral("Picture"), QStringLiteral(".pict;.pic"));
    t.allImages = FileType(QStringLiteral("All Images"), QStringLiteral(".bmp; .jpeg; .jpg; .gif; .pict; .pic"));
    t.png = FileType(QStringLiteral("PNG"), QStringLiteral(".png"));
    t.tiff = FileType(QStringLiteral("TIFF"), QStringLiteral(".tiff"));
    // all holds copies in display order, with All Images fifth, between Picture and PNG.
    t.all = {t.bmp, t.jpeg, t.gif, t.pict, t.allImages, t.png, t.tiff};
    t.built = true;
}

const FileType& BMP() { return built().bmp; }
const FileType& JPEG() { return built().jpeg; }
const FileType& GIF() { return built().gif; }
const FileType& PICT() { return built().pict; }
const FileType& AllImages() { return built().allImages; }
const FileType& PNG() { return built().png; }
const FileType& TIFF() { return built().tiff; }
const std::vector<FileType>& AllFileTypes() { return built().all; }

QString JoinNames(const std::vector<FileType>& list)
{
    QStringList names;
    for (const FileType& type : list)
        names << type.name();
    QString joined = names.join(QLatin1Char(';'));
    // An empty name leaves doubled separators: "JPEG", "" and "PNG" join to "JPEG;;PNG", which
    // becomes "JPEG;PNG".
    while (joined.contains(QLatin1String(";;")))
        joined.replace(QLatin1String(";;"), QLatin1String(";"));
    return joined;
}

} // namespace FileTypes1
