#pragma once

#include <cstdint>

// Hex dump of the first min(length, limit) bytes of data on standard output,
// perLine bytes to a line, each line led by the bracketed index range.
void DumpCommandBuffer(const uint8_t* data, uint32_t length, uint32_t perLine, uint32_t limit);
