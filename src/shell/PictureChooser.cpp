#include "shell/PictureChooser.h"

#include "platform/FrameworkException.h"
#include "platform/PictureFile.h"
#include "platform/UserDialogs.h"
#include "shell/FileTypes1.h"
#include "shell/Module1Services.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

int pendingCount = 0;

// One chosen file on its way into its window: a child of the window, so
// closing the window drops it. The busy cursor is up for its whole life.
class PendingPicture : public QObject
{
public:
    PendingPicture(QWidget* window, QString path, QRgb matte, PictureChooser::Taken taken)
        : QObject(window), m_window(window), m_path(std::move(path)), m_matte(matte), m_taken(std::move(taken))
    {
        ++pendingCount;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }

    ~PendingPicture() override
    {
        QGuiApplication::restoreOverrideCursor();
        --pendingCount;
    }

    // Taking the picture may close the window and with it this object, so
    // nothing of it is used once `taken` has started.
    void run()
    {
        const QString path = m_path;
        const QRgb matte = m_matte;
        const PictureChooser::Taken taken = m_taken;
        // The area the dialog covered is painted now, not when the window
        // system next asks: the reading below holds the event loop.
        QWidget* top = m_window->window();
        if (top->isVisible())
            top->repaint();
        PicturePtr picture;
        QString failure;
        try {
            picture = PictureFile::open(path, matte);
        } catch (const FrameworkException& e) {
            failure = e.message();
        } catch (const std::bad_alloc&) {
            failure = QStringLiteral("Not enough memory to open “%1”.").arg(QFileInfo(path).fileName());
        }
        try {
            taken(picture, failure);
        } catch (const FrameworkException& e) {
            Module1::ShowMessageBox(e.message(), 2);
        } catch (const std::bad_alloc&) {
            Module1::ShowMessageBox(QStringLiteral("Unable to allocate the required memory."), 2);
        } catch (const std::exception& e) {
            Module1::ShowMessageBox(QString::fromLocal8Bit(e.what()), 2);
        }
    }

private:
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
    file.initialFolder = Module1::SampleFolderFor(request.sampleKind);
    file.types = {FileTypes1::AllImages()};
    const UserDialogs::FileResult chosen = UserDialogs::instance().openFile(window, file);
    if (chosen.cancelled())
        return false;
    auto* pending = new PendingPicture(window, chosen.path, request.matte, std::move(taken));
    QTimer::singleShot(0, pending, [pending] {
        QPointer<PendingPicture> alive(pending);
        pending->run();
        delete alive.data();
    });
    return true;
}

bool PictureChooser::busy()
{
    return pendingCount > 0;
}
