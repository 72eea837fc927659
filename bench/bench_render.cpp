/*
 * Times one hidden-image render at four sizes, from 1024 x 768 to 7680 x 4320, once with one
 * thread and once with ThreadCount 0 under the all-cores label. prepare builds the inputs once per
 * size, and the timed closure calls renderOnce, which sets up a fresh HiddenImageThread and calls
 * RunHere. For the all-cores case only, prepare first does one extra render under reportMemory,
 * which reads /proc/self/status before and after it.
 */
#include "BenchHarness.h"
#include "StereoBenchInputs.h"

#include "hiddenimage/HiddenImageThread.h"
#include "hiddenimage/StereoParallel.h"
#include "shell/ResourcePictures.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

const std::vector<QSize> sizes = {{1024, 768}, {1920, 1080}, {3840, 2160}, {7680, 4320}};

PicturePtr renderOnce(const PicturePtr& depth, const PicturePtr& texture, const PicturePtr& dot, int threads)
{
    HiddenImageThread t;
    t.CheckBox1Value = true;  // every option on
    t.CheckBox2Value = true;
    t.CheckBox3Value = true;
    t.Slider1Value = 8;
    t.Slider2Value = 14;
    t.Slider3Value = 40;
    t.pDepthMap = depth;
    t.pTexture = texture;
    t.pStareSpots = dot;
    t.ThreadCount = threads;
    t.RunHere();
    if (!t.ErrorMessage.isEmpty())
        std::fprintf(stderr, "render failed: %s\n", qPrintable(t.ErrorMessage));
    return t.pImage;
}

// Returns the number after the field's name and colon, in kB as the kernel writes it: "VmRSS:
// 51200 kB" gives 51200, with stol stopping at the unit. Returns -1 when the file can't be read or
// has no such line.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// The memory a render takes beyond its result: the peak resident size
// during one render, less the size before it and the result's own pixels.
void reportMemory(QSize s, const PicturePtr& depth, const PicturePtr& texture, const PicturePtr& dot, int threads)
{
    // Writing 5 resets the kernel's VmHWM peak to the current resident size, so the peak read
    // after the render belongs to this render.
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak count
    const long before = statusKiB("VmRSS");
    PicturePtr result = renderOnce(depth, texture, dot, threads);
    const long peak = statusKiB("VmHWM");
    // Four bytes a pixel: 1920 x 1080 gives 8100 KiB.
    const double resultKiB = double(s.width()) * s.height() * 4 / 1024;
    if (before < 0 || peak < 0)
        return;
    const double extra = std::max(0.0, double(peak - before) - resultKiB);
    std::printf("  memory at %dx%d: result %.1f MiB, extra during the render %.1f MiB (%.2f x the result)\n",
                s.width(), s.height(), resultKiB / 1024, extra / 1024, extra / resultKiB);
}

std::function<void()> prepare(QSize s, int threads)
{
    PicturePtr depth = StereoBenchInputs::depthMap(s.width(), s.height());
    PicturePtr texture = StereoBenchInputs::texture();
    PicturePtr dot = ResourcePictures::StareSpots();
    if (!dot)
        dot = StereoBenchInputs::dot();
    if (threads == 0)
        reportMemory(s, depth, texture, dot, threads);
    return [=] { renderOnce(depth, texture, dot, threads); };
}

MIROVANE_BENCH("render/hidden-image 1 thread", sizes, [](QSize s) { return prepare(s, 1); });
MIROVANE_BENCH(QStringLiteral("render/hidden-image all cores (%1)").arg(StereoParallel::hardwareThreads()), sizes,
               [](QSize s) { return prepare(s, 0); });

} // namespace
