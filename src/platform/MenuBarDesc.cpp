/*
 * Holds menus in insertion order, each owning its items. Lookups scan linearly by name and return
 * the first match. toKeySequenceText rewrites "Cmd" style shortcut text into text QKeySequence
 * reads.
 */
#include "platform/MenuBarDesc.h"

#include <QStringList>

void MenuBarDesc::addMenu(const QString& name, const QString& text)
{
    // Duplicate menu names are kept, but addItem and findMenu reach only the first.
    m_menus.push_back(Menu{name, text, {}});
}

void MenuBarDesc::addItem(const QString& menuName, const QString& name, const QString& text,
                          const QString& shortcut, bool autoEnable, Role role)
{
    for (Menu& menu : m_menus) {
        // When no menu has that name, the item is not added and nothing is reported.
        if (menu.name == menuName) {
            Item item;
            item.name = name;
            item.text = text;
            item.shortcut = shortcut;
            item.autoEnable = autoEnable;
            item.role = role;
            menu.items.push_back(item);
            return;
        }
    }
}

const MenuBarDesc::Menu* MenuBarDesc::findMenu(const QString& name) const
{
    for (const Menu& menu : m_menus) {
        // The returned pointers point into the vectors, so a later addMenu or addItem may leave
        // them dangling.
        if (menu.name == name)
            return &menu;
    }
    return nullptr;
}

const MenuBarDesc::Item* MenuBarDesc::findItem(const QString& name) const
{
    for (const Menu& menu : m_menus) {
        for (const Item& item : menu.items) {
            // Item names are searched across all menus in order, so the first item of a name in
            // any menu wins.
            if (item.name == name)
                return &item;
        }
    }
    return nullptr;
}

QString MenuBarDesc::toKeySequenceText(const QString& shortcut)
{
    // Parts are trimmed and compared without regard to case, so "cmd + O" gives "Ctrl+O"; other
    // keys such as "Shift" pass through trimmed.
    QStringList parts = shortcut.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    for (QString& part : parts) {
        const QString p = part.trimmed();
        if (p.compare(QLatin1String("Cmd"), Qt::CaseInsensitive) == 0)
            part = QStringLiteral("Ctrl");
        else if (p.compare(QLatin1String("Option"), Qt::CaseInsensitive) == 0)
            part = QStringLiteral("Alt");
        else
            part = p;
    }
    return parts.join(QLatin1Char('+'));
}
