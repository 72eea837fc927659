/*
 * Renders one stereogram: Run or RunHere snapshot the inputs, then Event_Run allocates the result,
 * builds per-thread buffers, the separation table and the folded texture background, and renders
 * scan lines on several threads before the optional dots and overlay. Progress changes go through
 * one mutex, so progressChanged sees them serialised and in order. Stop sets a flag that checkStop
 * reads between stages and the render loop reads once per block of rows. Every path ends by
 * storing ExitNow with release after pImage or ErrorMessage. A static registry lets WaitForAll
 * stop and join every job started with Run.
 */
#include "hiddenimage/HiddenImageThread.h"

#include "hiddenimage/StereoBackground.h"
#include "hiddenimage/StereoParallel.h"
#include "hiddenimage/StereoScanLine.h"
#include "platform/FrameworkException.h"
#include "platform/Graphics.h"
#include "platform/PixelMemory.h"
#include "shell/Module1Transforms.h"
#include "shell/ResourcePictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// These become ErrorMessage; kNoBuffers is chosen only for failures while InitializeStereo runs,
// and kNoMemory for other allocation failures.
const char* const kNoMemory = "Unable to allocate the required memory.";
const char* const kNoBuffers = "Error creating buffers!";
const char* const kStopped = "The stereogram was not finished.";
const char* const kFailed = "Unable to create the stereogram.";

// The sliders' inches are multiplied by this to get distances in pixels.
constexpr int kPixelsPerInch = 72;

// Thrown only by checkStop and caught only in Event_Run, where it ends the job with kStopped; it
// is a type of its own so no other handler catches it.
struct StopRequest
{
};

// Jobs started with Run() that have not been destroyed yet.
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<HiddenImageThread*>& registry()
{
    static std::vector<HiddenImageThread*> jobs;
    return jobs;
}

// A picture of the job's own holding the same pixels: opaque pictures share
// their pixels copy-on-write (a later write by the window copies them on its
// side), others are copied at once.
PicturePtr snapshot(const PicturePtr& picture)
{
    // A null input gives a null snapshot, and Event_Run then ends with a nilObject failure.
    if (!picture)
        return nullptr;
    if (!picture->hasAlpha() && !picture->hasMask())
        return Picture::fromImage(std::as_const(*picture).image());
    return picture->clone();
}

} // namespace

struct HiddenImageThread::Work
{
    // Set from threadsToUse; same, rawLines and flatLines are sized by it, and GenStereogram
    // indexes them with the StereoParallel thread index.
    int threads = 1;
    std::unique_ptr<StereoBackground> background;
    // One link table per thread, each one scan line long.
    std::unique_ptr<int[]> same;
    // Depth maps with a mask or an alpha channel are flattened a scan line
    // at a time, in a pair of one-line pictures per thread: the stored
    // pixels (Mid Point applied) and the line drawn over white.
    std::vector<PicturePtr> rawLines;
    std::vector<PicturePtr> flatLines;
};

HiddenImageThread::HiddenImageThread() = default;

HiddenImageThread::~HiddenImageThread()
{
    // Stop comes first so a running job leaves at its next check instead of finishing the whole
    // render before the join.
    Stop();
    Wait();
    // Wait has already finished before registryMutex is taken here, because WaitForAll holds that
    // mutex while it waits on jobs; only jobs that reached push_back are in the list.
    if (m_registered) {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto& jobs = registry();
        jobs.erase(std::remove(jobs.begin(), jobs.end(), this), jobs.end());
    }
}

void HiddenImageThread::takeSnapshots()
{
    // The failure is recorded instead of thrown, so the job still runs and Event_Run reports
    // kNoMemory by the normal path.
    try {
        m_depth = snapshot(pDepthMap);
        m_texture = snapshot(pTexture);
    } catch (...) {
        m_snapshotFailed = true;
    }
}

