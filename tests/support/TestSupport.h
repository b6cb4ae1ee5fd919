#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/SecretWipe.h"
#include "Common/Utility/SystemClock.h"

// A virtual clock installed for the life of the object: sleeps advance the
// clock at once and are recorded, so waits of many minutes run instantly.
class ScopedVirtualClock : public SystemClock {
public:
    explicit ScopedVirtualClock(time_t start = 1000000) : now_(start) { previous_ = SetSystemClock(this); }
    ~ScopedVirtualClock() override { SetSystemClock(previous_); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    unsigned int sleepSeconds(unsigned int seconds) override
    {
        sleeps.push_back(seconds);
        now_ += seconds;
        return 0;
    }
    time_t now() override { return now_; }
    void advance(time_t seconds) { now_ += seconds; }

    std::vector<unsigned int> sleeps;

private:
    time_t now_;
    SystemClock* previous_;
};

// Records every region that WipeSecret is given, with the bytes it held just
// before the wipe, for the life of the object.
class WipeRecorder : public WipeObserver {
public:
    WipeRecorder() { previous_ = SetWipeObserver(this); }
    ~WipeRecorder() override { SetWipeObserver(previous_); }
    WipeRecorder(const WipeRecorder&) = delete;
    WipeRecorder& operator=(const WipeRecorder&) = delete;

    struct Wipe {
        const void* address;  // only compared, never read: the memory may be gone
        std::vector<uint8_t> bytes;
    };

    void beforeWipe(const void* data, size_t size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        wipes.push_back({data, std::vector<uint8_t>(bytes, bytes + size)});
    }

    // The wiped regions of this size that held the secret.
    size_t count(size_t size, const std::vector<uint8_t>& secret) const
    {
        return static_cast<size_t>(std::count_if(wipes.begin(), wipes.end(), [&](const Wipe& w) {
            return w.bytes.size() == size &&
                   std::search(w.bytes.begin(), w.bytes.end(), secret.begin(), secret.end()) != w.bytes.end();
        }));
    }

    std::vector<Wipe> wipes;

private:
    WipeObserver* previous_;
};

// Sets a process-wide variable for the life of the object and restores it.
template <typename T>
class ScopedValue {
public:
    ScopedValue(T& variable, T value) : variable_(variable), saved_(variable) { variable_ = value; }
    ~ScopedValue() { variable_ = saved_; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable_;
    T saved_;
};

// Captures what the code under test prints on standard output.
class StdoutCapture {
public:
    StdoutCapture() { fflush(stdout); testing::internal::CaptureStdout(); }
    ~StdoutCapture() { if (!taken_) finish(); }
    std::string finish()
    {
        fflush(stdout);
        taken_ = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

// printf-style formatting into a string (lines of up to 1023 characters).
inline std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Formatted(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}
