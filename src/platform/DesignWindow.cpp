#include "platform/DesignWindow.h"

#include "platform/UserDialogs.h"
#include "platform/WindowFrame.h"
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHideEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <algorithm>

namespace {

bool g_applicationQuitting = false;

// Menu items are enabled lazily, the way the designs expect: a shortcut must
// see the same enabled state as the open menu would, so the window's items
// are refreshed just before Qt matches a key against its shortcuts.
class ShortcutRefresher : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            if (auto* designWindow = qobject_cast<DesignWindow*>(window))
                designWindow->refreshMenus();
        }
        return false;
    }
};

void installShortcutRefresher()
{
    static ShortcutRefresher* refresher = nullptr;
    if (!refresher && qApp) {
        refresher = new ShortcutRefresher;
        refresher->setParent(qApp);
        qApp->installEventFilter(refresher);
    }
}

} // namespace

DesignWindow::DesignWindow(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    setFont(designFont());
    updateWindowFlags();
    installShortcutRefresher();
}

DesignWindow::~DesignWindow() = default;

QFont DesignWindow::designFont(double points, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(points > 0 ? static_cast<int>(points + 0.5) : 13);
    font.setBold(bold);
    return font;
}

void DesignWindow::fitRowsToPopup(QComboBox* popup, int smallest)
{
    QStyleOptionComboBox option;
    option.initFrom(popup);
    option.editable = popup->isEditable();
    option.frame = popup->hasFrame();
    option.subControls = QStyle::SC_All;
    // The style draws the row one pixel in from each side of its field.
    const int room = popup->style()
                         ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup)
                         .width() - 2;
    QFont font = popup->font();
    for (;;) {
        const QFontMetrics metrics(font);
        int widest = 0;
        for (int i = 0; i < popup->count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(popup->itemText(i)));
        if (widest <= room || font.pixelSize() <= smallest)
            break;
        font.setPixelSize(font.pixelSize() - 1);
    }
    popup->setFont(font);
}

int DesignWindow::menuBarHeight() const
{
    return m_menuBar ? m_menuBar->sizeHint().height() : 0;
}

void DesignWindow::setContentSize(int width, int height)
{
    if (m_fixedSize) {
        setFixedSize(width, height + menuBarHeight());
        layoutChrome();
        return;
    }
    resize(width, height + menuBarHeight());
    layoutChrome();
}

void DesignWindow::setFixedContentSize(int width, int height)
{
    m_fixedSize = true;
    setFixedSize(width, height + menuBarHeight());
    layoutChrome();
}

QSize DesignWindow::contentSize() const
{
    return QSize(width(), height() - menuBarHeight());
}

QRect DesignWindow::contentGeometry() const
{
    const QRect g = geometry();
    return QRect(g.left(), g.top() + menuBarHeight(), g.width(), g.height() - menuBarHeight());
}

void DesignWindow::moveContentTo(int left, int top)
{
    setGeometry(QRect(QPoint(left, top - menuBarHeight()), size()));
}

QRect DesignWindow::outerGeometry() const
{
    return geometry().marginsAdded(WindowFrame::expected(*this));
}

void DesignWindow::moveOuterTo(const QPoint& topLeft)
{
    // The window itself is placed, not its frame: a window manager puts the
    // frame around the window where it stands, while a frame-inclusive move
    // would lean on a frame it may not have drawn yet.
    const QMargins frame = WindowFrame::expected(*this);
    setGeometry(QRect(topLeft + QPoint(frame.left(), frame.top()), size()));
}

void DesignWindow::centerOnScreen()
{
    placeByFrame([this] {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect now = outerGeometry();
        if (const std::optional<QPoint> at =
                WindowPlacement::place(now, screen->availableGeometry(), WindowPlacement::centred()))
            moveOuterTo(*at);
    });
}

void DesignWindow::placeByFrame(std::function<void()> place)
{
    const QScopedValueRollback<bool> placing(m_placing, true);
    place();
    // A window already framed keeps its frame: nothing to place again.
    if (isVisible() && !WindowFrame::drawn(*this).isNull()) {
        m_placement = nullptr;
        return;
    }
    m_placement = std::move(place);
    m_placedFor = WindowFrame::expected(*this);
    watchForFrame();
}

void DesignWindow::frameMayHaveArrived()
{
    if (!isVisible() || m_placing)
        return;
    const QMargins frame = WindowFrame::drawn(*this);
    if (frame.isNull())
        return;
    WindowFrame::note(frame);
    if (!m_placement)
        return;
    const std::function<void()> place = std::move(m_placement);
    m_placement = nullptr;
    if (frame != m_placedFor) {
        const QScopedValueRollback<bool> placing(m_placing, true);
        place();
    }
}

