// Draws every picture that ships with the program: the resource pictures
// (resources/pictures) and the sample pictures (resources/Samples). Every
// random choice comes from fixed seeds, so a run gives the same files.
//
// Usage: mkresources <resources folder>

#include <Magick++.h>

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

// Root folder given on the command line. It is set once in main before any picture is made;
// outPath resolves every output path against it and report prints each path relative to it.
QString g_root;

// ---------------------------------------------------------------- writing

QString outPath(const QString& relative)
{
    // Joins the relative name onto the root, e.g. "Samples/Depthmaps/Sphere.bmp" under the given
    // folder.
    const QString path = QDir(g_root).filePath(relative);
    // Creates the parent folders first so the save calls find them. The result of mkpath is not
    // checked, so a folder that cannot be made shows up as a failed save, which then ends the run
    // through fail.
    QDir().mkpath(QFileInfo(path).path());
    return path;
}

// Prints the message to stderr and exits with status 1 at once, so one failed write stops the run
// and none of the later pictures are drawn.
void fail(const QString& what)
{
    std::fprintf(stderr, "mkresources: %s\n", qPrintable(what));
    std::exit(1);
}

void report(const QString& path, const QImage& image)
{
    // Prints one line per written file: the path relative to the root, left-aligned in 45 columns,
    // then the width and height of the image passed in.
    std::printf("%-45s %4d x %-4d\n", qPrintable(QDir(g_root).relativeFilePath(path)), image.width(), image.height());
}

// Opaque 24-bit BMP.
void saveBmp(const QImage& image, const QString& relative)
{
    const QString path = outPath(relative);
    // Converting to Format_RGB32 first drops any alpha channel, so the file carries colours only.
    // A false return from save is fatal.
    if (!image.convertToFormat(QImage::Format_RGB32).save(path, "BMP"))
        fail("cannot write " + path);
    report(path, image);
}

// 8-bit BMP with a grey palette: depth maps are grey, and a third of the size.
void saveGreyBmp(const QImage& grey, const QString& relative)
{
    // Precondition: grey holds one byte per pixel (Format_Grayscale8, as Field::toGrey gives),
    // because its bytes are copied unchanged as palette indices.
    QImage indexed(grey.size(), QImage::Format_Indexed8);
    // Builds an identity palette in which index i shows grey level i, so a grey byte of 128 copied
    // as index 128 keeps the same shade.
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    indexed.setColorTable(table);
    // Copies row by row because Qt pads each scanline to a 32-bit boundary, so the two buffers
    // need not line up as one block.
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* src = grey.constScanLine(y);
        uchar* dst = indexed.scanLine(y);
        std::copy(src, src + grey.width(), dst);
    }
    const QString path = outPath(relative);
    if (!indexed.save(path, "BMP"))
        fail("cannot write " + path);
    // Reports the size of the grey source, which equals that of the indexed copy.
    report(path, grey);
}

// Quality defaults to 92. Marble.jpg is the only caller and takes the default.
void saveJpeg(const QImage& image, const QString& relative, int quality = 92)
{
    const QString path = outPath(relative);
    if (!image.convertToFormat(QImage::Format_RGB32).save(path, "JPEG", quality))
        fail("cannot write " + path);
    report(path, image);
}

// Qt writes no GIF; the image goes through GraphicsMagick.
void saveGif(const QImage& image, const QString& relative)
{
    // The picture is first encoded as PNG into memory, a format Qt can write. GraphicsMagick then
    // reads that blob and writes the GIF.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG");
    const QString path = outPath(relative);
    try {
        Magick::Blob blob(png.constData(), static_cast<size_t>(png.size()));
        Magick::Image picture(blob);
        // Turns dithering off while the colours are cut down to a GIF palette, so each pixel is
        // mapped on its own instead of being spread into a pattern of mixed dots.
        picture.quantizeDither(false);
        picture.magick("GIF");
        picture.write(path.toStdString());
    } catch (const std::exception& e) {
        fail("cannot write " + path + ": " + e.what());
    }
    report(path, image);
}

// ---------------------------------------------------------------- helpers

QImage newPicture(int w, int h, QColor fill = Qt::white)
{
    // Every picture starts opaque in Format_RGB32, with a fill that defaults to white, the colour
    // the helpers below treat as the transparent background.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double smoothstep(double e0, double e1, double x)
{
    // Precondition: e0 differs from e1. An x at or below e0 gives 0 and one at or above e1 gives
    // 1; in between the cubic eases in and out. For example, smoothstep(0.15, 0.8, 0.475) has t =
    // 0.5 and returns 0.5.
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    // t is clamped, so callers may pass values outside 0..1; Confetti's a * 1.3 - 0.15 and
    // Marble's (t - 0.55) * 2.4 rely on this. fromRgbF is given no alpha, so the result is fully
    // opaque.
    t = clamp01(t);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Antialiased edges fade into the white around a shape; pixels that end up
// almost white are made pure white, so that the white-is-transparent rule
// leaves no pale halo around the shape.
void snapNearWhite(QImage& image, int threshold = 244)
{
    // Example with the default threshold 244: a rim pixel (250, 246, 244) becomes pure white,
    // while (250, 246, 243) is left alone because one channel is below the threshold.
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(line[x]) >= threshold && qGreen(line[x]) >= threshold && qBlue(line[x]) >= threshold)
                line[x] = qRgb(255, 255, 255);
        }
    }
}

// Pure white inside a shape would turn transparent; keep it just off white.
void avoidPureWhite(QImage& image, const QImage& shapeMask)
{
    // Precondition: shapeMask is at least as large as image and uses a 32-bit format, since its
    // rows are read as QRgb. A mask red value under 128 marks a pixel inside the shape, and only
    // pixels there that are exactly pure white change, to (250, 250, 250).
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const QRgb* mask = reinterpret_cast<const QRgb*>(shapeMask.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(mask[x]) < 128 && line[x] == qRgb(255, 255, 255))
                line[x] = qRgb(250, 250, 250);
        }
    }
}

// A grey field of doubles, for depth maps.
struct Field
{
    // Width and height. at() does no bounds check, so x must lie in 0..w-1 and y in 0..h-1.
    int w, h;
    // Values row by row, with (x, y) at index y * w + x. makeDepthShapes also walks it directly by
    // that flat index.
    std::vector<double> v;
    Field(int width, int height, double fill = 0) : w(width), h(height), v(size_t(width) * size_t(height), fill) {}
    double& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    double at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }

    // Values are clamped to 0..255 and rounded, so -3 becomes 0 and 254.6 becomes 255.
    QImage toGrey() const
    {
        QImage image(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[x] = uchar(std::lround(std::clamp(at(x, y), 0.0, 255.0)));
        }
        return image;
    }
};

