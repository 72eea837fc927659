/*
 * Turns a page layout, printer name and resolution into a text of "key=value" lines under a fixed
 * first line, reads that text back, and copies the same settings to and from a QPrinter.
 * setSetupString parses into locals and writes the members only once every check has passed, so a
 * rejected string leaves the setup as it was. applyTo and takeFrom move the printer name only for
 * native output, while layout and resolution always go across.
 */
#include "platform/PrinterSetup.h"

#include <QMarginsF>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>
#include <cmath>

namespace {
// Must be the first line, compared after trimming, or setSetupString refuses the whole text.
const QString header = QStringLiteral("MirovanePageSetup 1");

// Paper between 1 x 1 inch and 200 x 200 inches, in points; a stored size
// outside that is damage, not a page anyone prints on.
constexpr double SmallestPage = 72;
constexpr double LargestPage = 200 * 72;
constexpr qsizetype LongestPrinterName = 1024;

bool readNumber(const QString& text, double* number)
{
    bool ok = false;
    *number = text.toDouble(&ok);
    return ok && std::isfinite(*number);
}
}

PrinterSetup::PrinterSetup()
    : m_layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point)
{
    // Without a default printer the A4 portrait layout with 36-point margins from the initializer
    // stays.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        m_printerName = info.printerName();
        const QPageSize size = info.defaultPageSize();
        if (size.isValid())
            m_layout.setPageSize(size);
    }
}

QString PrinterSetup::setupString() const
{
    const QPageSize size = m_layout.pageSize();
    const QSizeF points = size.size(QPageSize::Point);
    const QMarginsF margins = m_layout.margins(QPageLayout::Point);
    QStringList lines;
    lines << header
          << QStringLiteral("printer=") + m_printerName
          << QStringLiteral("page=") + size.key()
          << QStringLiteral("pagesize=%1,%2").arg(points.width()).arg(points.height())
          << QStringLiteral("orientation=") + (m_layout.orientation() == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
          << QStringLiteral("margins=%1,%2,%3,%4").arg(margins.left()).arg(margins.top()).arg(margins.right()).arg(margins.bottom())
          << QStringLiteral("resolution=%1").arg(m_resolution);
    return lines.join(QLatin1Char('\n'));
}

bool PrinterSetup::setSetupString(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != header)
        return false;
    QString printer;
    QSizeF pagePoints;
    QString pageKey;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins(36, 36, 36, 36);
    int resolution = 72;
    // Lines without '=' and unknown keys are skipped, and a repeated key keeps its last value; a
    // malformed value of a known key rejects the whole text.
    for (const QString& line : lines.mid(1)) {
        // Only the first '=' splits, so a printer name may itself contain '='.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("printer")) {
            printer = value;
        } else if (key == QLatin1String("page")) {
            pageKey = value;
        } else if (key == QLatin1String("pagesize")) {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() != 2)
                return false;
            double width = 0, height = 0;
            if (!readNumber(parts[0], &width) || !readNumber(parts[1], &height))
                return false;
            if (width < SmallestPage || height < SmallestPage || width > LargestPage || height > LargestPage)
                return false;
            pagePoints = QSizeF(width, height);
        } else if (key == QLatin1String("orientation")) {
            // Any value but "landscape" reads as portrait.
            orientation = value == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
        } else if (key == QLatin1String("margins")) {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() != 4)
                return false;
            double m[4];
            for (int i = 0; i < 4; ++i) {
                // Margins have no upper bound here; they are checked against the page once
                // orientation is known.
                if (!readNumber(parts[i], &m[i]) || m[i] < 0)
                    return false;
            }
            margins = QMarginsF(m[0], m[1], m[2], m[3]);
        } else if (key == QLatin1String("resolution")) {
            bool ok = false;
            resolution = value.toInt(&ok);
            if (!ok || resolution < 1 || resolution > 9600)
                return false;
        }
    }
    // A pagesize line is required: without one pagePoints stays a default QSizeF, which is not
    // valid.
    if (!pagePoints.isValid() || printer.size() > LongestPrinterName)
        return false;
    // The margins must leave something to print on, across and down the
    // page as it is turned.
    const QSizeF turned = orientation == QPageLayout::Landscape ? pagePoints.transposed() : pagePoints;
    // For A4 landscape, about 842 x 595 points, margins of 36 leave 72 down the page, well under
    // 595, so they pass; 300 + 300 would not.
    if (margins.left() + margins.right() >= turned.width() || margins.top() + margins.bottom() >= turned.height())
        return false;
    // Kept when no named size matches; FuzzyMatch lets Qt settle a near-standard size onto a
    // standard one.
    QPageSize size(pagePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    if (!pageKey.isEmpty()) {
        // Prefer the named size when it is the same paper.
        for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
            const auto candidateId = static_cast<QPageSize::PageSizeId>(id);
            // The name alone is not enough: the stored point size must equal that standard size
            // exactly.
            if (QPageSize::key(candidateId) == pageKey && QPageSize(candidateId).size(QPageSize::Point) == pagePoints) {
                size = QPageSize(candidateId);
                break;
            }
        }
    }
    // The first write to any member, reached only after every check.
    m_layout = QPageLayout(size, orientation, margins, QPageLayout::Point);
    m_printerName = printer;
    m_resolution = resolution;
    return true;
}

void PrinterSetup::applyTo(QPrinter& printer) const
{
    // Other output formats keep their own destination.
    if (!m_printerName.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(m_printerName);
    printer.setPageLayout(m_layout);
    printer.setResolution(m_resolution);
}

void PrinterSetup::takeFrom(const QPrinter& printer)
{
    m_layout = printer.pageLayout();
    if (printer.outputFormat() == QPrinter::NativeFormat)
        m_printerName = printer.printerName();
    m_resolution = printer.resolution();
}
