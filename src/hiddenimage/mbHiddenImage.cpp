/*
 * Builds the hidden-image window's menu bar description. Each of the three helpers adds one menu
 * and then its items in order. mbHiddenImage runs all three once into a function-local static and
 * hands out that same object on every call. The item names are the same as the menu-item accessors
 * that frmHiddenImage declares, such as mnuOpenDepthMap and EditUndo.
 */
#include "hiddenimage/mbHiddenImage.h"

namespace {

void Untitled0(MenuBarDesc& bar)
{
    // The same key names the menu and tells addItem which menu each item goes into.
    const QString menu = QStringLiteral("FileMenu");
    bar.addMenu(menu, QStringLiteral("&File"));
    bar.addItem(menu, QStringLiteral("mnuOpenDepthMap"), QStringLiteral("Open Depthmap"), QStringLiteral("Cmd+O"));
    bar.addItem(menu, QStringLiteral("mnuCreateDepthmap"), QStringLiteral("Create Depthmap"), QStringLiteral("Cmd+N"));
    bar.addItem(menu, QStringLiteral("UntitledSeparator"), QStringLiteral("-"));
    bar.addItem(menu, QStringLiteral("mnuOpenHiddenTexture"), QStringLiteral("Open Texture"));
    bar.addItem(menu, QStringLiteral("mnuCreateHiddenTexture"), QStringLiteral("Create Texture"));
    bar.addItem(menu, QStringLiteral("UntitledItem2"), QStringLiteral("-"));
    // Saving and printing need a rendered stereogram: the window enables them.
    bar.addItem(menu, QStringLiteral("mnuSaveImage"), QStringLiteral("Save Picture"), QStringLiteral("Cmd+S"), false);
    bar.addItem(menu, QStringLiteral("UntitledItem1"), QStringLiteral("-"));
    bar.addItem(menu, QStringLiteral("mnuHiddenPageSetup"), QStringLiteral("Page Setup"));
    bar.addItem(menu, QStringLiteral("mnuHiddenPrint"), QStringLiteral("&Print Picture"), QStringLiteral("Cmd+P"), false);
    bar.addItem(menu, QStringLiteral("UntitledItem41"), QStringLiteral("-"));
    bar.addItem(menu, QStringLiteral("FileClose"), QStringLiteral("&Close"), QStringLiteral("Cmd+W"));
}

void Untitled1(MenuBarDesc& bar)
{
    const QString menu = QStringLiteral("EditMenu");
    bar.addMenu(menu, QStringLiteral("&Edit"));
    bar.addItem(menu, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"));
    bar.addItem(menu, QStringLiteral("UntitledItem3"), QStringLiteral("-"));
    bar.addItem(menu, QStringLiteral("EditCreateStereogram"), QStringLiteral("Create Stereogram"));
}

void Untitled2(MenuBarDesc& bar)
{
    const QString menu = QStringLiteral("HelpMenu");
    bar.addMenu(menu, QStringLiteral("&Help"));
    bar.addItem(menu, QStringLiteral("mnuHiddenHelp"), QStringLiteral("Open Help in Browser"));
    // QString() leaves the item without a shortcut and true keeps it enabled; both only fill the
    // places before the role argument.
    bar.addItem(menu, QStringLiteral("mnuPrefs"), QStringLiteral("Preferences"), QString(), true,
                MenuBarDesc::Role::Preferences);
}

} // namespace

const MenuBarDesc& mbHiddenImage()
{
    // Built on the first call only, and the language makes that first initialisation thread-safe;
    // every later call returns the same description.
    static const MenuBarDesc bar = [] {
        MenuBarDesc b;
        Untitled0(b);
        Untitled1(b);
        Untitled2(b);
        return b;
    }();
    return bar;
}
