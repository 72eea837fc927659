#include "shell/PictureChooser.h"

#include "picturefiles/PictureFile.h"
#include "platform/BusyInput.h"
#include "platform/FrameworkException.h"
#include "platform/HandlerGuard.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Files are read on threads of their own, so that no window stops painting
// while a large picture, or a small file that claims a huge one, is decoded.
// Quitting waits for the reads still running: they post their result to the
// application object.
std::mutex readsMutex;
std::condition_variable readsFinished;
int readsRunning = 0;
// The decoders share process-wide settings (the PICT library's limits);
// one file is read at a time.
std::mutex decodeMutex;

void waitForReads()
{
    std::unique_lock<std::mutex> lock(readsMutex);
    readsFinished.wait(lock, [] { return readsRunning == 0; });
}

struct ReadResult
{
    PicturePtr picture;
    QString failure;
};

ReadResult readPicture(const QString& path, QRgb matte)
{
    ReadResult result;
    try {
        const std::lock_guard<std::mutex> lock(decodeMutex);
        result.picture = PictureFile::open(path, matte);
    } catch (const FrameworkException& e) {
        result.failure = e.message();
    } catch (const std::bad_alloc&) {
        result.failure = QStringLiteral("Not enough memory to open “%1”.").arg(QFileInfo(path).fileName());
    } catch (...) {
        result.failure = QStringLiteral("“%1” could not be opened.").arg(QFileInfo(path).fileName());
    }
    return result;
}

// One chosen file on its way into its window: a child of the window, so
// closing the window drops it, and a read still running then hands its
// picture to nobody. The program looks busy for its whole life.
class PendingPicture : public QObject
{
public:
    PendingPicture(QWidget* window, QString path, QRgb matte, PictureChooser::Taken taken)
        : QObject(window), m_window(window), m_path(std::move(path)), m_matte(matte), m_taken(std::move(taken))
    {
    }

    // Paints the area the dialog covered, then reads the file off the main
    // thread; the picture comes back through the event loop.
    void start()
    {
        QWidget* top = m_window->window();
        if (top->isVisible())
            top->repaint();
        static std::once_flag waitAtExit;
        std::call_once(waitAtExit, [] { qAddPostRoutine(waitForReads); });
        {
            const std::lock_guard<std::mutex> lock(readsMutex);
            ++readsRunning;
        }
        const QPointer<PendingPicture> self(this);
        const QString path = m_path;
        const QRgb matte = m_matte;
        try {
            std::thread([self, path, matte] {
                const ReadResult result = readPicture(path, matte);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [self, result] { deliver(self, result); }, Qt::QueuedConnection);
                const std::lock_guard<std::mutex> lock(readsMutex);
                --readsRunning;
                readsFinished.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: read here, as the window would have.
            {
                const std::lock_guard<std::mutex> lock(readsMutex);
                --readsRunning;
            }
            deliver(self, readPicture(path, matte));
        }
    }

private:
    // The picture has arrived, so the program stops looking busy and takes
    // input again before the window takes the picture: the window may show
    // a message, or a tool window, that the user must be able to answer.
    static void deliver(const QPointer<PendingPicture>& self, const ReadResult& result)
    {
        if (!self)
            return;
        const PictureChooser::Taken taken = self->m_taken;
        delete self.data();
        HandlerGuard::run([&] { taken(result.picture, result.failure); });
    }

    BusyInput m_busy;
    QWidget* m_window;
    QString m_path;
    QRgb m_matte;
    PictureChooser::Taken m_taken;
};

} // namespace

bool PictureChooser::choose(QWidget* window, const Request& request, Taken taken)
{
    UserDialogs::FileRequest file;
    file.title = request.title;
    file.prompt = request.prompt;
    file.initialFolder = Module1::OpenDialogFolder(request.sampleKind);
    file.types = {FileTypes1::AllImages()};
    const UserDialogs::FileResult chosen = UserDialogs::instance().openFile(window, file);
    if (chosen.cancelled())
        return false;
    Module1::NoteChosenPicture(chosen.path);
    auto* pending = new PendingPicture(window, chosen.path, request.matte, std::move(taken));
    QTimer::singleShot(0, pending, [pending] { pending->start(); });
    return true;
}

QString PictureChooser::failureMessage(const QString& words, const QString& failure)
{
    if (failure.isEmpty())
        return words;
    return words + QStringLiteral("\n\n") + failure;
}

bool PictureChooser::busy()
{
    return BusyInput::active();
}

void PictureChooser::waitForReads()
{
    ::waitForReads();
}
