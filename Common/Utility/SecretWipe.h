#pragma once

#include <cstddef>
#include <cstdint>

// Zeroes memory that held a secret (a password, PIN, key, unlock answer, or
// drive data that carries one) in a way the optimiser may not drop, even just
// before the memory is released. Every such wipe goes through here.
void WipeSecret(void* data, size_t size);

// Sees each region that WipeSecret is given, just before it is zeroed: the
// seam through which tests check that a secret was wiped. Production installs
// none.
class WipeObserver {
public:
    virtual ~WipeObserver() = default;
    virtual void beforeWipe(const void* data, size_t size) = 0;
};

// Installs an observer (null removes it) and returns the previous one.
WipeObserver* SetWipeObserver(WipeObserver* observer);

// Bytes that hold a secret, wiped when they go out of scope.
template <size_t Size>
struct WipedBytes {
    uint8_t bytes[Size] = {};
    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { WipeSecret(bytes, sizeof bytes); }
};
