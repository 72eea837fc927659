#include "shell/ResourcePictures.h"

#include <QImage>
#include <QString>
#include <mutex>

// The pictures are compiled into the core library; a static library's
// resources register only when asked to.
static void registerResources()
{
    Q_INIT_RESOURCE(mirovane);
}

namespace ResourcePictures {
namespace {

PicturePtr cached(const char* name, PicturePtr& slot)
{
    // The render worker asks for the focusing dot from its own thread.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!slot)
        slot = load(name);
    return slot;
}

} // namespace

PicturePtr load(const char* name)
{
    static std::once_flag registered;
    std::call_once(registered, registerResources);
    QImage image(QStringLiteral(":/pictures/%1.bmp").arg(QLatin1String(name)));
    if (image.isNull())
        return nullptr;
    return Picture::fromImage(image);
}

#define MIROVANE_RESOURCE(accessor)           \
    PicturePtr accessor()                     \
    {                                         \
        static PicturePtr slot;               \
        return cached(#accessor, slot);       \
    }

MIROVANE_RESOURCE(StareSpots)
MIROVANE_RESOURCE(StarMask)
MIROVANE_RESOURCE(smilemask)
MIROVANE_RESOURCE(Coil32)
MIROVANE_RESOURCE(Eyes32)
MIROVANE_RESOURCE(MrvLabel)
MIROVANE_RESOURCE(AboutPic)
MIROVANE_RESOURCE(BrellLogo3x2)

#undef MIROVANE_RESOURCE

} // namespace ResourcePictures