// Box blur, repeated: close to a Gaussian, for soft bevels.
void blur(Field& f, int radius, int passes = 3)
{
    // Each pass is separable: a horizontal box average of 2 * radius + 1 samples into tmp, then a
    // vertical one from tmp back into f. With radius 1, each value becomes the mean of itself and
    // its two neighbours.
    std::vector<double> tmp(f.v.size());
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < f.h; ++y) {
            for (int x = 0; x < f.w; ++x) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += f.at(std::clamp(x + k, 0, f.w - 1), y);
                tmp[size_t(y) * size_t(f.w) + size_t(x)] = sum / (2 * radius + 1);
            }
        }
        for (int y = 0; y < f.h; ++y) {
            for (int x = 0; x < f.w; ++x) {
                double sum = 0;
                for (int k = -radius; k <= radius; ++k)
                    sum += tmp[size_t(std::clamp(y + k, 0, f.h - 1)) * size_t(f.w) + size_t(x)];
                f.at(x, y) = sum / (2 * radius + 1);
            }
        }
    }
}

// A shape drawn by `paint` (in black on white) as a 0..1 coverage field.
Field coverage(int w, int h, const std::function<void(QPainter&)>& paint)
{
    // The shape is drawn antialiased in black with no pen on a white canvas. paint only has to
    // draw paths or shapes, and the brush set here fills them.
    QImage image = newPicture(w, h);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        paint(p);
    }
    // The painter's block has closed above, so drawing is finished before the pixels are read.
    Field f(w, h);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            f.at(x, y) = 1.0 - qGray(line[x]) / 255.0;
    }
    return f;
}

// Value noise that repeats every `period` pixels both ways, summed over
// octaves whose cell counts divide the period.
class TileNoise
{
public:
    // The seed fixes every random grid value. Grids are drawn from m_rng in the order their cell
    // counts are first asked for.
    TileNoise(int period, unsigned seed) : m_period(period), m_rng(seed) {}

    double octave(double x, double y, int cells)
    {
        // The reference is used only within this call, because a later gridFor that adds a grid
        // may move the stored vectors.
        std::vector<double>& grid = gridFor(cells);
        // scale maps one period onto cells grid cells. Example: with period 144 and cells 8, scale
        // is 1/18, so x = 144 gives gx = 8, which wraps to cell 0 and matches x = 0 exactly.
        const double scale = double(cells) / m_period;
        const double gx = x * scale, gy = y * scale;
        const int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
        const double fx = gx - x0, fy = gy - y0;
        auto value = [&](int i, int j) {
            // Wraps any cell index into 0..cells-1, negatives included: with cells 8, -1 becomes 7
            // and 8 becomes 0.
            i = ((i % cells) + cells) % cells;
            j = ((j % cells) + cells) % cells;
            return grid[size_t(j) * size_t(cells) + size_t(i)];
        };
        // Uses the same cubic fade as smoothstep, so bilinear blending of the four corner values
        // shows no creases at cell borders.
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const double top = value(x0, y0) + (value(x0 + 1, y0) - value(x0, y0)) * sx;
        const double bottom = value(x0, y0 + 1) + (value(x0 + 1, y0 + 1) - value(x0, y0 + 1)) * sx;
        return top + (bottom - top) * sy;
    }

    // Sum of octaves of `cells`, each halving in weight; result about 0..1.
    double fbm(double x, double y, const std::vector<int>& cells)
    {
        // Each octave lies in 0..1 and the sum is divided by the total weight, so the result stays
        // in 0..1. For example, {4, 8, 16} carries weights 1, 0.5 and 0.25 over a total of 1.75.
        double sum = 0, weight = 1, total = 0;
        for (int c : cells) {
            sum += octave(x, y, c) * weight;
            total += weight;
            weight *= 0.5;
        }
        return sum / total;
    }

private:
    std::vector<double>& gridFor(int cells)
    {
        // A linear search, since each noise object holds only a few cell counts.
        for (auto& entry : m_grids) {
            if (entry.first == cells)
                return entry.second;
        }
        // A new grid takes cells * cells draws from the shared generator. Changing the order or
        // content of the cell lists in the first fbm calls therefore changes every value that
        // follows for that seed.
        std::uniform_real_distribution<double> d(0, 1);
        std::vector<double> grid(size_t(cells) * size_t(cells));
        for (double& g : grid)
            g = d(m_rng);
        m_grids.emplace_back(cells, std::move(grid));
        return m_grids.back().second;
    }

    int m_period;
    std::mt19937 m_rng;
    // Holds one grid per cell count, created on first use and kept for the object's lifetime.
    std::vector<std::pair<int, std::vector<double>>> m_grids;
};

// Draws `paint` nine times, shifted by the tile's size, so that shapes that
// cross an edge come back in at the opposite one: the tile repeats seamlessly.
void paintWrapped(QPainter& p, int w, int h, const std::function<void(QPainter&)>& paint)
{
    // The wrap is exact only if a shape drawn at a point inside the tile reaches less than one
    // tile beyond it, since only the eight neighbouring copies are added. For example, a disc at x
    // = 140 with radius 6 is also drawn at x = -4 and shows at the left edge.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // save and restore undo the shift and any pen, brush or transform the callback sets,
            // so each copy starts from the same painter state.
            p.save();
            p.translate(dx * w, dy * h);
            paint(p);
            p.restore();
        }
    }
}

// Builds 2 * points vertices alternating between the outer and inner radius. It starts at angle
// turn (-pi/2 points straight up in y-down coordinates) and steps pi / points, so a five-point
// star advances 36 degrees per vertex.
QPainterPath starPath(QPointF centre, double outer, double inner, int points = 5, double turn = -M_PI / 2)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double r = (i % 2 == 0) ? outer : inner;
        const double a = turn + i * M_PI / points;
        const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

QPainterPath heartPath(QRectF box)
{
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    QPainterPath path;
    // The heart starts at the notch at 28% of the height, runs round the left lobe to the point at
    // the bottom centre (x + w/2, y + h), and returns up the right lobe; the two halves mirror
    // about x + w/2.
    path.moveTo(x + w / 2, y + h * 0.28);
    path.cubicTo(x + w * 0.5, y + h * 0.02, x + w * 0.02, y - h * 0.02, x + w * 0.02, y + h * 0.32);
    path.cubicTo(x + w * 0.02, y + h * 0.62, x + w * 0.38, y + h * 0.78, x + w / 2, y + h);
    path.cubicTo(x + w * 0.62, y + h * 0.78, x + w * 0.98, y + h * 0.62, x + w * 0.98, y + h * 0.32);
    path.cubicTo(x + w * 0.98, y - h * 0.02, x + w * 0.5, y + h * 0.02, x + w / 2, y + h * 0.28);
    path.closeSubpath();
    return path;
}

