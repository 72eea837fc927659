#pragma once

#include <QPageLayout>
#include <QString>

class QPrinter;

// A page setup carried as one opaque setup string: the page size,
// orientation, margins, printer name and resolution in a text form of our
// own, which survives being stored and read back.
class PrinterSetup
{
public:
    // The printing system's defaults: the default printer's page and
    // resolution, or A4 portrait at 72 dpi when there is no printer.
    PrinterSetup();

    QString setupString() const;
    // Takes a setup string; false (and nothing changed) when it is not one.
    bool setSetupString(const QString& text);

    QPageLayout pageLayout() const { return m_layout; }
    void setPageLayout(const QPageLayout& layout) { m_layout = layout; }
    QString printerName() const { return m_printerName; }
    void setPrinterName(const QString& name) { m_printerName = name; }
    // Dots per inch across the page.
    int horizontalResolution() const { return m_resolution; }
    void setResolution(int dpi) { m_resolution = dpi; }

    // Puts this setup onto a printer, or reads a printer's setup back.
    void applyTo(QPrinter& printer) const;
    void takeFrom(const QPrinter& printer);

private:
    QPageLayout m_layout;
    QString m_printerName;
    int m_resolution = 72;
};
