#pragma once

#include "platform/Picture.h"

#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Renders one hidden-image stereogram on a thread of its own. The window
// makes one object per render, sets the inputs, calls Run() and polls the
// progress and the done flag; once ExitNow reads true, pImage holds the
// result (or ErrorMessage says why there is none).
//
// The job never writes the pictures it is given: it reads a copy-on-write
// snapshot of the depth map taken when it starts, so the window may draw
// into its depth map (undo) while the job runs.
class HiddenImageThread
{
public:
    HiddenImageThread();
    // Stops a job still running early and waits for it; a job started with
    // Run() must end before its inputs go away.
    virtual ~HiddenImageThread();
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
    // The focusing dot (a dot on white); when empty the job takes the
    // program's own resource picture, and draws no dots if there is none.
    PicturePtr pStareSpots;
    // Threads that render scan lines at once; 0 means one per processor.
    int ThreadCount = 0;

    // --- published by the job ---
    std::atomic<int> ProgressBar1Value{0};
    std::atomic<int> ProgressBar1Max{0};
    // Stored with release after pImage / ErrorMessage; load it (acquire)
    // before reading either.
    std::atomic<bool> ExitNow{false};
    // Empty after a job that made its stereogram; otherwise why it made none.
    QString ErrorMessage;

    // The job's own state, readable once it has ended: the render rectangle,
    // the distances in pixels and the separation for each depth value.
    int myX1 = 0;
    int myX2 = 0;
    int myY1 = 0;
    int myY2 = 0;
    int max3DDepth = 0;
    int min3DDepth = 0;
    double eyeSep = 0.0;
    int obsDist = 0;
    std::array<int, 256> sepTable{};

    // Starts the job on its own thread; a second call does nothing.
    void Run();
    // Runs the job on the calling thread (tests, benchmarks).
    void RunHere();
    // Blocks until the job has ended.
    void Wait();
    bool isDone() const { return ExitNow.load(std::memory_order_acquire); }

    // Asks a running job to end early; it then ends with a message and no
    // result.
    void Stop();
    // Stops every job still running and waits for each to end; called when
    // the program quits, so no job outlives the pictures and objects it uses.
    static void WaitForAll();

protected:
    // Called after each change of the progress value or maximum, in the
    // order of the changes, from the job's threads (never two at once). A
    // subclass that overrides it must Wait() in its own destructor.
    virtual void progressChanged(int value, int maximum);

private:
    void Event_Run();
    void InitializeStereo();
    void MakeSepTable();
    void TilePattern(int x1, int x2, int y1, int y2);
    void GenStereogram(int x1, int x2, int y1, int y2, Picture& result);
    void DrawDots(Picture& result);
    void DrawOverlay(Picture& result);

    void takeSnapshots();
    void setProgressMax(int maximum);
    void setProgressValue(int value);
    void addProgress(int delta);
    void checkStop() const;
    int threadsToUse() const;

    std::mutex m_threadMutex;
    std::thread m_thread;
    bool m_started = false;
    bool m_registered = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_progressMutex;

    // Taken when the job starts: the depth map and texture as they were.
    PicturePtr m_depth;
    PicturePtr m_texture;
    bool m_snapshotFailed = false;
    // Working buffers of one job, made by InitializeStereo.
    struct Work;
    std::unique_ptr<Work> m_work;
};