QFont font(const QString& family, double pixels, int weight = QFont::Normal)
{
    QFont f(family);
    // Pixel size is rounded to a whole pixel, so 10.5 becomes 11 and 27 stays 27.
    f.setPixelSize(int(std::lround(pixels)));
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// ================================================================ resource pictures

// One focusing dot on white: a dark disc with a red centre, drawn without
// antialiasing so that nothing but pure white turns transparent around it.
void makeStareSpots()
{
    QImage image = newPicture(20, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Each pixel is tested at its centre against the picture's centre (10, 10). Pixel (10,
            // 10) lies 0.71 from it and turns red; anything past 8.6 stays white.
            const double dx = x + 0.5 - 10, dy = y + 0.5 - 10;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r <= 3.6)
                image.setPixel(x, y, qRgb(200, 30, 30));
            else if (r <= 8.6)
                image.setPixel(x, y, qRgb(24, 24, 28));
        }
    }
    saveBmp(image, "pictures/StareSpots.bmp");
}

// Masks: black where the shape shows, white where the tile shows through.
void makeStarMask()
{
    QImage image = newPicture(15, 15);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The centre is set low, at y = 8.1, because the top point reaches up 7.6 to y = 0.5 while the
    // lower points reach only about 6.15 down, to y = 14.25. This balances the star in the
    // 15-pixel square.
    p.drawPath(starPath(QPointF(7.5, 8.1), 7.6, 3.1));
    p.end();
    saveBmp(image, "pictures/StarMask.bmp");
}

void makeSmileMask()
{
    QImage image = newPicture(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(1, 1, 62, 62));
    // White drawn over the black disc cuts out the eyes and mouth, so the tile shows through them.
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(18, 16, 9, 14));
    p.drawEllipse(QRectF(37, 16, 9, 14));
    QPen mouth(Qt::white, 6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(mouth);
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree. The arc starts at -20 degrees and sweeps 140
    // degrees clockwise, past the bottom of the circle to -160, which makes the smile.
    p.drawArc(QRectF(15, 18, 34, 30), -20 * 16, -140 * 16);
    p.end();
    saveBmp(image, "pictures/smilemask.bmp");
}

// A square icon tile with a soft gradient and a thin darker border.
void iconTile(QPainter& p, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, 32, 32), 6, 6);
    // The border sits on half-pixel coordinates so the 1-pixel pen falls on whole pixels instead
    // of smearing over two. Its colour is the bottom colour darkened by a factor of 140.
    p.setPen(QPen(bottom.darker(140), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5.5, 5.5);
}

// The corners outside the rounded tile match a light button face.
QImage iconCanvas()
{
    return newPicture(32, 32, QColor(236, 236, 236));
}

void makeCoil32()
{
    QImage image = iconCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    iconTile(p, QColor(58, 92, 200), QColor(40, 24, 110));
    // A spiral coil, thick near the centre and thinning outwards.
    QPainterPath spiral;
    const QPointF c(16, 16.5);
    // Builds 241 points along the spiral: t runs 0..1, the angle makes 3.2 turns and the radius
    // grows linearly from 1.2 to 13.2. At i = 120, t = 0.5 gives 1.6 turns and radius 7.2.
    for (int i = 0; i <= 240; ++i) {
        const double t = i / 240.0;
        const double a = t * 3.2 * 2 * M_PI;
        const double r = 1.2 + t * 12.0;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            spiral.moveTo(pt);
        else
            spiral.lineTo(pt);
    }
    // The pen's gradient is in picture coordinates, so the stroke shifts from cyan at the upper
    // left to pink at the lower right wherever the spiral passes.
    QLinearGradient pen(0, 4, 32, 28);
    pen.setColorAt(0, QColor(140, 240, 255));
    pen.setColorAt(1, QColor(255, 190, 250));
    p.setPen(QPen(QBrush(pen), 2.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(spiral);
    p.end();
    saveBmp(image, "pictures/Coil32.bmp");
}

void makeEyes32()
{
    QImage image = iconCanvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    iconTile(p, QColor(255, 184, 72), QColor(222, 96, 30));
    for (int side = 0; side < 2; ++side) {
        // The eyes sit at 10.2 and 21.8, 5.8 either side of the icon's centre line at 16.
        const double cx = side == 0 ? 10.2 : 21.8;
        p.setPen(QPen(QColor(90, 40, 10), 1.1));
        p.setBrush(QColor(250, 250, 246));
        p.drawEllipse(QPointF(cx, 16), 5.6, 8.2);
        // Iris and pupil are set 1.2 right of and 1.2 below each eye's centre, with the highlight
        // up and left of the pupil, so both eyes look the same way.
        QRadialGradient iris(QPointF(cx + 1.2, 17.2), 3.4);
        iris.setColorAt(0, QColor(70, 160, 230));
        iris.setColorAt(1, QColor(20, 70, 150));
        p.setPen(Qt::NoPen);
        p.setBrush(iris);
        p.drawEllipse(QPointF(cx + 1.2, 17.2), 3.3, 3.6);
        p.setBrush(QColor(10, 10, 20));
        p.drawEllipse(QPointF(cx + 1.2, 17.2), 1.6, 1.8);
        p.setBrush(QColor(250, 250, 250));
        p.drawEllipse(QPointF(cx + 0.2, 15.9), 0.9, 0.9);
    }
    p.end();
    saveBmp(image, "pictures/Eyes32.bmp");
}

// The product's label for the launcher's white banner (399 x 36): the name
// with a red and cyan shadow, as a stereo pair would show it, and a line
// saying what it is. The label's canvas is 400 wide and its last column is
// the banner's right border, which the label leaves in view.
void makeMrvLabel()
{
    const int width = 399;
    QImage image = newPicture(width, 36);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont title = font("URW Gothic", 27, QFont::Bold);
    p.setFont(title);
    const QString name = QStringLiteral("Mirovane");
    const int baseline = 28;
    // The name is drawn three times on one baseline: a red copy at x = 12, a cyan copy at x = 16,
    // and the gradient-filled main copy at x = 14 on top. This leaves a 2-pixel coloured fringe on
    // each side.
    p.setPen(QColor(255, 120, 120));
    p.drawText(QPointF(12, baseline), name);
    p.setPen(QColor(110, 210, 230));
    p.drawText(QPointF(16, baseline), name);
    QLinearGradient g(0, 6, 0, 30);
    g.setColorAt(0, QColor(40, 70, 170));
    g.setColorAt(1, QColor(20, 30, 90));
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(QPointF(14, baseline), name);
    // Marks the right edge of the rightmost (cyan) copy, which is the left limit for the second
    // text.
    const int nameRight = 16 + QFontMetrics(title).horizontalAdvance(name);
    p.setFont(font("DejaVu Sans", 14));
    p.setPen(QColor(96, 96, 110));
    const QString line = QStringLiteral("3D stereogram maker");
    // The text box runs from 8 pixels right of the name to width - 5 = 394, and the line is
    // right-aligned in it. If the line does not fit, it wraps within the box's 36-pixel height.
    p.drawText(QRectF(nameRight + 8, 0, width - nameRight - 13, 36), Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, line);
    p.end();
    saveBmp(image, "pictures/MrvLabel.bmp");
}

// The artwork (129 x 129): a glowing sphere floating over a grid that runs
// into the distance, under a night sky.
void makeAboutPic()
{
    const int s = 129;
    QImage image = newPicture(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, s);
    sky.setColorAt(0, QColor(14, 16, 52));
    sky.setColorAt(0.55, QColor(54, 30, 110));
    sky.setColorAt(1, QColor(120, 40, 120));
    p.fillRect(0, 0, s, s, sky);

    // Fixed seed 7 places the 40 stars the same way on each run. They stay in the top 62 rows,
    // above the horizon at 72.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(0, s), uy(0, 62), ub(0.3, 1.0);
    for (int i = 0; i < 40; ++i) {
        // b sets both the star's opacity (0.3..1) and its radius (0.65..1).
        const double b = ub(rng);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 0.9f, float(b)));
        p.drawEllipse(QPointF(ux(rng), uy(rng)), 0.5 + 0.5 * b, 0.5 + 0.5 * b);
    }

    // Floor grid in perspective below the horizon.
    const double horizon = 72;
    const QPointF vanish(64.5, horizon);
    p.setPen(QPen(QColor(90, 220, 255, 200), 0.8));
    // 21 lines fan out from the vanishing point to just below the bottom edge, 26 pixels apart
    // there. Most of them end outside the picture, so the fan covers the floor's full width.
    for (int i = -10; i <= 10; ++i)
        p.drawLine(vanish, QPointF(64.5 + i * 26, s + 2));
    for (int k = 1; k <= 9; ++k) {
        // Squaring k / 9 crowds the cross lines towards the horizon: k = 1 lands at 72.7, k = 3 at
        // 78.3 and k = 9 at 129, the bottom edge.
        const double y = horizon + (s - horizon) * std::pow(k / 9.0, 2.0);
        p.drawLine(QPointF(0, y), QPointF(s, y));
    }
    // The haze band covers 6 rows above to 14 below the horizon, peaks at alpha 120 at horizon +
    // 4, and fades to nothing at both ends.
    QLinearGradient haze(0, horizon - 6, 0, horizon + 14);
    haze.setColorAt(0, QColor(255, 120, 200, 0));
    haze.setColorAt(0.5, QColor(255, 140, 210, 120));
    haze.setColorAt(1, QColor(255, 120, 200, 0));
    p.fillRect(QRectF(0, horizon - 6, s, 20), haze);

    // The sphere, its shadow on the floor, and a ring around it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 10, 30, 140));
    p.drawEllipse(QPointF(64.5, 112), 24, 6);
    // The gradient's focal point (52, 34) sits up and left of the sphere's centre (64.5, 50),
    // which puts the bright highlight there.
    QRadialGradient ball(QPointF(56, 40), 34, QPointF(52, 34));
    ball.setColorAt(0, QColor(255, 250, 235));
    ball.setColorAt(0.35, QColor(255, 190, 90));
    ball.setColorAt(0.8, QColor(220, 70, 60));
    ball.setColorAt(1, QColor(120, 20, 60));
    p.setBrush(ball);
    p.drawEllipse(QPointF(64.5, 50), 25, 25);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 240, 255, 210), 2));
    // The full ring is drawn first. The sphere drawn again hides every part of the ring inside the
    // disc, and the arc then restores the part in front.
    p.drawEllipse(QPointF(64.5, 52), 40, 9);
    // The sphere again over the ring's back half; then the front half.
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(QPointF(64.5, 50), 25, 25);
    p.setPen(QPen(QColor(150, 240, 255, 230), 2));
    p.setBrush(Qt::NoBrush);
    // The arc's box is the ring's own ellipse, centre (64.5, 52) with radii 40 and 9. Starting at
    // 180 degrees and sweeping 180 counter-clockwise, it draws the lower half, the side nearer the
    // viewer.
    p.drawArc(QRectF(24.5, 43, 80, 18), 180 * 16, 180 * 16);
    p.end();
    saveBmp(image, "pictures/AboutPic.bmp");
}

