/*
 * Describes the floating-objects window's menu bar as data rather than building widgets. Two
 * helpers each add one menu and its items, in display order, to a MenuBarDesc. mbFloatingObject
 * runs both helpers once and returns the same description on every later call. Items whose caption
 * is "-" are separators, and each separator here still carries a name of its own.
 */
#include "floating/mbFloatingObject.h"

namespace {

void Untitled0(MenuBarDesc& bar)
{
    // The menu name is the key that every addItem call below uses to attach its item to this menu.
    const QString menu = QStringLiteral("FileMenu");
    bar.addMenu(menu, QStringLiteral("&File"));
    bar.addItem(menu, QStringLiteral("mnuOpenBackgroundTexture"), QStringLiteral("&Open Background"));
    bar.addItem(menu, QStringLiteral("mnuFloatingCreateTexture"), QStringLiteral("Create Background Texture"));
    bar.addItem(menu, QStringLiteral("UntitledItem2"), QStringLiteral("-"));
    bar.addItem(menu, QStringLiteral("mnuFloatingOpenOverlay"), QStringLiteral("Open Overlay Picture"));
    bar.addItem(menu, QStringLiteral("UntitledItem1"), QStringLiteral("-"));
    // Saving and printing are enabled by the window while it has unsaved changes.
    bar.addItem(menu, QStringLiteral("mnuFloatingSavePicture"), QStringLiteral("&Save Picture"),
                QStringLiteral("Cmd+S"), false);
    bar.addItem(menu, QStringLiteral("UntitledItem3"), QStringLiteral("-"));
    bar.addItem(menu, QStringLiteral("mnuFloatingPageSetup"), QStringLiteral("Page Setup"));
    // Print also passes false, like Save, so it starts disabled until the window has unsaved
    // changes.
    bar.addItem(menu, QStringLiteral("mnuFloatingPrint"), QStringLiteral("&Print Picture"),
                QStringLiteral("Cmd+P"), false);
    bar.addItem(menu, QStringLiteral("UntitledSeparator"), QStringLiteral("-"));
    bar.addItem(menu, QStringLiteral("mnuFloatingClose"), QStringLiteral("&Close"), QStringLiteral("Cmd+W"));
}

void Untitled1(MenuBarDesc& bar)
{
    const QString menu = QStringLiteral("HelpMenu");
    bar.addMenu(menu, QStringLiteral("&Help"));
    bar.addItem(menu, QStringLiteral("mnuFloatingHelp"), QStringLiteral("Open Help in Browser"));
    // The empty shortcut is passed only to reach the enabled flag and the role argument; the
    // Preferences role marks the item for the platform layer to place.
    bar.addItem(menu, QStringLiteral("mnuPrefs"), QStringLiteral("Preferences"), QString(), true,
                MenuBarDesc::Role::Preferences);
}

} // namespace

const MenuBarDesc& mbFloatingObject()
{
    // A function-local static is initialised once even with concurrent first calls, so every
    // caller sees a fully built bar; File is added before Help.
    static const MenuBarDesc bar = [] {
        MenuBarDesc b;
        Untitled0(b);
        Untitled1(b);
        return b;
    }();
    return bar;
}