Qt::WindowFlags DesignWindow::designFlags() const
{
    // With a parent the window is that window's dialog: window managers keep
    // it above its parent and give it no task-bar entry of its own.
    Qt::WindowFlags flags = (parentWidget() ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint
                            | Qt::WindowTitleHint;
    if (m_closeBox)
        flags |= Qt::WindowCloseButtonHint;
    if (m_minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_maximizeBox)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

void DesignWindow::updateWindowFlags()
{
    const bool wasVisible = isVisible();
    setWindowFlags(designFlags());
    if (wasVisible)
        show();
}

void DesignWindow::setCloseBox(bool on)
{
    m_closeBox = on;
    updateWindowFlags();
}

void DesignWindow::setMinimizeBox(bool on)
{
    m_minimizeBox = on;
    updateWindowFlags();
}

void DesignWindow::setMaximizeBox(bool on)
{
    m_maximizeBox = on;
    updateWindowFlags();
}

void DesignWindow::addControl(QWidget* widget, const QString& name, const QRect& rect, int anchors)
{
    widget->setParent(m_content);
    widget->setObjectName(name);
    widget->setGeometry(rect);
    if (auto* button = qobject_cast<QPushButton*>(widget))
        button->setAutoDefault(false);
    m_controls.insert(name, widget);
    if (anchors != AnchorTopLeft)
        m_anchored.push_back(AnchorState{widget, anchors, rect, rect, std::nullopt});
    widget->show();
}

QWidget* DesignWindow::control(const QString& name) const
{
    return m_controls.value(name).data();
}

void DesignWindow::setDefaultButton(QPushButton* button)
{
    // The window's own buttons only: a tool window open for this one is a
    // child of it too.
    for (QPushButton* b : m_content->findChildren<QPushButton*>())
        b->setDefault(false);
    if (button)
        button->setDefault(true);
}

void DesignWindow::setLeftLimit(QWidget* control, int left)
{
    for (AnchorState& state : m_anchored) {
        if (state.widget == control) {
            state.leftLimit = left;
            if (control->x() < left)
                control->move(left, control->y());
            state.lastApplied = control->geometry();
            return;
        }
    }
}

void DesignWindow::setCancelButton(QPushButton* button)
{
    m_cancelButton = button;
}

void DesignWindow::layoutChrome()
{
    const int mbh = menuBarHeight();
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, width(), mbh);
    m_content->setGeometry(0, mbh, width(), std::max(0, height() - mbh));
}

void DesignWindow::applyAnchors(int dx, int dy)
{
    for (AnchorState& state : m_anchored) {
        if (!state.widget)
            continue;
        // A control that code has moved since the last layout starts from
        // where code put it.
        if (state.widget->geometry() != state.lastApplied)
            state.virtualRect = state.widget->geometry();
        QRect r = state.virtualRect;
        if (state.anchors & AnchorRight) {
            if (state.anchors & AnchorLeft)
                r.setWidth(r.width() + dx);
            else
                r.moveLeft(r.left() + dx);
        }
        if (state.anchors & AnchorBottom) {
            if (state.anchors & AnchorTop)
                r.setHeight(r.height() + dy);
            else
                r.moveTop(r.top() + dy);
        }
        state.virtualRect = r;
        QRect applied(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
        // The limit holds where the control is shown, not in its anchored
        // place, so growing the window back brings it home exactly.
        if (state.leftLimit && applied.left() < *state.leftLimit)
            applied.moveLeft(*state.leftLimit);
        state.widget->setGeometry(applied);
        state.lastApplied = applied;
    }
}

void DesignWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutChrome();
    const QSize now = m_content->size();
    if (m_lastContentSize.isValid())
        applyAnchors(now.width() - m_lastContentSize.width(), now.height() - m_lastContentSize.height());
    m_lastContentSize = now;
    frameMayHaveArrived();
}

void DesignWindow::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    frameMayHaveArrived();
}

void DesignWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    frameMayHaveArrived();
    watchForFrame();
}

void DesignWindow::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A hidden window is not framed; showing it again starts a new watch.
    if (m_frameWatch)
        m_frameWatch->stop();
}

void DesignWindow::watchForFrame()
{
    // The window manager says nothing when it has framed a window, and a
    // window it frames where it stands is not even moved: while a placement
    // waits for the frame of a window on the screen, the frame is looked for
    // again and again, for some seconds at most.
    if (!m_placement || !isVisible())
        return;
    if (!m_frameWatch) {
        m_frameWatch = new QTimer(this);
        m_frameWatch->setObjectName(QStringLiteral("frameWatch"));
        m_frameWatch->setInterval(FrameWatchInterval);
        connect(m_frameWatch, &QTimer::timeout, this, [this] {
            frameMayHaveArrived();
            if (m_placement && ++m_frameWatchTicks < FrameWatchTicks)
                return;
            m_frameWatch->stop();
            // A frame that comes only after the watch (a window manager
            // started or restarted late) must not place the window again:
            // by then the user may have moved it, and the move would be
            // undone.
            m_placement = nullptr;
        });
    }
    // Each placement and each showing waits its full time.
    m_frameWatchTicks = 0;
    m_frameWatch->start();
}

