#pragma once

// Helpers for the tests that drive the program's windows.

#include "shell/FileTypes1.h"
#include "shell/Module1Services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <functional>

namespace WindowTests {

// Runs a test object on an offscreen screen of `width` x `height` pixels
// whose windows have frames; in place of QTEST_MAIN.
template <class TestObject>
int runOnScreen(int argc, char** argv, int width, int height)
{
    const QString config = QDir::temp().filePath(
        QStringLiteral("mirovane-screen-%1x%2-%3.json").arg(width).arg(height).arg(QCoreApplication::applicationPid()));
    {
        const QJsonObject screen{{"name", "TestScreen"}, {"x", 0}, {"y", 0}, {"width", width},
                                 {"height", height}, {"logicalDpi", 72}, {"logicalBaseDpi", 72}, {"dpr", 1.0}};
        const QJsonObject root{{"synchronousWindowSystemEvents", false},
                               {"windowFrameMargins", true},
                               {"screens", QJsonArray{screen}}};
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write(QJsonDocument(root).toJson());
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    FileTypes1::Initialize();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestObject test;
    const int result = QTest::qExec(&test, argc, argv);
    QFile::remove(config);
    return result;
}

// The window shown, as its opener shows it, once it is on the screen.
template <class Window>
Window* shownWindow(Window* w)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("window not exposed");
    return w;
}

// The visible top-level windows (popups and tool tips aside).
inline QList<QWidget*> visibleWindows()
{
    QList<QWidget*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            result << w;
    }
    return result;
}

// Runs the application's event loop, starting with `start`; returns the
// loop's exit code, or -1 when nothing ended it within the time.
inline int runEventLoop(const std::function<void()>& start, int timeoutMs = 10000)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(timeoutMs);
    QTimer::singleShot(0, start);
    return QApplication::exec();
}

// Makes "DejaVu Sans" the application's font, the family every window's
// text is then drawn in, so that a test that measures text measures the
// same glyphs on every machine. The font comes with the Debian package
// fonts-dejavu-core (scripts/install-deps.sh). Returns whether the family
// was found; when not, the font stays whatever stood in for it.
inline bool pinApplicationFont()
{
    const QString family = QStringLiteral("DejaVu Sans");
    QApplication::setFont(QFont(family));
    return QFontInfo(QApplication::font()).family() == family;
}
inline const char* const pinnedFontMissing = "the font DejaVu Sans (Debian package fonts-dejavu-core) is needed";

// The text a control shows: a label's or a button's text, a group box's
// title, an edit field's text, a popup menu's chosen row; empty for a
// control without text.
inline QString textOf(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return group->title();
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->text();
    if (auto* popup = qobject_cast<QComboBox*>(control))
        return popup->currentText();
    return QString();
}

// The rows of a popup menu, in order.
inline QStringList comboRows(QComboBox* box)
{
    QStringList rows;
    for (int i = 0; i < box->count(); ++i)
        rows << box->itemText(i);
    return rows;
}

// What a widget shows, painted now.
inline QImage shown(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The close the window manager sends when the user clicks a window's close
// box.
inline void closeFromWindowManager(QWidget* window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    qApp->notify(window, &close);
}

// The pointer moved over `widget` to `position`, with `held` buttons down,
// delivered to the widget as the window system delivers a move. (QTest's
// move without a button moves the system cursor instead, which reaches only
// a shown window, and nothing at all where the pointer already is.)
inline void moveMouse(QWidget* widget, QPoint position, Qt::MouseButtons held = Qt::NoButton)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(position), QPointF(widget->mapToGlobal(position)), Qt::NoButton,
                     held, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&move);
    qApp->notify(widget, &move);
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    // Lets the paints already asked for happen, then forgets them.
    void reset()
    {
        settle();
        m_paints = 0;
    }
    // The paints since the last reset, counting those asked for until now.
    int paints()
    {
        settle();
        return m_paints;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QPointer<QWidget> m_widget;
    int m_paints = 0;
};

// A help page beside the program for as long as the object lives, so that
// the help routine finds the page it is asked for.
class HelpPageBesideProgram
{
public:
    explicit HelpPageBesideProgram(const QString& page)
    {
        QDir folder(Module1::AppPath());
        m_createdFolder = !folder.exists(QStringLiteral("help")) && folder.mkdir(QStringLiteral("help"));
        m_path = folder.filePath(QStringLiteral("help/") + page);
        if (!QFile::exists(m_path)) {
            QFile file(m_path);
            m_createdFile = file.open(QIODevice::WriteOnly) && file.write("<html></html>") > 0;
        }
    }
    ~HelpPageBesideProgram()
    {
        if (m_createdFile)
            QFile::remove(m_path);
        if (m_createdFolder)
            QDir(Module1::AppPath()).rmdir(QStringLiteral("help"));
    }
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_createdFolder = false;
    bool m_createdFile = false;
};

} // namespace WindowTests
