/*
 * Describes the texture generator's menu bar once, in a function-local static built by a lambda on
 * first call. Its item names are the ones the window binds its handlers to.
 */
#include "texture/mbTextureCreator.h"

const MenuBarDesc& mbTextureCreator()
{
    static const MenuBarDesc bar = [] {
        MenuBarDesc d;
        d.addMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
        d.addItem(QStringLiteral("FileMenu"), QStringLiteral("mnuSaveTexture"), QStringLiteral("Save Texture"),
                  QStringLiteral("Cmd+S"));
        d.addMenu(QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
        d.addItem(QStringLiteral("HelpMenu"), QStringLiteral("mnuTextureHelp"), QStringLiteral("Open Help in Browser"));
        return d;
    }();
    return bar;
}
