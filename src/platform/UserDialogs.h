#pragma once

#include "platform/FileType.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DesignWindow;
class PrinterSetup;
class QAction;
class QMenu;
class QPrinter;
class QWidget;

// Everything the user does through a dialog goes through this one interface:
// the real program shows Qt's dialogs, tests answer from a script.
class UserDialogs
{
public:
    // A message box: an icon code (0 notice, 1 caution, 2 stop), a message,
    // an optional explanation and up to three buttons.
    struct Message
    {
        int icon = 0;
        QString text;
        QString explanation;
        QString title;
        QString actionCaption = QStringLiteral("OK");
        QString alternateCaption;
        QString cancelCaption;
        bool alternateVisible = false;
        bool cancelVisible = false;
    };
    // Which button closed a message box. Escape and the window's close
    // button count as Cancel.
    enum class Button { Action, Alternate, Cancel };

    struct FileResult
    {
        QString path;      // empty when cancelled
        // Open: the type chosen in the dialog. Save: the type the file is to
        // be written as, which the name's extension may have chosen.
        QString typeName;
        bool cancelled() const { return path.isEmpty(); }
    };
    struct FileRequest
    {
        QString title;
        QString prompt;
        QString initialFolder;
        QString defaultName;
        std::vector<FileType> types;

        // The file a save writes, from the name the user typed and the type
        // chosen in the dialog, so that the name never says one format while
        // the content is another:
        // - an extension of one of the offered types (in any letter case)
        //   chooses that type and the name stays as typed;
        // - any other name (bare, or ending in an extension that no offered
        //   type has) gets the chosen type's first extension added.
        // A chosen type that is not offered leaves name and type as they are;
        // no offered types leaves them too. Settling a settled name changes
        // nothing, so the dialog and the writer may both apply it.
        FileResult saveTarget(const QString& typedPath, const QString& chosenTypeName) const;
    };

    virtual ~UserDialogs();

    // The dialogs in use; the Qt ones unless a test put others in place.
    static UserDialogs& instance();
    // The one-button ("OK") message box with an icon code, over the active
    // window. Main thread only: a dialog made on another thread would wait
    // forever for an event loop that never runs there, so such a call shows
    // nothing and throws a FrameworkException of kind ThreadAccess.
    static void showMessage(const QString& text, int icon);
    // Takes ownership; passing null restores the Qt dialogs.
    static void setInstance(std::unique_ptr<UserDialogs> dialogs);

    virtual Button message(QWidget* parent, const Message& message) = 0;
    virtual FileResult openFile(QWidget* parent, const FileRequest& request) = 0;
    virtual FileResult saveFile(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QColor> selectColor(QWidget* parent, const QColor& initial, const QString& prompt) = 0;
    // Works on `setup` in place; true when the user confirmed.
    virtual bool pageSetup(QWidget* parent, PrinterSetup& setup) = 0;
    // A printer ready to draw on, or null when cancelled.
    virtual std::unique_ptr<QPrinter> print(QWidget* parent, PrinterSetup& setup) = 0;
    // Opens a web address or a file in its default application; false when
    // nothing could be started to open it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Opens a local file in its default application. `notOpened` is called
    // when it was not opened: at once when nothing could be started, or
    // later, from the event loop, when the opener that was started failed.
    // This one goes through openUrl, which can tell only the first.
    virtual void openDocument(const QUrl& file, std::function<void()> notOpened);
    // Pops a contextual menu up at a global position; the chosen item or null.
    virtual QAction* popUp(QMenu& menu, const QPoint& globalPosition) = 0;
    // Shows a window modally and returns when it has closed.
    virtual int showModal(DesignWindow& window) = 0;
};
