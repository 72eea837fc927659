/*
 * Builds the creator's File and Help menu description once, in a function-local static initialised
 * by a lambda, so every call returns the same object. Each item's first argument names the menu it
 * joins.
 */
#include "depthmap/mbCreateDepthmap.h"

const MenuBarDesc& mbCreateDepthmap()
{
    static const MenuBarDesc bar = [] {
        MenuBarDesc d;
        d.addMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
        d.addItem(QStringLiteral("FileMenu"), QStringLiteral("mnuOpenDepthmap"), QStringLiteral("Open Depthmap"),
                  QStringLiteral("Cmd+O"));
        d.addItem(QStringLiteral("FileMenu"), QStringLiteral("mnuSaveDepthMap"), QStringLiteral("Save Depthmap"),
                  QStringLiteral("Cmd+S"));
        // A caption of a single dash makes this entry a separator, though it still gets a name the
        // window can look up.
        d.addItem(QStringLiteral("FileMenu"), QStringLiteral("UntitledSeparator"), QStringLiteral("-"));
        // Cmd+W, the usual close key, hands the map back like the button.
        d.addItem(QStringLiteral("FileMenu"), QStringLiteral("mnuUseDepthmap"), QStringLiteral("Use Depthmap"),
                  QStringLiteral("Cmd+W"));
        d.addMenu(QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
        d.addItem(QStringLiteral("HelpMenu"), QStringLiteral("mnuDepthMapHelp"), QStringLiteral("Open Help in Browser"));
        return d;
    }();
    return bar;
}
