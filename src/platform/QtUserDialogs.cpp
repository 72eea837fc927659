#include "platform/QtUserDialogs.h"

#include "platform/DesignWindow.h"
#include "platform/DesktopOpener.h"
#include "platform/PrinterSetup.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <vector>

namespace {

QMessageBox::Icon iconFor(int code)
{
    switch (code) {
    case 1: return QMessageBox::Warning;
    case 2: return QMessageBox::Critical;
    case 3: return QMessageBox::Question;
    case -1: return QMessageBox::NoIcon;
    default: return QMessageBox::Information;
    }
}

// The prompt is a line of guidance above the file list. Qt's own dialog has
// no place for one, so its grid moves down a row to make room; a native
// dialog, which has no grid to reach, shows its title alone.
void showPrompt(QFileDialog& dialog, const QString& prompt)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed p{};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed.push_back(p);
    }
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
    auto* label = new QLabel(prompt, &dialog);
    label->setObjectName(QStringLiteral("promptLabel"));
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, grid->columnCount());
}

// Asks before a save replaces a file that is already there; Cancel, the
// safe answer, is what Return and Escape give.
bool confirmReplace(QWidget* parent, const QString& path)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(parent ? parent->windowTitle() : QStringLiteral("Mirovane"));
    box.setText(QObject::tr("\u201c%1\u201d already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()));
    QPushButton* replace = box.addButton(QObject::tr("Replace"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == replace;
}

// A save dialog settles the typed name into the file that will really be
// written (FileRequest::saveTarget) before it asks about replacing, so the
// question is about that file. Qt's own question, which would be about the
// name as typed, is switched off; so is the platform's dialog, which asks
// its own question about the typed name before the name can be settled.
class SaveDialog : public QFileDialog
{
public:
    SaveDialog(QWidget* parent, const QString& title, const UserDialogs::FileRequest& request)
        : QFileDialog(parent, title), m_request(request)
    {
        setOption(DontUseNativeDialog, true);
        setOption(DontConfirmOverwrite, true);
        setAcceptMode(AcceptSave);
        setFileMode(AnyFile);
        for (const ::FileType& type : request.types)
            m_filters << type.dialogFilter();
        if (!m_filters.isEmpty())
            setNameFilters(m_filters);
    }

    // The settled file, or a cancelled result.
    UserDialogs::FileResult run()
    {
        m_target = {};
        return exec() == QDialog::Accepted ? m_target : UserDialogs::FileResult();
    }

    void accept() override
    {
        m_target = {};
        // A folder (or "..") typed in the name field is opened by Qt's own
        // accept, not saved to.
        const QStringList files = selectedFiles();
        auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const bool opensFolder = files.size() != 1 || QFileInfo(files.first()).isDir()
            || (nameEdit && nameEdit->text() == QLatin1String(".."));
        if (!opensFolder) {
            const UserDialogs::FileResult target = settle(files.first());
            // Declining keeps the dialog up with the name, as Qt's own
            // question does.
            if (QFileInfo(target.path).isFile() && !confirmReplace(this, target.path))
                return;
            m_target = target;
        }
        QFileDialog::accept();
    }

private:
    UserDialogs::FileResult settle(const QString& path) const
    {
        const qsizetype index = m_filters.indexOf(selectedNameFilter());
        const QString chosen = index >= 0 ? m_request.types[static_cast<size_t>(index)].name() : QString();
        return m_request.saveTarget(path, chosen);
    }

    UserDialogs::FileRequest m_request;
    QStringList m_filters;
    UserDialogs::FileResult m_target;
};

void startIn(QFileDialog& dialog, const UserDialogs::FileRequest& request)
{
    if (!request.prompt.isEmpty())
        showPrompt(dialog, request.prompt);
    if (!request.initialFolder.isEmpty())
        dialog.setDirectory(request.initialFolder);
    if (!request.defaultName.isEmpty())
        dialog.selectFile(request.defaultName);
}

UserDialogs::FileResult runOpenDialog(QWidget* parent, const UserDialogs::FileRequest& request)
{
    QFileDialog dialog(parent, request.title.isEmpty() ? QObject::tr("Open") : request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList filters;
    for (const FileType& type : request.types)
        filters << type.dialogFilter();
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    startIn(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    UserDialogs::FileResult result;
    result.path = dialog.selectedFiles().first();
    const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
    if (index >= 0)
        result.typeName = request.types[static_cast<size_t>(index)].name();
    return result;
}

} // namespace

UserDialogs::Button QtUserDialogs::message(QWidget* parent, const Message& message)
{
    QMessageBox box(parent);
    box.setIcon(iconFor(message.icon));
    box.setText(message.text);
    // Messages name files and folders; the user can copy them from here.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!message.explanation.isEmpty())
        box.setInformativeText(message.explanation);
    box.setWindowTitle(message.title.isEmpty() ? QStringLiteral("Mirovane") : message.title);
    QPushButton* action = box.addButton(message.actionCaption, QMessageBox::AcceptRole);
    QPushButton* alternate = nullptr;
    QPushButton* cancel = nullptr;
    if (message.alternateVisible)
        alternate = box.addButton(message.alternateCaption, QMessageBox::DestructiveRole);
    if (message.cancelVisible) {
        cancel = box.addButton(message.cancelCaption, QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
    } else if (!message.alternateVisible) {
        box.setEscapeButton(action);
    }
    box.setDefaultButton(action);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == action)
        return Button::Action;
    if (alternate && clicked == alternate)
        return Button::Alternate;
    return Button::Cancel;
}

UserDialogs::FileResult QtUserDialogs::openFile(QWidget* parent, const FileRequest& request)
{
    return runOpenDialog(parent, request);
}

UserDialogs::FileResult QtUserDialogs::saveFile(QWidget* parent, const FileRequest& request)
{
    SaveDialog dialog(parent, request.title.isEmpty() ? QObject::tr("Save") : request.title, request);
    startIn(dialog, request);
    return dialog.run();
}

std::optional<QColor> QtUserDialogs::selectColor(QWidget* parent, const QColor& initial, const QString& prompt)
{
    const QColor chosen = QColorDialog::getColor(initial, parent, prompt);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

bool QtUserDialogs::pageSetup(QWidget* parent, PrinterSetup& setup)
{
    QPrinter printer(QPrinter::HighResolution);
    setup.applyTo(printer);
    QPageSetupDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    setup.takeFrom(printer);
    return true;
}

std::unique_ptr<QPrinter> QtUserDialogs::print(QWidget* parent, PrinterSetup& setup)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setup.applyTo(*printer);
    QPrintDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

bool QtUserDialogs::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

// Qt would start the same opener and report success once it has started;
// started here it is watched, so that one that fails is heard of. Where
// there is none, Qt's own way stays, and only its answer can tell.
void QtUserDialogs::openDocument(const QUrl& file, std::function<void()> notOpened)
{
    const QString opener = file.isLocalFile() ? DesktopOpener::find() : QString();
    if (opener.isEmpty()) {
        UserDialogs::openDocument(file, std::move(notOpened));
        return;
    }
    DesktopOpener::start(opener, file, std::move(notOpened));
}

QAction* QtUserDialogs::popUp(QMenu& menu, const QPoint& globalPosition)
{
    return menu.exec(globalPosition);
}

int QtUserDialogs::showModal(DesignWindow& window)
{
    return window.exec();
}
