/*
 * The real clock forwards to sleep() and time(); a file-wide pointer, defaulting to it, picks the
 * clock that CurrentClock and SleepMilliseconds use.
 */
#include "Common/Utility/SystemClock.h"

#include <unistd.h>

unsigned int SystemClock::sleepSeconds(unsigned int seconds)
{
    return ::sleep(seconds);
}

time_t SystemClock::now()
{
    return ::time(nullptr);
}

namespace {
SystemClock realClock;
SystemClock* installedClock = &realClock;
}

SystemClock& CurrentClock()
{
    return *installedClock;
}

SystemClock* SetSystemClock(SystemClock* clock)
{
    SystemClock* previous = installedClock;
    installedClock = clock ? clock : &realClock;
    return previous;
}

unsigned int SleepMilliseconds(uint32_t milliseconds)
{
    // Integer division drops the remainder: 2999 sleeps two seconds.
    unsigned int seconds = milliseconds / 1000;
    if (seconds == 0)
        return 0;
    return CurrentClock().sleepSeconds(seconds);
}