// The maker's logo (212 x 54) on white, which the About box makes
// transparent: three offset bars, a stereo pair's planes, and the name.
void makeBrellLogo()
{
    QImage image = newPicture(212, 54);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bars[] = {QColor(232, 72, 64), QColor(250, 170, 40), QColor(40, 150, 220)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(bars[i]);
        // Each bar shifts 7 pixels right and 13 down from the one above, giving boxes at (6, 8),
        // (13, 21) and (20, 34), each 34 by 11.
        p.drawRoundedRect(QRectF(6 + i * 7, 8 + i * 13, 34, 11), 4, 4);
    }
    p.setFont(font("URW Gothic", 34, QFont::Bold));
    p.setPen(QColor(34, 40, 62));
    p.drawText(QPointF(58, 36), QStringLiteral("Brell"));
    p.setFont(font("DejaVu Sans", 10.5));
    p.setPen(QColor(100, 104, 120));
    p.drawText(QPointF(60, 50), QStringLiteral("S O F T W A R E"));
    p.end();
    // Runs after all drawing so that near-white antialiased pixels at the edges of bars and
    // lettering become pure white instead of pale fringes.
    snapNearWhite(image);
    saveBmp(image, "pictures/BrellLogo3x2.bmp");
}

// ================================================================ depth maps

const int DW = 640, DH = 480;

void makeDepthSphere()
{
    Field f(DW, DH);
    const double R = 180;
    for (int y = 0; y < DH; ++y) {
        for (int x = 0; x < DW; ++x) {
            const double dx = x + 0.5 - 320, dy = y + 0.5 - 240;
            const double q = 1 - (dx * dx + dy * dy) / (R * R);
            // Gives the height of a hemisphere of radius 180 centred at (320, 240), lifted to
            // 40..255. At the centre q is about 1, giving 255; at half the radius q = 0.75, giving
            // 40 + 215 * 0.866 = 226; outside the disc the value is 0.
            f.at(x, y) = q > 0 ? 40 + 215 * std::sqrt(q) : 0;
        }
    }
    // A soft edge where the sphere meets the far plane.
    Field edge = f;
    // Radius 1 with two passes spreads the step from 0 to 40 at the rim over a few pixels.
    blur(edge, 1, 2);
    saveGreyBmp(edge.toGrey(), "Samples/Depthmaps/Sphere.bmp");
}

void makeDepthDonut()
{
    Field f(DW, DH);
    const double ring = 140, tube = 68;
    for (int y = 0; y < DH; ++y) {
        for (int x = 0; x < DW; ++x) {
            // Scaling dy by 1.05 makes the ring slightly shorter than it is wide: it reaches 208
            // pixels from the centre horizontally but about 198 vertically.
            const double dx = x + 0.5 - 320, dy = (y + 0.5 - 240) * 1.05;
            const double d = std::sqrt(dx * dx + dy * dy) - ring;
            const double q = 1 - (d * d) / (tube * tube);
            // d is the distance from the circle of radius 140 through the tube's centre, so the
            // height follows a round tube of radius 68: 235 on that circle and 0 at 68 pixels or
            // more either side.
            f.at(x, y) = q > 0 ? 235 * std::sqrt(q) : 0;
        }
    }
    saveGif(f.toGrey(), "Samples/Depthmaps/Donut.gif");
}

