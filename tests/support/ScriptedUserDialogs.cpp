/*
 * Stands in for the program's dialogs in tests. Each override appends an Asked record of its kind
 * and what it was shown, then takes the next answer from its own queue; when that queue is empty
 * it falls back to a cancelling or empty answer. install hands a fresh instance to
 * UserDialogs::setInstance, and a test keeps the returned reference to fill the queues and to read
 * asked, askedOf and messages afterwards. Answers are used in order within each kind, so a test
 * queues them in the order the program will ask.
 */
#include "ScriptedUserDialogs.h"

#include "platform/DesignWindow.h"
#include "platform/PrinterSetup.h"
#include "shell/PictureChooser.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QPrinter>

ScriptedUserDialogs& ScriptedUserDialogs::install()
{
    // The reference is taken before ownership moves, since after the move the unique_ptr no longer
    // points at the object.
    auto dialogs = std::make_unique<ScriptedUserDialogs>();
    ScriptedUserDialogs& ref = *dialogs;
    UserDialogs::setInstance(std::move(dialogs));
    return ref;
}

std::vector<ScriptedUserDialogs::Asked> ScriptedUserDialogs::askedOf(const QString& kind) const
{
    // Copies, in the order asked, every record whose kind matches exactly; a kind never asked
    // gives an empty list.
    std::vector<Asked> result;
    for (const Asked& a : asked) {
        if (a.kind == kind)
            result.push_back(a);
    }
    return result;
}

QStringList ScriptedUserDialogs::messages() const
{
    QStringList result;
    for (const Asked& a : asked) {
        if (a.kind == QLatin1String("message"))
            result << a.message.text;
    }
    return result;
}

void ScriptedUserDialogs::waitForChosenPictures()
{
    // Each pass lets queued events run for up to 20 ms so the windows can take their pictures.
    // After 60 s it warns and returns without failing the test, and the caller's own checks then
    // show what is missing.
    QElapsedTimer waited;
    waited.start();
    while (PictureChooser::busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (waited.elapsed() > 60000) {
            qWarning("a chosen picture was still not taken after a minute");
            return;
        }
    }
}

UserDialogs::Button ScriptedUserDialogs::message(QWidget*, const Message& message)
{
    Asked a;
    a.kind = QStringLiteral("message");
    a.message = message;
    asked.push_back(a);
    // With nothing queued the message is answered with Action.
    if (messageAnswers.empty())
        return Button::Action;
    const Button answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

UserDialogs::FileResult ScriptedUserDialogs::openFile(QWidget*, const FileRequest& request)
{
    Asked a;
    a.kind = QStringLiteral("open");
    a.file = request;
    asked.push_back(a);
    if (openAnswers.empty())
        return {};
    FileResult answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

UserDialogs::FileResult ScriptedUserDialogs::saveFile(QWidget*, const FileRequest& request)
{
    Asked a;
    a.kind = QStringLiteral("save");
    a.file = request;
    asked.push_back(a);
    if (saveAnswers.empty())
        return {};
    FileResult answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::optional<QColor> ScriptedUserDialogs::selectColor(QWidget*, const QColor&, const QString& prompt)
{
    Asked a;
    a.kind = QStringLiteral("color");
    a.prompt = prompt;
    asked.push_back(a);
    if (colorAnswers.empty())
        return std::nullopt;
    auto answer = colorAnswers.front();
    colorAnswers.pop_front();
    return answer;
}

bool ScriptedUserDialogs::pageSetup(QWidget*, PrinterSetup& setup)
{
    Asked a;
    a.kind = QStringLiteral("pageSetup");
    asked.push_back(a);
    // An empty queue and an empty function both count as a cancelled dialog; otherwise the
    // function may change setup, and its result is returned.
    if (pageSetupAnswers.empty())
        return false;
    auto answer = pageSetupAnswers.front();
    pageSetupAnswers.pop_front();
    return answer ? answer(setup) : false;
}

std::unique_ptr<QPrinter> ScriptedUserDialogs::print(QWidget*, PrinterSetup& setup)
{
    Asked a;
    a.kind = QStringLiteral("print");
    asked.push_back(a);
    if (printAnswers.empty())
        return nullptr;
    const PrintAnswer answer = printAnswers.front();
    printAnswers.pop_front();
    // An empty path cancels. Otherwise a high-resolution printer writing PDF to that path is
    // handed back, with the setup applied before the copy count so that the queued count is the
    // one kept.
    if (answer.pdfPath.isEmpty())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(answer.pdfPath);
    setup.applyTo(*printer);
    printer->setCopyCount(answer.copies);
    return printer;
}

bool ScriptedUserDialogs::openUrl(const QUrl& url)
{
    Asked a;
    a.kind = QStringLiteral("url");
    a.url = url;
    asked.push_back(a);
    // The address is recorded even when it is refused; only addresses that open go into
    // openedUrls.
    if (!urlsOpen)
        return false;
    openedUrls.push_back(url);
    return true;
}

QAction* ScriptedUserDialogs::popUp(QMenu& menu, const QPoint&)
{
    Asked a;
    a.kind = QStringLiteral("popUp");
    // Separators are recorded as "-" so a test can check the menu's shape along with its texts.
    for (QAction* action : menu.actions())
        a.menuItems << (action->isSeparator() ? QStringLiteral("-") : action->text());
    asked.push_back(a);
    if (popUpAnswers.empty())
        return nullptr;
    const QString wanted = popUpAnswers.front();
    popUpAnswers.pop_front();
    // The first item whose text equals the queued text exactly is chosen, and separators never
    // match. A text matching no item gives nullptr, as if the menu were dismissed.
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->text() == wanted)
            return action;
    }
    return nullptr;
}

int ScriptedUserDialogs::showModal(DesignWindow& window)
{
    Asked a;
    a.kind = QStringLiteral("modal");
    a.windowName = window.metaObject()->className();
    asked.push_back(a);
    // The guard turns null if the script or the close deletes the window, so no step below touches
    // a deleted window.
    QPointer<DesignWindow> guard(&window);
    window.show();
    // Events run once after show so the window is set up before the script drives it.
    QCoreApplication::processEvents();
    if (!modalScripts.empty()) {
        auto script = modalScripts.front();
        modalScripts.pop_front();
        if (script && guard)
            script(*guard);
    }
    if (guard && !guard->isClosed())
        guard->close();
    // A second round of events lets the close be handled before the result is read.
    QCoreApplication::processEvents();
    // A real modal run deletes a window that deletes itself on close as soon
    // as it returns; do the same, so a test sees any use of it afterwards.
    const int result = guard ? guard->result() : QDialog::Accepted;
    if (guard && guard->isClosed() && guard->testAttribute(Qt::WA_DeleteOnClose))
        delete guard.data();
    return result;
}