void HiddenImageThread::Run()
{
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        // m_started makes Run and RunHere one-shot together: the first call of either wins, and
        // later calls return at once.
        if (m_started)
            return;
        m_started = true;
    }
    takeSnapshots();
    // The registry lock comes before m_threadMutex, the same order WaitForAll uses through Wait,
    // so the two cannot deadlock. Event_Run takes neither lock, so the new thread is not held up.
    std::lock_guard<std::mutex> registryLock(registryMutex());
    std::lock_guard<std::mutex> lock(m_threadMutex);
    try {
        registry().push_back(this);
        m_registered = true;
        m_thread = std::thread(&HiddenImageThread::Event_Run, this);
    } catch (...) {
        // No thread to run on: end as a job that could not get its memory.
        ErrorMessage = QString::fromLatin1(kNoMemory);
        // With no Event_Run to clean up, the snapshots are dropped here, and ExitNow is published
        // so the polling window sees the failure.
        m_depth.reset();
        m_texture.reset();
        ExitNow.store(true, std::memory_order_release);
    }
}

void HiddenImageThread::RunHere()
{
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        if (m_started)
            return;
        m_started = true;
    }
    takeSnapshots();
    Event_Run();
}

void HiddenImageThread::Wait()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}

void HiddenImageThread::Stop()
{
    // Relaxed is enough because the flag is only polled; no data is published through it.
    m_stop.store(true, std::memory_order_relaxed);
}

void HiddenImageThread::WaitForAll()
{
    std::lock_guard<std::mutex> lock(registryMutex());
    // Every job is stopped first so all of them wind down at once, then each is joined. Holding
    // the registry lock keeps destructors from removing entries during the loops.
    for (HiddenImageThread* job : registry())
        job->Stop();
    for (HiddenImageThread* job : registry())
        job->Wait();
}

void HiddenImageThread::progressChanged(int, int) {}

void HiddenImageThread::setProgressMax(int maximum)
{
    // One mutex covers all three setters, so each value and maximum pair is consistent and
    // progressChanged is never entered twice at once.
    std::lock_guard<std::mutex> lock(m_progressMutex);
    ProgressBar1Max.store(maximum, std::memory_order_relaxed);
    progressChanged(ProgressBar1Value.load(std::memory_order_relaxed), maximum);
}

void HiddenImageThread::setProgressValue(int value)
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    ProgressBar1Value.store(value, std::memory_order_relaxed);
    progressChanged(value, ProgressBar1Max.load(std::memory_order_relaxed));
}

void HiddenImageThread::addProgress(int delta)
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    // This read-modify-write must stay under the mutex because several render threads add progress
    // at the same time.
    const int value = ProgressBar1Value.load(std::memory_order_relaxed) + delta;
    ProgressBar1Value.store(value, std::memory_order_relaxed);
    progressChanged(value, ProgressBar1Max.load(std::memory_order_relaxed));
}

void HiddenImageThread::checkStop() const
{
    if (m_stop.load(std::memory_order_relaxed))
        throw StopRequest();
}

int HiddenImageThread::threadsToUse() const
{
    const int wanted = ThreadCount > 0 ? ThreadCount : StereoParallel::hardwareThreads();
    // Below a few scan lines per thread, starting threads costs more than it saves.
    const int height = myY2 - myY1 + 1;
    // Example: 8 wanted threads and 40 rows give min(8, 5) = 5; 7 rows give 0, which is raised to
    // 1.
    return std::max(1, std::min(wanted, height / 8));
}