void makeDepthPyramid()
{
    // Background level 20 equals the pyramid's base height, so the base edge meets it without a
    // step.
    Field f(DW, DH, 20);
    const double half = 185;
    for (int y = 0; y < DH; ++y) {
        for (int x = 0; x < DW; ++x) {
            const double dx = std::abs(x + 0.5 - 320), dy = std::abs(y + 0.5 - 240);
            const double m = std::max(dx, dy);
            if (m < half)
                f.at(x, y) = 20 + 230 * (1 - m / half);
        }
    }
    // Softens the ridges along the diagonals and the apex.
    blur(f, 1, 2);
    saveGreyBmp(f.toGrey(), "Samples/Depthmaps/Pyramid.bmp");
}

void makeDepthRipples()
{
    Field f(DW, DH);
    for (int y = 0; y < DH; ++y) {
        for (int x = 0; x < DW; ++x) {
            const double dx = x + 0.5 - 320, dy = y + 0.5 - 240;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Makes waves about 94 pixels apart (2 * pi * 15), damped with distance: 230 at the
            // centre, and at r = 240 the amplitude has dropped to 110 / e, about 40. Values stay
            // within 10..230, so toGrey never clamps them.
            f.at(x, y) = 120 + 110 * std::cos(r / 15.0) * std::exp(-r / 240.0);
        }
    }
    saveGreyBmp(f.toGrey(), "Samples/Depthmaps/Ripples.bmp");
}

// A staircase rising from left to right, each step a flat level.
void makeDepthSteps()
{
    Field f(DW, DH);
    const int steps = 6;
    for (int y = 0; y < DH; ++y) {
        for (int x = 0; x < DW; ++x) {
            // Integer division splits the width into six equal bands. x = 0..106 is step 0, x =
            // 107 starts step 1 (107 * 6 / 640 = 1), and the last band is step 5 at level 240.
            const int step = std::min(steps - 1, x * steps / DW);
            // Only rows 61..419 carry the stairs; rows above and below stay at 0.
            const bool onStairs = y > 60 && y < 420;
            f.at(x, y) = onStairs ? 40 + step * 40 : 0;
        }
    }
    // Rounds off the risers between steps.
    blur(f, 1, 2);
    saveGreyBmp(f.toGrey(), "Samples/Depthmaps/Steps.bmp");
}

// A heart, a star and a ring raised to three levels with rounded edges.
void makeDepthShapes()
{
    Field result(DW, DH, 0);
    struct Shape
    {
        double level;
        std::function<void(QPainter&)> paint;
    };
    const Shape shapes[] = {
        {110, [](QPainter& p) {
             QPainterPath ring;
             // Both ellipses go into one path, and its default odd-even fill leaves the inner one
             // as a hole, so only the band between them is filled.
             ring.addEllipse(QPointF(320, 240), 230, 200);
             ring.addEllipse(QPointF(320, 240), 200, 170);
             p.drawPath(ring);
         }},
        {170, [](QPainter& p) { p.drawPath(starPath(QPointF(205, 250), 105, 45)); }},
        {240, [](QPainter& p) { p.drawPath(heartPath(QRectF(330, 150, 190, 180))); }},
    };
    // Shapes apply in order, each over the result of those before, so a later shape sits on top
    // where shapes overlap.
    for (const Shape& shape : shapes) {
        Field c = coverage(DW, DH, shape.paint);
        Field soft = c;
        // A wide blur of the coverage measures how far each pixel lies inside the shape.
        blur(soft, 8, 3);
        for (size_t i = 0; i < result.v.size(); ++i) {
            // Inside the shape the level rises smoothly from its edge, so
            // each shape is a rounded dome rather than a flat cut-out.
            const double t = c.v[i] * (0.35 + 0.65 * smoothstep(0.15, 0.8, soft.v[i]));
            // Outside the shape (c = 0) the value is kept. Fully covered (c = 1), it becomes level
            // * t + old * (1 - t), so the star at t = 0.35 over the ring's 110 gives 110 * 0.65 +
            // 170 * 0.35 = 131.
            result.v[i] = result.v[i] * (1 - c.v[i]) + shape.level * t + result.v[i] * c.v[i] * (1 - t);
        }
    }
    saveGreyBmp(result.toGrey(), "Samples/Depthmaps/Shapes.bmp");
}

// ================================================================ textures

const int TS = 144;

