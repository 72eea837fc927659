#pragma once

#include <QString>
#include <vector>

// The description of a menu bar: its menus and their items, in order. One
// description is shared by every window that shows that menu bar; each
// window builds its own Qt menus from it (DesignWindow::installMenuBar).
class MenuBarDesc
{
public:
    enum class Role { Plain, Quit, Preferences, About };

    struct Item
    {
        QString name;
        QString text;        // "-" makes a separator
        QString shortcut;    // "Cmd+O" style; empty for none
        bool autoEnable = true;
        bool visible = true;
        Role role = Role::Plain;
        bool isSeparator() const { return text == QLatin1String("-"); }
    };

    struct Menu
    {
        QString name;
        QString text;
        std::vector<Item> items;
    };

    void addMenu(const QString& name, const QString& text);
    // Appends an item to the menu of that name (which must exist).
    void addItem(const QString& menuName, const QString& name, const QString& text,
                 const QString& shortcut = QString(), bool autoEnable = true, Role role = Role::Plain);

    const std::vector<Menu>& menus() const { return m_menus; }
    const Menu* findMenu(const QString& name) const;
    const Item* findItem(const QString& name) const;

    // "Cmd+O" -> "Ctrl+O": the Command key is Control here.
    static QString toKeySequenceText(const QString& shortcut);

private:
    std::vector<Menu> m_menus;
};