void HiddenImageThread::Event_Run()
{
    // stage picks the message: Buffers means InitializeStereo (kNoBuffers), and Result covers the
    // snapshots and the result allocation.
    enum class Stage { Other, Result, Buffers };
    Stage stage = Stage::Other;
    try {
        if (m_snapshotFailed) {
            stage = Stage::Result;
            // A snapshot failure is routed into the bad_alloc handler with stage Result, so it
            // ends with kNoMemory.
            throw std::bad_alloc();
        }
        if (!m_depth || !m_texture)
            throw FrameworkException::nilObject(QString());
        const int W = m_depth->width();
        const int H = m_depth->height();

        // The first phase counts five steps for the setup and result allocation, then resets to 0
        // for the render phase.
        setProgressMax(5);
        myX1 = 0;
        myX2 = W - 1;
        myY1 = 0;
        myY2 = H - 1;
        setProgressValue(1);
        setProgressValue(2);
        // Every pixel of the result is written by the scan lines, so its
        // memory is not filled first; the render threads touch it first.
        stage = Stage::Result;
        PicturePtr result;
        {
            // The block releases the local QImage handle once the Picture holds the pixels; a null
            // image from PixelMemory counts as out of memory.
            QImage pixels = PixelMemory::allocate(W, H, QImage::Format_RGB32);
            if (pixels.isNull())
                throw std::bad_alloc();
            result = Picture::fromImage(pixels);
        }
        stage = Stage::Other;
        setProgressValue(3);
        setProgressValue(4);
        setProgressValue(5);
        setProgressValue(0);
        checkStop();

        // The maximum is 20 for the two setup steps, one per row from GenStereogram, and roughly H
        // more from tiling.
        setProgressMax(2 * H + 20);
        stage = Stage::Buffers;
        InitializeStereo();
        stage = Stage::Other;
        addProgress(10);
        MakeSepTable();
        addProgress(10);
        checkStop();
        TilePattern(myX1, myX2, myY1, myY2);
        checkStop();
        GenStereogram(myX1, myX2, myY1, myY2, *result);
        checkStop();
        if (CheckBox2Value)
            DrawDots(*result);
        if (CheckBox3Value)
            DrawOverlay(*result);
        m_work.reset();
        // pImage is replaced only here, so a stopped or failed job leaves the window's previous
        // result in place.
        pImage = result;
    } catch (const StopRequest&) {
        ErrorMessage = QString::fromLatin1(kStopped);
    } catch (const FrameworkException& e) {
        if (e.kind() == FrameworkException::Kind::OutOfMemory)
            ErrorMessage = QString::fromLatin1(stage == Stage::Buffers ? kNoBuffers : kNoMemory);
        else if (e.message().isEmpty())
            ErrorMessage = QString::fromLatin1(kFailed);
        else
            ErrorMessage = QString::fromLatin1(kFailed) + QLatin1Char(' ') + e.message();
    } catch (const std::bad_alloc&) {
        ErrorMessage = QString::fromLatin1(stage == Stage::Buffers ? kNoBuffers : kNoMemory);
    } catch (...) {
        ErrorMessage = QString::fromLatin1(stage == Stage::Buffers ? kNoBuffers : kFailed);
    }
    // Cleanup runs on every path, before the release store, so an acquire load of ExitNow also
    // sees pImage or ErrorMessage.
    m_work.reset();
    m_depth.reset();
    m_texture.reset();
    ExitNow.store(true, std::memory_order_release);
}

void HiddenImageThread::InitializeStereo()
{
    // Invert Distances swaps which slider gives the far depth and which gives the near one.
    if (!CheckBox1Value) {
        max3DDepth = Slider2Value * kPixelsPerInch;
        min3DDepth = Slider1Value * kPixelsPerInch;
    } else {
        max3DDepth = Slider1Value * kPixelsPerInch;
        min3DDepth = Slider2Value * kPixelsPerInch;
    }
    // At 72 pixels per inch the eye separation is 180 pixels and the viewing distance is 1008.
    eyeSep = 2.5 * kPixelsPerInch;
    obsDist = 14 * kPixelsPerInch;

    const int W = myX2 - myX1 + 1;
    const int H = myY2 - myY1 + 1;
    const int threads = threadsToUse();
    auto work = std::make_unique<Work>();
    work->threads = threads;
    work->background = std::make_unique<StereoBackground>(W, H, m_texture->width(), m_texture->height());
    // Per-thread link tables sit end to end, W entries each, in one block.
    work->same.reset(new int[size_t(W) * size_t(threads)]);
    // Only maps with alpha or a mask need the pair of one-line flattening pictures per thread.
    if (m_depth->hasAlpha() || m_depth->hasMask()) {
        for (int i = 0; i < threads; ++i) {
            PicturePtr raw = m_depth->hasAlpha() ? Picture::createWithAlpha(W, 1) : Picture::create(W, 1);
            if (m_depth->hasMask())
                raw->mask();
            work->rawLines.push_back(raw);
            work->flatLines.push_back(Picture::create(W, 1));
        }
    }
    // m_work is set only after everything is built; a throw partway leaves it empty.
    m_work = std::move(work);
}

