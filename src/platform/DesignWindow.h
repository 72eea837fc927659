#pragma once

#include "platform/MenuBarDesc.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <functional>
#include <optional>

class QComboBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;

// The base of every window: controls at the design's pixel positions inside a
// content area below the window's own menu bar, anchors, default and cancel
// buttons, menu handlers bound by item name, and a close path that always
// runs the window's own close handling.
//
// Content sizes and positions are those of the content area (below the menu
// bar), as the designs give them.
class DesignWindow : public QDialog
{
    Q_OBJECT

public:
    enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8,
                  AnchorTopLeft = AnchorLeft | AnchorTop };

    explicit DesignWindow(QWidget* parent = nullptr);
    ~DesignWindow() override;

    // --- design ---
    QWidget* content() const { return m_content; }
    void setContentSize(int width, int height);
    // Fixes the content size: the window cannot be resized.
    void setFixedContentSize(int width, int height);
    QSize contentSize() const;
    // The content area in screen coordinates.
    QRect contentGeometry() const;
    void moveContentTo(int left, int top);
    // The window with the window manager's frame around it: the frame it
    // has, or while it has none yet, the frame it is expected to get.
    QRect outerGeometry() const;
    // Puts the outer rectangle's top-left corner at `topLeft`.
    void moveOuterTo(const QPoint& topLeft);
    // Centres the outer rectangle on the primary screen's available area.
    void centerOnScreen();
    void setCloseBox(bool on);
    bool hasCloseBox() const { return m_closeBox; }
    void setMinimizeBox(bool on);
    void setMaximizeBox(bool on);

    // Puts a control at its design position, names it and anchors it.
    template <class W>
    W* place(W* widget, const QString& name, int left, int top, int width, int height,
             int anchors = AnchorTopLeft)
    {
        addControl(widget, name, QRect(left, top, width, height), anchors);
        return widget;
    }
    // A control anchored to the right edge stops at `left` however narrow
    // the window gets, so it never runs into what stands left of it.
    void setLeftLimit(QWidget* control, int left);
    QWidget* control(const QString& name) const;
    template <class W>
    W* control(const QString& name) const { return qobject_cast<W*>(control(name)); }

    // The system font at a size in points of a 72-dpi screen (pixels); 0 is
    // the default size.
    static QFont designFont(double points = 0, bool bold = false);
    // Makes a popup menu's font smaller, a pixel at a time but not below
    // `smallest` pixels, until its longest row fits beside its arrow: the
    // design gives sizes, not fonts, and a wide system font clips a row.
    static void fitRowsToPopup(QComboBox* popup, int smallest = 9);

    // Return presses the default button; Escape presses the cancel button.
    void setDefaultButton(QPushButton* button);
    void setCancelButton(QPushButton* button);

    // --- menus ---
    void installMenuBar(const MenuBarDesc& description);
    QMenuBar* menuBarWidget() const { return m_menuBar; }
    QAction* menuItem(const QString& name) const;
    QMenu* menu(const QString& name) const;
    // A handler returns whether it handled the command.
    void bindMenuHandler(const QString& name, std::function<bool()> handler);
    // Auto-enabled items on, the others off, then enableMenuItems(). Runs
    // before a menu opens and before a shortcut is matched; call it too when
    // a state that gates items changes.
    void refreshMenus();
    // Runs the handler bound to an item as choosing it would (when enabled).
    bool chooseMenuItem(const QString& name);

    // --- life ---
    // Called once by the accessor after construction: the open event.
    void runOpen();
    // Shows the window modally through UserDialogs; returns when it closed.
    // The window that opens it becomes its parent: the tool stays above it,
    // is centred on it unless it places itself (placeForOpener), and is no
    // window of its own in the task bar.
    int showModal(QWidget* opener = nullptr);
    // A closed window is gone: the accessor makes a new one.
    bool isClosed() const { return m_closed; }

    // While the application quits, cancelClose() is told so.
    static bool applicationQuitting();
    static void setApplicationQuitting(bool quitting);

protected:
    virtual void opened() {}
    // Return true to keep the window open.
    virtual bool cancelClose(bool appQuitting) { Q_UNUSED(appQuitting); return false; }
    // The close handler: runs on every close that was not vetoed.
    virtual void closing() {}
    virtual void enableMenuItems() {}
    // Called by showModal before the window shows; leaving the position
    // alone keeps the framework's placement, centred on the opener.
    virtual void placeForOpener(QWidget* opener) { Q_UNUSED(opener); }

    // Runs `place`, which places the window by its outer rectangle, and runs
    // it once more when the window manager frames the window otherwise than
    // `place` expected: a window is framed only after it shows, so a first
    // placement made before is made again for the frame it got.
    void placeByFrame(std::function<void()> place);

    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct AnchorState
    {
        QPointer<QWidget> widget;
        int anchors = AnchorTopLeft;
        QRect virtualRect;  // unclamped, so shrinking and growing back is exact
        QRect lastApplied;
        std::optional<int> leftLimit;
    };

    void addControl(QWidget* widget, const QString& name, const QRect& rect, int anchors);
    void layoutChrome();
    void applyAnchors(int dx, int dy);
    Qt::WindowFlags designFlags() const;
    void updateWindowFlags();
    int menuBarHeight() const;
    void frameMayHaveArrived();
    void watchForFrame();

    QWidget* m_content = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QHash<QString, QPointer<QWidget>> m_controls;
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, std::function<bool()>> m_handlers;
    const MenuBarDesc* m_menuDescription = nullptr;
    std::vector<AnchorState> m_anchored;
    QPointer<QPushButton> m_cancelButton;
    QSize m_lastContentSize;
    bool m_fixedSize = false;
    bool m_closeBox = true;
    bool m_minimizeBox = true;
    bool m_maximizeBox = true;
    bool m_closed = false;
    bool m_opened = false;
    // A placement made before the window was framed, and the frame it
    // expected.
    std::function<void()> m_placement;
    QMargins m_placedFor;
    bool m_placing = false;
    // Looks for the frame while a placement waits for it, for five seconds
    // at most: a window manager that frames nothing never answers. The
    // placement is dropped when the watch ends.
    static constexpr int FrameWatchInterval = 25;
    static constexpr int FrameWatchTicks = 200;
    QTimer* m_frameWatch = nullptr;
    int m_frameWatchTicks = 0;
};

// The one implicit instance of a window class: the open window, or a new one
// made from its design with its open event run. A closed window is gone.
template <class T>
QPointer<T>& implicitInstanceSlot()
{
    static QPointer<T> slot;
    return slot;
}

template <class T>
T* implicitInstance()
{
    QPointer<T>& slot = implicitInstanceSlot<T>();
    if (!slot || slot->isClosed()) {
        slot = new T();
        slot->runOpen();
    }
    return slot.data();
}

// The open instance, or null; never makes one.
template <class T>
T* openInstance()
{
    QPointer<T>& slot = implicitInstanceSlot<T>();
    return (slot && !slot->isClosed()) ? slot.data() : nullptr;
}