// Bright shapes scattered over a soft, mottled ground.
void makeTextureConfetti()
{
    TileNoise noise(TS, 11);
    QImage image = newPicture(TS, TS);
    for (int y = 0; y < TS; ++y) {
        for (int x = 0; x < TS; ++x) {
            const double a = noise.fbm(x, y, {4, 8, 16});
            // b uses different cell counts, so it reads separate grids of the same noise object.
            // The noise repeats every 144 pixels whatever the offset, so the tile still wraps.
            const double b = noise.fbm(x + 37, y + 71, {3, 6, 12});
            // a tints between peach and pale blue (mix clamps the range), and b darkens by a
            // factor of 100..120.
            image.setPixel(x, y, mix(QColor(255, 236, 200), QColor(200, 225, 255), a * 1.3 - 0.15).darker(100 + int(b * 20)).rgb());
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Each shape takes five draws from rng: two for the position, then size, hue and angle. Adding
    // or reordering a draw moves every later shape.
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> pos(0, TS), size(4, 11), hue(0, 1);
    for (int i = 0; i < 170; ++i) {
        const QPointF c(pos(rng), pos(rng));
        const double r = size(rng);
        const QColor colour = QColor::fromHsvF(float(hue(rng)), 0.75f, 0.95f);
        // Two of every three shapes are discs; every third (i = 0, 3, 6, ...) is a rotated bar.
        const bool round = i % 3 != 0;
        // Reuses the hue distribution for the bar's angle, scaled to 0..180 degrees.
        const double angle = hue(rng) * 180;
        paintWrapped(p, TS, TS, [&](QPainter& q) {
            q.setPen(QPen(colour.darker(150), 1));
            q.setBrush(colour);
            if (round) {
                q.drawEllipse(c, r / 2 + 1, r / 2 + 1);
            } else {
                q.save();
                q.translate(c);
                q.rotate(angle);
                q.drawRoundedRect(QRectF(-r / 2, -r / 4, r + 2, r / 2 + 1.5), 1.5, 1.5);
                q.restore();
            }
        });
    }
    p.end();
    saveBmp(image, "Samples/Textures/Confetti.bmp");
}

// Veined marble: the veins wrap around the tile exactly.
void makeTextureMarble()
{
    TileNoise noise(TS, 5);
    QImage image = newPicture(TS, TS);
    const QColor light(236, 228, 214), mid(190, 160, 130), dark(70, 60, 80);
    for (int y = 0; y < TS; ++y) {
        for (int x = 0; x < TS; ++x) {
            const double turbulence = noise.fbm(x, y, {3, 6, 12, 24, 48});
            // The bands run diagonally along x + y with two full periods across the tile, so
            // stepping x or y by 144 adds exactly 4 pi and the pattern repeats.
            const double v = std::sin(2 * M_PI * (x + y) / TS * 2 + turbulence * 9.0);
            // The 0.45 power lifts values towards 1, leaving dark only near the zero crossings of
            // v. For example, v = 0.1 gives t of about 0.355: that is mixed about halfway from
            // dark to mid, while the light step, (0.355 - 0.55) * 2.4, clamps to 0 and adds
            // nothing.
            const double t = std::pow(std::abs(v), 0.45);
            QColor c = mix(dark, mid, t * 1.4);
            c = mix(c, light, (t - 0.55) * 2.4);
            // Shares the noise object with the turbulence, so the 36 and 72 grids are drawn after
            // those. A darker factor of 95..107 lightens or darkens only slightly.
            const double grain = noise.fbm(x, y, {36, 72});
            image.setPixel(x, y, c.darker(95 + int(grain * 12)).rgb());
        }
    }
    saveJpeg(image, "Samples/Textures/Marble.jpg");
}

// Overlapping leaves with a few flowers among them.
void makeTextureLeaves()
{
    QImage image = newPicture(TS, TS, QColor(24, 60, 30));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> pos(0, TS), len(14, 26), angle(0, 360), tone(0, 1);
    for (int i = 0; i < 150; ++i) {
        const QPointF c(pos(rng), pos(rng));
        const double l = len(rng), a = angle(rng), t = tone(rng);
        // Leaf hue runs 0.22..0.34 and saturation 0.7..0.9, both following t, while brightness
        // comes from a fresh draw.
        const QColor leaf = QColor::fromHsvF(float(0.22 + 0.12 * t), 0.7f + 0.2f * float(t), 0.45f + 0.45f * float(tone(rng)));
        paintWrapped(p, TS, TS, [&](QPainter& q) {
            q.save();
            q.translate(c);
            q.rotate(a);
            QPainterPath shape;
            shape.moveTo(-l / 2, 0);
            // The two quadratic curves run tip to tip with control points 0.42 * l either side, so
            // the leaf is 0.42 * l across at its widest.
            shape.quadTo(0, -l * 0.42, l / 2, 0);
            shape.quadTo(0, l * 0.42, -l / 2, 0);
            q.setPen(QPen(leaf.darker(160), 0.8));
            q.setBrush(leaf);
            q.drawPath(shape);
            q.setPen(QPen(leaf.lighter(140), 0.8));
            // The lighter midrib stops 2 pixels short of the far tip.
            q.drawLine(QPointF(-l / 2, 0), QPointF(l / 2 - 2, 0));
            q.restore();
        });
    }
    // Flowers draw from the same generator after the leaves, so the number of leaves also decides
    // where the flowers fall.
    for (int i = 0; i < 14; ++i) {
        const QPointF c(pos(rng), pos(rng));
        // Hue 0.85..1.15 is wrapped by fmod into 0.85..1 and 0..0.15, which covers pinks through
        // reds to oranges.
        const QColor petal = QColor::fromHsvF(float(std::fmod(0.85 + 0.3 * tone(rng), 1.0)), 0.6f, 1.0f);
        paintWrapped(p, TS, TS, [&](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(petal);
            for (int k = 0; k < 5; ++k) {
                // Five petals sit 72 degrees apart on a circle of radius 3.2 around the centre.
                const double a = k * 2 * M_PI / 5;
                q.drawEllipse(QPointF(c.x() + 3.2 * std::cos(a), c.y() + 3.2 * std::sin(a)), 2.6, 2.6);
            }
            q.setBrush(QColor(255, 220, 60));
            q.drawEllipse(c, 2, 2);
        });
    }
    p.end();
    saveBmp(image, "Samples/Textures/Leaves.bmp");
}

// Pebbles: cells around scattered points (on a torus, so the tile repeats),
// each stone shaded darker towards its rim.
void makeTexturePebbles()
{
    std::mt19937 rng(47);
    std::uniform_real_distribution<double> pos(0, TS), u(0, 1);
    struct Seed
    {
        double x, y;
        QColor colour;
    };
    const QColor palette[] = {QColor(170, 140, 110), QColor(120, 120, 130), QColor(200, 180, 150), QColor(150, 100, 80),
                              QColor(100, 110, 90), QColor(210, 200, 190), QColor(90, 80, 90)};
    std::vector<Seed> seeds;
    for (int i = 0; i < 46; ++i)
        seeds.push_back({pos(rng), pos(rng), palette[size_t(rng() % 7)].lighter(90 + int(u(rng) * 25))});
    QImage image = newPicture(TS, TS);
    for (int y = 0; y < TS; ++y) {
        for (int x = 0; x < TS; ++x) {
            double best = 1e9, second = 1e9;
            // Replaced at the first seed, since any distance is below 1e9.
            const Seed* nearest = &seeds[0];
            for (const Seed& s : seeds) {
                double dx = std::abs(x + 0.5 - s.x), dy = std::abs(y + 0.5 - s.y);
                // Uses wrap-around distance, where each axis takes the shorter way round. A seed
                // at x = 140 is therefore 5.5 from pixel x = 1, not 138.5.
                dx = std::min(dx, TS - dx);
                dy = std::min(dy, TS - dy);
                const double d = std::sqrt(dx * dx + dy * dy);
                // When a nearer seed appears, the old best moves to second, so one pass keeps both
                // the nearest and second-nearest distances correct.
                if (d < best) {
                    second = best;
                    best = d;
                    nearest = &s;
                } else if (d < second) {
                    second = d;
                }
            }
            // The gap between the two distances is near 0 on the border between two cells and
            // grows towards a seed, so it measures depth into the stone.
            const double rim = second - best;
            QColor c = nearest->colour;
            // Pixels within 1.6 of a border become the dark grout. Inside a stone, darkening falls
            // from a factor of 160 just past the grout to 100 at rim 9 or more; rim 5.3 gives
            // smoothstep 0.5 and darker(130).
            if (rim < 1.6)
                c = QColor(40, 34, 30);
            else
                c = c.darker(100 + int(60 * (1 - smoothstep(1.6, 9, rim))));
            image.setPixel(x, y, c.rgb());
        }
    }
    saveGif(image, "Samples/Textures/Pebbles.gif");
}

// Colourful static: the classic random-dot ground, softened a little.
void makeTextureStatic()
{
    std::mt19937 rng(59);
    std::uniform_int_distribution<int> d(0, 255);
    std::vector<QColor> raw(size_t(TS) * TS);
    // Each raw colour takes three draws: hue spread over 0..359, saturation 140..225 and value
    // 120..247.
    for (QColor& c : raw)
        c = QColor::fromHsv(d(rng) * 359 / 255, 140 + d(rng) / 3, 120 + d(rng) / 2);
    QImage image = newPicture(TS, TS);
    for (int y = 0; y < TS; ++y) {
        for (int x = 0; x < TS; ++x) {
            // Each pixel is pulled a little towards its right-hand neighbour,
            // wrapping around the tile.
            const QColor& a = raw[size_t(y) * TS + size_t(x)];
            // x + 1 wraps to 0 at the right edge, so the last column blends with the first and the
            // tile stays seamless. Rows are not blended with each other.
            const QColor& b = raw[size_t(y) * TS + size_t((x + 1) % TS)];
            image.setPixel(x, y, mix(a, b, 0.25).rgb());
        }
    }
    saveBmp(image, "Samples/Textures/Static.bmp");
}

// ================================================================ objects

// Draws an object on white, then keeps its inside off pure white and its
// antialiased rim from leaving a pale halo.
QImage objectPicture(int w, int h, const std::function<void(QPainter&)>& paint,
                     const std::function<void(QPainter&)>& silhouette)
{
    QImage image = newPicture(w, h);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
    }
    // The silhouette goes into a separate mask with antialiasing off, so each mask pixel is either
    // black inside or white outside, and the red < 128 test in avoidPureWhite splits them cleanly.
    QImage mask = newPicture(w, h);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // silhouette uses the black brush and no pen set here, so only filled areas count. An
        // outline stroke that paint draws beyond the path is not part of the mask.
        silhouette(p);
    }
    avoidPureWhite(image, mask);
    // Uses threshold 236, below the default 244, so rim pixels that fade further into the white
    // are also made pure white.
    snapNearWhite(image, 236);
    return image;
}

