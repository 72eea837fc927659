#pragma once

#include "platform/Picture.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// Picture files are decoded by `mirovane-decoder`, a process of its own:
// the libraries that decode them are written for trusted input, and no
// check made from outside can promise what they do with a hostile file.
// The program reads the picture's frame itself, sets the limits of memory
// and CPU time from what decoding it takes, and hands the decoder the
// open file; the decoder gives up opening files, exec, sockets and every
// way to another process, decodes, and sends the rows back down a pipe.
// The program believes nothing it says that it can check: a crash, an
// abort, a stall, a flood or a lie there becomes a message.
//
// The decoder is found, in this order, at the path in MIROVANE_DECODER,
// beside the running program, and where the build put it.
class PictureDecoder
{
public:
    // Lets another thread end an opening under way at once; an opening so
    // ended throws FrameworkException::Kind::Cancelled.
    class Cancel
    {
    public:
        Cancel();
        ~Cancel();
        Cancel(const Cancel&) = delete;
        Cancel& operator=(const Cancel&) = delete;

        void cancel();
        bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
        // Readable once cancelled, for a wait on it.
        int descriptor() const { return m_pipe[0]; }

    private:
        std::atomic<bool> m_cancelled{false};
        int m_pipe[2] = {-1, -1};
    };

    // Opens the file at `path` through the decoder; throws what
    // PictureFile::open throws.
    static PicturePtr open(const QString& path, QRgb matte, Cancel* cancel = nullptr);

    // Starts the decoding server now, off the first opening's way; an
    // opening starts it itself where none runs.
    static void prepare();

    // Ends every opening under way, as on quitting.
    static void cancelAll();
    // Openings under way now.
    static int running();

    // The decoder's path as found now; empty when there is none.
    static QString decoderPath();

    // What the tests ask of the decoder beyond an ordinary opening.
    struct TestSettings
    {
        bool checksSkipped = false;
        // Limits in place of those the picture sets; 0 keeps those.
        int cpuSeconds = 0;
        qint64 memoryBytes = 0;
        // The memory limit above stands for the machine's free memory.
        bool memoryIsMachine = false;
        // A path the decoder tries to open once it is restricted.
        QString tryOpen;
        // How long a decoding process's CPU time may stand still before it
        // is given up as stalled; 0 keeps the program's own.
        int stallSeconds = 0;
        // The decoding processes run in namespaces of their own where the
        // system allows; without, the filter alone holds.
        bool namespaces = true;
    };
    static void setTestSettings(const TestSettings& settings);
};
