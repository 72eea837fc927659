/*
 * Implements the UserDialogs interface with the toolkit's own windows, so the rest of the program
 * asks for messages, files, colours, printing, links and pop-up menus through one set of
 * overridable calls.
 */
#pragma once

#include "platform/UserDialogs.h"

// The real dialogs: QMessageBox, QFileDialog, QColorDialog,
// QPageSetupDialog, QPrintDialog, QDesktopServices, and the desktop's
// opener watched for files.
class QtUserDialogs : public UserDialogs
{
public:
    Button message(QWidget* parent, const Message& message) override;
    FileResult openFile(QWidget* parent, const FileRequest& request) override;
    FileResult saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QColor> selectColor(QWidget* parent, const QColor& initial, const QString& prompt) override;
    bool pageSetup(QWidget* parent, PrinterSetup& setup) override;
    // PrinterSetup is taken by non-const reference here and in pageSetup, so either call may
    // change it; the printer comes back owned by the caller.
    std::unique_ptr<QPrinter> print(QWidget* parent, PrinterSetup& setup) override;
    bool openUrl(const QUrl& url) override;
    void openDocument(const QUrl& file, std::function<void()> notOpened) override;
    QAction* popUp(QMenu& menu, const QPoint& globalPosition) override;
    int showModal(DesignWindow& window) override;
};
