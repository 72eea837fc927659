#pragma once

#include "platform/Picture.h"

#include <QString>
#include <atomic>
#include <thread>

// Renders one hidden-image stereogram on a thread of its own. The window
// makes one object per render, sets the inputs, calls Run() and polls the
// progress and the done flag; once ExitNow reads true, pImage holds the
// result (or ErrorMessage says why there is none).
class HiddenImageThread
{
public:
    HiddenImageThread();
    // Waits for a job still running (a running job cannot be abandoned: it
    // holds the window's pictures).
    ~HiddenImageThread();
    HiddenImageThread(const HiddenImageThread&) = delete;
    HiddenImageThread& operator=(const HiddenImageThread&) = delete;

    // --- inputs, set before Run() ---
    bool CheckBox1Value = false;  // "Invert Distances"
    bool CheckBox2Value = false;  // "Include Dots"
    bool CheckBox3Value = false;  // "Include Sample Depthmap Overlay"
    int Slider1Value = 0;         // "Min Distance", inches
    int Slider2Value = 0;         // "Max Distance", inches
    int Slider3Value = 0;         // "Mid Point", grey 0..255
    PicturePtr pDepthMap;
    PicturePtr pTexture;
    // The current result handed in by the window; replaced by a finished job.
    PicturePtr pImage;

    // --- published by the job ---
    std::atomic<int> ProgressBar1Value{0};
    std::atomic<int> ProgressBar1Max{0};
    // Stored with release after pImage / ErrorMessage; load it (acquire)
    // before reading either.
    std::atomic<bool> ExitNow{false};
    QString ErrorMessage;

    // Starts the job on its own thread; a second call does nothing.
    void Run();
    // Runs the job on the calling thread (tests, benchmarks).
    void RunHere();
    // Blocks until the job has ended.
    void Wait();
    bool isDone() const { return ExitNow.load(std::memory_order_acquire); }
};
