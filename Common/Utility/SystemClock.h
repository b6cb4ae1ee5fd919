#pragma once

#include <cstdint>
#include <ctime>

// The process-wide source of waits and wall-clock time. Every poll wait of the
// library (SleepMilliseconds) and every elapsed-time check goes through it, so
// that tests can install a virtual clock in which minutes of polling take no
// real time. Production uses sleep() and time().
class SystemClock {
public:
    virtual ~SystemClock() = default;
    // Sleeps whole seconds; returns what sleep() returns.
    virtual unsigned int sleepSeconds(unsigned int seconds);
    // The current time in whole seconds, as time() gives it.
    virtual time_t now();
};

// The clock in use.
SystemClock& CurrentClock();

// Installs a clock (null restores the real one) and returns the previous one.
SystemClock* SetSystemClock(SystemClock* clock);

// Sleeps milliseconds / 1000 whole seconds on the current clock (1500 sleeps one
// second, anything below 1000 returns at once); returns what sleep() returns.
unsigned int SleepMilliseconds(uint32_t milliseconds);
