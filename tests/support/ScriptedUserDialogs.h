#pragma once

#include "platform/UserDialogs.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// Answers every dialog from queues and records what was asked, so tests can
// drive the program without a single window waiting for a person.
// An empty queue gives the safe answer: OK / cancelled / nothing chosen.
class ScriptedUserDialogs : public UserDialogs
{
public:
    struct Asked
    {
        QString kind;  // "message", "open", "save", "color", "pageSetup", "print", "url", "popUp", "modal"
        Message message;
        FileRequest file;
        QString prompt;
        QUrl url;
        QStringList menuItems;
        QString windowName;
    };
    struct PrintAnswer
    {
        QString pdfPath;  // empty: the print dialog is cancelled
        int copies = 1;
    };

    // Installs a fresh instance as the program's dialogs and returns it.
    static ScriptedUserDialogs& install();

    std::vector<Asked> asked;
    std::deque<Button> messageAnswers;
    std::deque<FileResult> openAnswers;
    std::deque<FileResult> saveAnswers;
    std::deque<std::optional<QColor>> colorAnswers;
    // Each may change the setup; returns whether the dialog was confirmed.
    std::deque<std::function<bool(PrinterSetup&)>> pageSetupAnswers;
    std::deque<PrintAnswer> printAnswers;
    // The text of the item to choose; empty chooses nothing.
    std::deque<QString> popUpAnswers;
    // Each drives the modal window; a window still open afterwards is closed.
    std::deque<std::function<void(DesignWindow&)>> modalScripts;
    std::vector<QUrl> openedUrls;
    // Whether an address opens: false as where no browser is to be had.
    bool urlsOpen = true;

    // Windows open a file chosen in an open dialog only once the dialog has
    // gone, from the event loop. This runs the event loop until every such
    // file has been opened and taken by its window.
    static void waitForChosenPictures();

    // What was asked, by kind.
    std::vector<Asked> askedOf(const QString& kind) const;
    // The texts of the message boxes shown so far.
    QStringList messages() const;

    Button message(QWidget* parent, const Message& message) override;
    FileResult openFile(QWidget* parent, const FileRequest& request) override;
    FileResult saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QColor> selectColor(QWidget* parent, const QColor& initial, const QString& prompt) override;
    bool pageSetup(QWidget* parent, PrinterSetup& setup) override;
    std::unique_ptr<QPrinter> print(QWidget* parent, PrinterSetup& setup) override;
    bool openUrl(const QUrl& url) override;
    QAction* popUp(QMenu& menu, const QPoint& globalPosition) override;
    int showModal(DesignWindow& window) override;
};