void DesignWindow::installMenuBar(const MenuBarDesc& description)
{
    const QSize keep = contentSize();
    delete m_menuBar;
    m_items.clear();
    m_menus.clear();
    m_menuDescription = &description;
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    for (const MenuBarDesc::Menu& menuDesc : description.menus()) {
        QMenu* qmenu = m_menuBar->addMenu(menuDesc.text);
        qmenu->setObjectName(menuDesc.name);
        m_menus.insert(menuDesc.name, qmenu);
        connect(qmenu, &QMenu::aboutToShow, this, &DesignWindow::refreshMenus);
        for (const MenuBarDesc::Item& itemDesc : menuDesc.items) {
            QAction* action = nullptr;
            if (itemDesc.isSeparator()) {
                action = qmenu->addSeparator();
            } else {
                action = qmenu->addAction(itemDesc.text);
                if (!itemDesc.shortcut.isEmpty())
                    action->setShortcut(QKeySequence(MenuBarDesc::toKeySequenceText(itemDesc.shortcut)));
                switch (itemDesc.role) {
                case MenuBarDesc::Role::Quit: action->setMenuRole(QAction::QuitRole); break;
                case MenuBarDesc::Role::Preferences: action->setMenuRole(QAction::PreferencesRole); break;
                case MenuBarDesc::Role::About: action->setMenuRole(QAction::AboutRole); break;
                case MenuBarDesc::Role::Plain: action->setMenuRole(QAction::NoRole); break;
                }
                const QString name = itemDesc.name;
                connect(action, &QAction::triggered, this, [this, name] {
                    const auto handler = m_handlers.find(name);
                    if (handler != m_handlers.end() && *handler)
                        (*handler)();
                });
            }
            action->setObjectName(itemDesc.name);
            action->setVisible(itemDesc.visible);
            action->setEnabled(itemDesc.autoEnable);
            m_items.insert(itemDesc.name, action);
        }
    }
    m_menuBar->show();
    if (keep.isValid() && keep.height() > 0) {
        if (m_fixedSize)
            setFixedSize(keep.width(), keep.height() + menuBarHeight());
        else
            resize(keep.width(), keep.height() + menuBarHeight());
    }
    layoutChrome();
}

QAction* DesignWindow::menuItem(const QString& name) const
{
    return m_items.value(name, nullptr);
}

QMenu* DesignWindow::menu(const QString& name) const
{
    return m_menus.value(name, nullptr);
}

void DesignWindow::bindMenuHandler(const QString& name, std::function<bool()> handler)
{
    m_handlers.insert(name, std::move(handler));
}

void DesignWindow::refreshMenus()
{
    if (!m_menuDescription)
        return;
    for (const MenuBarDesc::Menu& menuDesc : m_menuDescription->menus()) {
        for (const MenuBarDesc::Item& itemDesc : menuDesc.items) {
            if (QAction* action = m_items.value(itemDesc.name, nullptr))
                action->setEnabled(itemDesc.autoEnable);
        }
    }
    enableMenuItems();
}

bool DesignWindow::chooseMenuItem(const QString& name)
{
    refreshMenus();
    QAction* action = menuItem(name);
    if (!action || !action->isEnabled() || !action->isVisible())
        return false;
    action->trigger();
    return true;
}

void DesignWindow::runOpen()
{
    if (m_opened)
        return;
    m_opened = true;
    m_lastContentSize = m_content->size();
    opened();
}

int DesignWindow::showModal(QWidget* opener)
{
    QWidget* owner = opener ? opener->window() : nullptr;
    if (owner && owner != this && owner != parentWidget()) {
        setParent(owner, Qt::Dialog);
        setWindowFlags(designFlags());
    }
    // The rest of the program waits while a tool window is up.
    setWindowModality(Qt::ApplicationModal);
    if (owner) {
        const QPointer<QWidget> opening(owner);
        placeByFrame([this, opening] {
            if (opening)
                placeForOpener(opening);
        });
    }
    return UserDialogs::instance().showModal(*this);
}

bool DesignWindow::applicationQuitting()
{
    return g_applicationQuitting;
}

void DesignWindow::setApplicationQuitting(bool quitting)
{
    g_applicationQuitting = quitting;
}

void DesignWindow::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // The window manager's close button on a window designed without one.
    if (event->spontaneous() && !m_closeBox && !g_applicationQuitting) {
        event->ignore();
        return;
    }
    if (cancelClose(g_applicationQuitting)) {
        event->ignore();
        return;
    }
    m_closed = true;
    closing();
    event->accept();
    setResult(QDialog::Accepted);
}

void DesignWindow::reject()
{
    // Escape presses the cancel button and nothing else: a window without
    // one stays open.
    if (m_cancelButton && m_cancelButton->isVisible() && m_cancelButton->isEnabled())
        m_cancelButton->click();
}