void makeObjectStar()
{
    // The star is centred at (35, 37) with outer radius 33, so its top point is at y = 4 and its
    // lower points near y = 63.7 in the 70-pixel square.
    const QPainterPath star = starPath(QPointF(35, 37), 33, 14);
    const QImage image = objectPicture(70, 70, [&](QPainter& p) {
        QRadialGradient g(QPointF(30, 30), 36);
        g.setColorAt(0, QColor(255, 246, 170));
        g.setColorAt(0.5, QColor(255, 200, 40));
        g.setColorAt(1, QColor(220, 120, 10));
        p.setPen(QPen(QColor(160, 80, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(g);
        p.drawPath(star);
    }, [&](QPainter& p) { p.drawPath(star); });
    saveBmp(image, "Samples/Objects/Star.bmp");
}

void makeObjectHeart()
{
    const QPainterPath heart = heartPath(QRectF(3, 5, 64, 58));
    const QImage image = objectPicture(70, 66, [&](QPainter& p) {
        QRadialGradient g(QPointF(24, 22), 44);
        g.setColorAt(0, QColor(255, 150, 160));
        g.setColorAt(0.45, QColor(230, 30, 60));
        g.setColorAt(1, QColor(140, 0, 30));
        p.setPen(QPen(QColor(110, 0, 20), 1.5));
        p.setBrush(g);
        p.drawPath(heart);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 225, 230, 200));
        // A semi-transparent pale ellipse over the upper left lobe gives the shine.
        p.drawEllipse(QPointF(20, 20), 6, 4);
    }, [&](QPainter& p) { p.drawPath(heart); });
    saveBmp(image, "Samples/Objects/Heart.bmp");
}

void makeObjectFish()
{
    QPainterPath body;
    body.moveTo(4, 26);
    body.cubicTo(14, 6, 44, 4, 56, 24);
    body.lineTo(70, 12);
    body.lineTo(66, 27);
    body.lineTo(70, 42);
    body.lineTo(56, 30);
    body.cubicTo(44, 50, 14, 46, 4, 26);
    // The outline runs from the nose at (4, 26) along the back to (56, 24), out to the tail tips
    // at (70, 12) and (70, 42) with the notch at (66, 27), and back along the belly.
    body.closeSubpath();
    const QImage image = objectPicture(72, 52, [&](QPainter& p) {
        QLinearGradient g(0, 6, 0, 46);
        g.setColorAt(0, QColor(255, 150, 40));
        g.setColorAt(1, QColor(230, 80, 10));
        p.setPen(QPen(QColor(140, 50, 0), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(g);
        p.drawPath(body);
        p.save();
        // The stripes are clipped to the body so they stop at its outline. restore removes the
        // clip before the outline is stroked again over the stripe ends.
        p.setClipPath(body);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(248, 246, 240));
        p.drawRect(QRectF(22, 0, 7, 60));
        p.drawRect(QRectF(38, 0, 6, 60));
        p.restore();
        p.setPen(QPen(QColor(140, 50, 0), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(body);
        p.setBrush(QColor(248, 248, 248));
        p.setPen(QPen(QColor(30, 20, 20), 1));
        p.drawEllipse(QPointF(13, 22), 4, 4);
        p.setBrush(QColor(20, 20, 30));
        // The pupil is shifted 0.8 to the right of the eye's centre.
        p.drawEllipse(QPointF(13.8, 22), 2, 2);
    }, [&](QPainter& p) { p.drawPath(body); });
    saveBmp(image, "Samples/Objects/Fish.bmp");
}

void makeObjectBalloon()
{
    QPainterPath balloon;
    balloon.moveTo(30, 4);
    // Two mirrored cubics run from the top at (30, 4) down to the point at (30, 70), where the
    // knot triangle hangs.
    balloon.cubicTo(60, 4, 62, 48, 30, 70);
    balloon.cubicTo(-2, 48, 0, 4, 30, 4);
    balloon.closeSubpath();
    QPainterPath knot;
    knot.moveTo(30, 69);
    knot.lineTo(35, 76);
    knot.lineTo(25, 76);
    knot.closeSubpath();
    QPainterPath string;
    string.moveTo(30, 76);
    // The string is only stroked, and it is left out of the silhouette below.
    string.cubicTo(36, 86, 22, 96, 30, 108);
    const QImage image = objectPicture(60, 110, [&](QPainter& p) {
        QRadialGradient g(QPointF(22, 22), 42);
        g.setColorAt(0, QColor(150, 200, 255));
        g.setColorAt(0.5, QColor(40, 110, 230));
        g.setColorAt(1, QColor(20, 40, 140));
        p.setPen(QPen(QColor(20, 30, 100), 1.2));
        p.setBrush(g);
        p.drawPath(balloon);
        p.setBrush(QColor(20, 40, 140));
        p.drawPath(knot);
        p.setPen(QPen(QColor(80, 80, 90), 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(string);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 240, 255, 210));
        p.drawEllipse(QPointF(19, 20), 4, 7);
    }, [&](QPainter& p) {
        p.drawPath(balloon);
        p.drawPath(knot);
    });
    saveGif(image, "Samples/Objects/Balloon.gif");
}

void makeObjectButterfly()
{
    auto wing = [](bool left, bool upper) {
        QPainterPath path;
        // s is -1 for a left wing, which mirrors every x offset about the body's centre line at x
        // = 36.
        const double s = left ? -1 : 1;
        const double cx = 36;
        // Upper wings start and end at (36, 26) and lower ones at (36, 30), so each wing closes
        // back at the body.
        path.moveTo(cx, upper ? 26 : 30);
        if (upper)
            path.cubicTo(cx + s * 10, 2, cx + s * 36, 0, cx + s * 33, 20);
        else
            path.cubicTo(cx + s * 34, 30, cx + s * 30, 56, cx + s * 14, 54);
        path.cubicTo(upper ? cx + s * 30 : cx + s * 6, upper ? 34 : 52, cx + s * 4, upper ? 30 : 36, cx, upper ? 26 : 30);
        path.closeSubpath();
        return path;
    };
    QPainterPath all;
    for (bool left : {true, false}) {
        for (bool upper : {true, false})
            all.addPath(wing(left, upper));
    }
    all.addRoundedRect(QRectF(33.5, 14, 5, 40), 2.5, 2.5);
    // Winding fill makes the overlapping parts of wings and body all count as inside; with the
    // default odd-even fill, the overlaps would be holes in the mask.
    all.setFillRule(Qt::WindingFill);
    const QImage image = objectPicture(72, 60, [&](QPainter& p) {
        for (bool left : {true, false}) {
            for (bool upper : {true, false}) {
                const QPainterPath w = wing(left, upper);
                const QRectF r = w.boundingRect();
                // All four gradients share the centre (36, 28) and radius 38, so colour changes
                // with distance from the body rather than within each wing on its own.
                QRadialGradient g(QPointF(36, 28), 38);
                g.setColorAt(0, upper ? QColor(120, 40, 200) : QColor(220, 60, 160));
                g.setColorAt(0.6, upper ? QColor(70, 140, 240) : QColor(255, 150, 60));
                g.setColorAt(1, QColor(30, 20, 60));
                p.setPen(QPen(QColor(30, 20, 50), 1.4));
                p.setBrush(g);
                p.drawPath(w);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(250, 240, 200));
                // The pale spot starts at the centre of each wing's bounding box and is pushed 4
                // pixels outwards, then 2 up for upper wings or 2 down for lower ones.
                p.drawEllipse(r.center() + QPointF(left ? -4 : 4, upper ? -2 : 2), 3, 3);
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 30, 40));
        // The body is drawn after the wings so it covers their inner ends.
        p.drawRoundedRect(QRectF(33.5, 14, 5, 40), 2.5, 2.5);
        p.setPen(QPen(QColor(40, 30, 40), 1.2));
        p.setBrush(Qt::NoBrush);
        // The antennae are drawn, but like the wing outlines they lie outside the silhouette's
        // filled path.
        p.drawLine(QPointF(35, 15), QPointF(28, 4));
        p.drawLine(QPointF(37, 15), QPointF(44, 4));
    }, [&](QPainter& p) { p.drawPath(all); });
    saveBmp(image, "Samples/Objects/Butterfly.bmp");
}

// ================================================================ overlays

// A picture frame; everything inside it stays white, and so transparent.
void makeOverlayFrame()
{
    // The overlay has the depth maps' 640 x 480 size.
    QImage image = newPicture(640, 480);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outer, inner;
    outer.addRect(QRectF(0, 0, 640, 480));
    inner.addRoundedRect(QRectF(30, 30, 580, 420), 18, 18);
    QLinearGradient wood(0, 0, 640, 480);
    wood.setColorAt(0, QColor(120, 60, 24));
    wood.setColorAt(0.5, QColor(176, 104, 48));
    wood.setColorAt(1, QColor(96, 44, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(wood);
    // Subtracting the rounded inner rectangle from the full one leaves a 30-pixel band with
    // rounded inner corners.
    p.drawPath(outer.subtracted(inner));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 190, 90), 3));
    p.drawRoundedRect(QRectF(26, 26, 588, 428), 20, 20);
    p.setPen(QPen(QColor(70, 30, 10), 2));
    p.drawRect(QRectF(8, 8, 624, 464));
    // Small studs in the corners.
    for (const QPointF c : {QPointF(15, 15), QPointF(625, 15), QPointF(15, 465), QPointF(625, 465)}) {
        // The gradient centre is 1.5 up and left of each stud, so the light seems to come from the
        // upper left.
        QRadialGradient g(c - QPointF(1.5, 1.5), 6);
        g.setColorAt(0, QColor(255, 240, 180));
        g.setColorAt(1, QColor(170, 120, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, 5, 5);
    }
    p.end();
    // Makes the near-white antialiased pixels along the frame's inner curves pure white.
    snapNearWhite(image);
    saveGif(image, "Samples/Overlays/Frame.gif");
}

// A caption banner along the foot of the picture.
void makeOverlayCaption()
{
    QImage image = newPicture(640, 480);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The banner is 520 by 46, centred horizontally (60 + 520 + 60 = 640), with its bottom 24
    // pixels above the picture's foot.
    const QRectF banner(60, 410, 520, 46);
    p.setPen(QPen(QColor(240, 200, 80), 2));
    p.setBrush(QColor(24, 30, 70));
    p.drawRoundedRect(banner, 14, 14);
    p.setFont(font("DejaVu Sans", 19, QFont::Bold));
    p.setPen(QColor(255, 232, 150));
    p.drawText(banner, Qt::AlignCenter, QStringLiteral("Relax your eyes and look through the picture"));
    p.end();
    snapNearWhite(image);
    saveGif(image, "Samples/Overlays/Caption.gif");
}

} // namespace

int main(int argc, char* argv[])
{
    // Chooses the offscreen platform unless QT_QPA_PLATFORM is already set, so the tool can run
    // without a display. It must be set before QGuiApplication is created.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // QGuiApplication is needed for font and text rendering. Its constructor also removes the
    // options Qt recognises from argc and argv, so the count checked below covers only the
    // remaining arguments.
    QGuiApplication app(argc, argv);
    // Sets up GraphicsMagick before any GIF is written.
    Magick::InitializeMagick(argv[0]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkresources <resources folder>\n");
        // Returns exit code 2 for wrong usage, distinct from the status 1 that fail uses.
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);

    // Each picture seeds its own generators and noise objects and shares only g_root, so these
    // calls give the same files in any order; a fatal error stops the run at the picture that
    // failed.
    makeStareSpots();
    makeStarMask();
    makeSmileMask();
    makeCoil32();
    makeEyes32();
    makeMrvLabel();
    makeAboutPic();
    makeBrellLogo();

    makeDepthSphere();
    makeDepthDonut();
    makeDepthPyramid();
    makeDepthRipples();
    makeDepthSteps();
    makeDepthShapes();

    makeTextureConfetti();
    makeTextureMarble();
    makeTextureLeaves();
    makeTexturePebbles();
    makeTextureStatic();

    makeObjectStar();
    makeObjectHeart();
    makeObjectFish();
    makeObjectBalloon();
    makeObjectButterfly();

    makeOverlayFrame();
    makeOverlayCaption();
    return 0;
}
