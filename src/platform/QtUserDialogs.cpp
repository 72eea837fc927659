#include "platform/QtUserDialogs.h"

#include "platform/DesignWindow.h"
#include "platform/PrinterSetup.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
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

UserDialogs::FileResult runFileDialog(QWidget* parent, const UserDialogs::FileRequest& request, bool save)
{
    QFileDialog dialog(parent, request.title.isEmpty() ? (save ? QObject::tr("Save") : QObject::tr("Open")) : request.title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.prompt.isEmpty())
        showPrompt(dialog, request.prompt);
    QStringList filters;
    for (const FileType& type : request.types)
        filters << type.dialogFilter();
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (save && !request.types.empty()) {
        // A name typed without an extension gets the chosen type's here, in
        // the dialog, so that its question before replacing a file is asked
        // about the file that will really be written.
        const auto suffixFor = [&request, filters](const QString& filter) {
            const qsizetype index = filters.indexOf(filter);
            if (index < 0)
                return QString();
            const QStringList extensions = request.types[static_cast<size_t>(index)].extensions();
            return extensions.isEmpty() ? QString() : extensions.first();
        };
        dialog.setDefaultSuffix(suffixFor(filters.first()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, suffixFor](const QString& filter) { dialog.setDefaultSuffix(suffixFor(filter)); });
    }
    if (!request.initialFolder.isEmpty())
        dialog.setDirectory(request.initialFolder);
    if (!request.defaultName.isEmpty())
        dialog.selectFile(request.defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    UserDialogs::FileResult result;
    result.path = dialog.selectedFiles().first();
    const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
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
    return runFileDialog(parent, request, false);
}

UserDialogs::FileResult QtUserDialogs::saveFile(QWidget* parent, const FileRequest& request)
{
    return runFileDialog(parent, request, true);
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

QAction* QtUserDialogs::popUp(QMenu& menu, const QPoint& globalPosition)
{
    return menu.exec(globalPosition);
}

int QtUserDialogs::showModal(DesignWindow& window)
{
    return window.exec();
}
