/*
 * Provides the single definition of the mask that DebugEnabled reads.
 */
#include "Common/Utility/DebugFlags.h"

uint32_t DebugFlags = 0;