void HiddenImageThread::MakeSepTable()
{
    // Example: sliders of 5 and 14 inches give min 360 and max 1008, step 648 / 256 = 2; entry 0
    // is 1008 * 180 / 2016 = 90, and entry 255 (z 498) is 89640 / 1506 = 59. The truncated step
    // stops the table above min3DDepth.
    const int step = (max3DDepth - min3DDepth) / 256;
    for (int i = 0; i < 256; ++i) {
        const long long z = max3DDepth - i * step;
        const long long divisor = z + obsDist;
        // Only distances far outside the sliders' ranges reach a zero divisor.
        sepTable[size_t(i)] = divisor == 0 ? 0 : int(static_cast<long long>(std::trunc(double(z) * eyeSep)) / divisor);
    }
}

void HiddenImageThread::TilePattern(int x1, int x2, int y1, int y2)
{
    StereoBackground& background = *m_work->background;
    const int tw = m_texture->width();
    const int th = m_texture->height();
    const int stepX = StereoBackground::tileStep(tw);
    const int stepY = StereoBackground::tileStep(th);
    // The loop runs a tile height past y2 so the last partial tile row is covered; drawTile drops
    // tiles outside the folded corner.
    for (int y = y1; y <= y2 + th; y += stepY) {
        // Tiles beyond the folded corner repeat what it already holds.
        if (y - y1 < background.foldedHeight()) {
            for (int x = x1; x <= x2 + tw && x - x1 < background.foldedWidth(); x += stepX)
                background.drawTile(*m_texture, x - x1, y - y1);
        }
        addProgress(th - 1);
    }
    // Removes two rows' worth of the per-row increments added above, so tiling's net share of the
    // progress stays below the scan lines' share.
    addProgress(-2 * (th - 1));
}

