#pragma once

// While the program works on something the user has to wait for (a picture
// on its way into its window), it looks busy and takes no clicks or keys:
// a command started meanwhile would work on the window as it was. Painting,
// timers and closing windows go on.
//
// A modal window that comes up meanwhile (a message from a timer) is
// answered as always: while it is up, the busy cursor makes way and its
// clicks and keys pass. The modal window that was up already when the wait
// began waits with the rest.
//
// Waits may overlap; the program is busy while any one lasts.
class BusyInput
{
public:
    BusyInput();
    ~BusyInput();
    BusyInput(const BusyInput&) = delete;
    BusyInput& operator=(const BusyInput&) = delete;

    static bool active();
};
