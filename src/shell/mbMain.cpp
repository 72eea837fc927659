/*
 * Builds the launcher's menu description once, in a function-local static whose initializer runs
 * Untitled0 and then Untitled1, so File is added before Help; every later call returns a reference
 * to that same object.
 */
#include "shell/mbMain.h"

namespace {

void Untitled0(MenuBarDesc& bar)
{
    const QString menu = QStringLiteral("FileMenu");
    bar.addMenu(menu, QStringLiteral("&File"));
    bar.addItem(menu, QStringLiteral("FileQuit"), QStringLiteral("&Quit"), QStringLiteral("Cmd+Q"), true,
                MenuBarDesc::Role::Quit);
}

void Untitled1(MenuBarDesc& bar)
{
    const QString menu = QStringLiteral("HelpMenu");
    bar.addMenu(menu, QStringLiteral("&Help"));
    bar.addItem(menu, QStringLiteral("mnuHelp"), QStringLiteral("Open Help in Browser"));
    bar.addItem(menu, QStringLiteral("mnuPrefs"), QStringLiteral("Preferences"), QString(), true,
                MenuBarDesc::Role::Preferences);
    bar.addItem(menu, QStringLiteral("mnuAbout"), QStringLiteral("About Mirovane"), QString(), true,
                MenuBarDesc::Role::About);
}

} // namespace

const MenuBarDesc& mbMain()
{
    // C++ runs this initializer only on the first call, and runs it once even when threads race,
    // so the menus are never added twice.
    static const MenuBarDesc bar = [] {
        MenuBarDesc b;
        Untitled0(b);
        Untitled1(b);
        return b;
    }();
    return bar;
}
