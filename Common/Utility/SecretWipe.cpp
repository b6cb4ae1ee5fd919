/*
 * Wipes secret memory with explicit_bzero after handing the region to the installed observer, if
 * any; SetWipeObserver swaps that observer.
 */
#include "Common/Utility/SecretWipe.h"

#include <cstring>

namespace {
WipeObserver* installedObserver = nullptr;
}

void WipeSecret(void* data, size_t size)
{
    if (installedObserver)
        installedObserver->beforeWipe(data, size);
    explicit_bzero(data, size);
}

WipeObserver* SetWipeObserver(WipeObserver* observer)
{
    WipeObserver* previous = installedObserver;
    installedObserver = observer;
    return previous;
}
