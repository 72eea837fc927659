#include "hiddenimage/HiddenImageThread.h"

HiddenImageThread::HiddenImageThread() = default;

HiddenImageThread::~HiddenImageThread()
{
    Wait();
}

void HiddenImageThread::Run()
{
}

void HiddenImageThread::RunHere()
{
}

void HiddenImageThread::Wait()
{
}
