#include "shell/PictureChooser.h"

#include "picturefiles/PictureDecoder.h"
#include "platform/BusyInput.h"
#include "platform/FrameworkException.h"
#include "platform/HandlerGuard.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Services.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Files are read on threads of their own, so that no window stops painting
// while a large picture, or a small file that claims a huge one, is decoded.
// Quitting ends the decoding processes and waits for those threads: they
// post their result to the application object.
std::mutex readsMutex;
std::condition_variable readsFinished;
int readsRunning = 0;

// How long an opening goes on before the user is shown it and can end it.
constexpr int OpeningShownAfterMs = 1000;

void waitForReads()
{
    PictureDecoder::cancelAll();
    std::unique_lock<std::mutex> lock(readsMutex);
    readsFinished.wait(lock, [] { return readsRunning == 0; });
}

struct ReadResult
{
    PicturePtr picture;
    QString failure;
    bool cancelled = false;
};

ReadResult readPicture(const QString& path, QRgb matte, PictureDecoder::Cancel* cancel)
{
    ReadResult result;
    try {
        result.picture = PictureDecoder::open(path, matte, cancel);
    } catch (const FrameworkException& e) {
        result.cancelled = e.kind() == FrameworkException::Kind::Cancelled;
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

    // A picture no window waits for any more is not decoded further.
    ~PendingPicture() override { m_cancel->cancel(); }

    // Paints the area the dialog covered, then reads the file off the main
    // thread; the picture comes back through the event loop. An opening
    // that takes long shows itself, with a Cancel.
    void start()
    {
        QTimer::singleShot(OpeningShownAfterMs, this, [this] { showOpening(); });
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
        const std::shared_ptr<PictureDecoder::Cancel> cancel = m_cancel;
        try {
            std::thread([self, path, matte, cancel] {
                const ReadResult result = readPicture(path, matte, cancel.get());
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
            deliver(self, readPicture(path, matte, cancel.get()));
        }
    }

    // The window that says the file is being opened: the decoding is
    // ended at once by its Cancel, by Escape and by closing it, and the
    // window the picture was for stays as it was, with nothing to say.
    void showOpening()
    {
        auto* opening = new QDialog(m_window->window());
        opening->setObjectName(QStringLiteral("frmOpening"));
        opening->setWindowTitle(QCoreApplication::applicationName());
        opening->setWindowModality(Qt::ApplicationModal);
        opening->setAttribute(Qt::WA_DeleteOnClose);
        auto* words = new QLabel(QStringLiteral("Opening “%1”…").arg(QFileInfo(m_path).fileName()), opening);
        words->setObjectName(QStringLiteral("lblOpening"));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), opening);
        cancel->setObjectName(QStringLiteral("cmdCancel"));
        cancel->setDefault(true);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(opening);
        layout->addWidget(words);
        layout->addLayout(buttons);
        // A small window of one size, long enough for the usual name.
        words->setMinimumWidth(300);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        opening->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        QObject::connect(cancel, &QPushButton::clicked, opening, &QDialog::reject);
        QObject::connect(opening, &QDialog::rejected, this, [this] {
            m_cancel->cancel();
            deleteLater();
        });
        // Gone with the opening, whichever ends first.
        QObject::connect(this, &QObject::destroyed, opening, [opening] {
            opening->disconnect();
            opening->close();
        });
        opening->show();
    }

private:
    // The picture has arrived, so the program stops looking busy and takes
    // input again before the window takes the picture: the window may show
    // a message, or a tool window, that the user must be able to answer.
    static void deliver(const QPointer<PendingPicture>& self, const ReadResult& result)
    {
        if (!self)
            return;
        if (result.cancelled) {
            delete self.data();
            return;
        }
        const PictureChooser::Taken taken = self->m_taken;
        delete self.data();
        HandlerGuard::run([&] { taken(result.picture, result.failure); });
    }

    BusyInput m_busy;
    std::shared_ptr<PictureDecoder::Cancel> m_cancel = std::make_shared<PictureDecoder::Cancel>();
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