void HiddenImageThread::GenStereogram(int x1, int x2, int y1, int y2, Picture& result)
{
    Work& work = *m_work;
    StereoBackground& background = *work.background;
    const int W = x2 - x1 + 1;

    // Built once from sepTable and only read by every render thread.
    const StereoScanLine::Tables tables(sepTable.data());

    // Row addresses are taken once here: asking the picture for a scan line
    // from several threads at once would race on its bookkeeping.
    uchar* const outBits = result.image().bits();
    const qsizetype outStride = result.image().bytesPerLine();
    const Picture& depth = *m_depth;
    const bool flatten = depth.hasAlpha() || depth.hasMask();
    const int midPoint = Slider3Value;
    const int threads = work.threads;

    const int* columns = background.columns();
    const int rows = y2 - y1 + 1;
    // Rows are claimed in blocks so threads touch the shared counter less often; for example, 480
    // rows on 4 threads gives blocks of 15, clamped to between 1 and 32.
    const int block = std::clamp(rows / (threads * 8), 1, 32);
    std::atomic<int> nextRow{y1};

    StereoParallel::run(threads, [&](int index) {
        // Each thread uses its own slice of same and its own line pair, chosen by index, so the
        // loop needs no locking.
        int* same = work.same.get() + size_t(index) * size_t(W);
        Picture* raw = flatten ? work.rawLines[size_t(index)].get() : nullptr;
        Picture* flat = flatten ? work.flatLines[size_t(index)].get() : nullptr;
        // Stop is checked once per block, so a stopped job finishes its current block, and
        // checkStop after the render then throws.
        while (!m_stop.load(std::memory_order_relaxed)) {
            const int first = nextRow.fetch_add(block);
            if (first > y2)
                break;
            const int last = std::min(y2, first + block - 1);
            for (int y = first; y <= last; ++y) {
                QRgb* out = reinterpret_cast<QRgb*>(outBits + outStride * y) + x1;
                const QRgb* bg = background.row(y - y1);
                if (!flatten) {
                    const QRgb* line = depth.constScanLine(y) + x1;
                    if (midPoint > 0)
                        StereoScanLine::render<true>(line, bg, columns, out, same, W, tables, midPoint);
                    else
                        StereoScanLine::render<false>(line, bg, columns, out, same, W, tables, 0);
                    continue;
                }
                // The stored pixels get the Mid Point grey, then the mask or
                // alpha is applied over white, as drawing the map would.
                std::memcpy(raw->scanLine(0), depth.constScanLine(y) + x1, sizeof(QRgb) * size_t(W));
                if (const Picture* mask = depth.maskIfAny())
                    std::memcpy(raw->mask().scanLine(0), mask->constScanLine(y) + x1, sizeof(QRgb) * size_t(W));
                if (midPoint > 0) {
                    for (int x = 0; x < W; ++x) {
                        const QRgb p = raw->pixel(x, 0);
                        // Pixels with every channel under 5 take the Mid Point grey; for example,
                        // Mid Point 128 turns them into 128, 128, 128.
                        if (qRed(p) < 5 && qGreen(p) < 5 && qBlue(p) < 5)
                            raw->setPixel(x, 0, qRgb(midPoint, midPoint, midPoint));
                    }
                }
                // A white base makes transparent or masked-out parts read as white depth once the
                // raw line is drawn over it.
                flat->fill(0xffffffffu);
                Graphics(*flat).drawPicture(*raw, 0, 0);
                // Mid Point is 0 here because the substitution was already applied to the raw
                // line.
                StereoScanLine::render<false>(flat->constScanLine(0), bg, columns, out, same, W, tables, 0);
            }
            addProgress(last - first + 1);
        }
    });
}

void HiddenImageThread::DrawDots(Picture& result)
{
    // Falls back to the resource picture, and draws nothing when neither exists.
    const PicturePtr dot = pStareSpots ? pStareSpots : ResourcePictures::StareSpots();
    if (!dot)
        return;
    const PicturePtr transparentDot = Module1::Transparent(dot);
    const int c = result.width() / 2;
    Graphics g(result);
    g.drawPicture(*transparentDot, c - 46, 5);
    g.drawPicture(*transparentDot, c + 26, 5);
}

void HiddenImageThread::DrawOverlay(Picture& result)
{
    const Picture& depth = *m_depth;
    const int W = depth.width();
    const int H = depth.height();
    int w = W;
    int h = H;
    // Shrinks by 10 % (truncating) until either side drops below 75; 640 x 480 takes 18 steps and
    // ends at 93 x 68.
    while (w >= 75 && h >= 75) {
        w = int(std::trunc(w * 0.9));
        h = int(std::trunc(h * 0.9));
    }
    PicturePtr overlay = Picture::create(w, h);
    Graphics(*overlay).drawPicture(depth, 0, 0, w, h, 0, 0, W, H);
    PicturePtr shade = Picture::create(w, h);
    Graphics(*shade).drawPicture(depth, 0, 0, w, h, 0, 0, W, H);
    // The inverted copy of the thumbnail is drawn into the overlay's mask, so the mask follows the
    // depth map's negative.
    std::array<std::uint8_t, 256> invert;
    for (int v = 0; v < 256; ++v)
        invert[size_t(v)] = std::uint8_t(255 - v);
    shade->mapChannels(invert);
    Graphics(overlay->mask()).drawPicture(*shade, 0, 0);
    // The result matches the depth map's size, so this puts the thumbnail in its bottom-right
    // corner.
    Graphics(result).drawPicture(*overlay, W - w, H - h);
}
