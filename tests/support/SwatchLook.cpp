/*
 * Checks a colour swatch by grabbing what it draws and reading the pixel at its middle. An enabled
 * swatch must show its fill exactly. A disabled one must show the window colour blended over the
 * fill at RectangleControl::DisabledVeilAlpha, within one step per channel, while not passing for
 * the fill itself.
 */
#include "SwatchLook.h"

#include "platform/RectangleControl.h"

#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <cstdlib>

namespace SwatchLook {

namespace {

QRgb greyed(QRgb fill, QRgb window)
{
    const int a = RectangleControl::DisabledVeilAlpha;
    // Each channel is mixed over 255 with rounding: with a of 128, a fill of 0 under a window of
    // 255 gives (0 + 32640 + 127) / 255 = 128.
    auto mix = [a](int under, int over) { return (under * (255 - a) + over * a + 127) / 255; };
    return qRgb(mix(qRed(fill), qRed(window)), mix(qGreen(fill), qGreen(window)), mix(qBlue(fill), qBlue(window)));
}

// Equal but for rounding: no channel differs by more than 1.
bool alike(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
           && std::abs(qBlue(a) - qBlue(b)) <= 1;
}

QString hex(QRgb c)
{
    // Only the colour's low 24 bits, as six zero-padded hex digits, so alpha never shows in
    // messages.
    return QStringLiteral("%1").arg(c & 0xffffffu, 6, 16, QLatin1Char('0'));
}

} // namespace

QString wrongLook(RectangleControl* swatch)
{
    const QImage shown = swatch->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb middle = shown.pixel(shown.width() / 2, shown.height() / 2);
    const QRgb fill = swatch->fillColor().rgb();
    const QRgb expected = swatch->isEnabled() ? fill : greyed(fill, swatch->palette().color(QPalette::Window).rgb());
    // A disabled swatch must also not match its fill within rounding, so one drawn without its
    // veil fails.
    const bool right = swatch->isEnabled() ? (middle & 0xffffffu) == (fill & 0xffffffu)
                                           : alike(middle, expected) && !alike(middle, fill);
    if (right)
        return QString();
    return QStringLiteral("%1 %2 shows %3, should show %4")
        .arg(swatch->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"), swatch->objectName(),
             hex(middle), hex(expected));
}

} // namespace SwatchLook
