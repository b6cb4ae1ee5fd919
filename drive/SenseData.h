#pragma once

#include <cstddef>
#include <cstdint>

// What the transport reads of the sense data that ends a pass-through
// command. Sense arrives in descriptor format (response code 72h/73h) or in
// fixed format (70h/71h, with bit 7 set by some kernels), depending on the
// kernel and the SAT layer. Only the key, additional sense code and qualifier
// sit at the same place everywhere; the ATA registers inside fixed-format
// sense differ between kernels and are not read.
struct SenseFields {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};

// Decodes the first `written` sense bytes (bytes the driver did not write
// count as 0); false when they carry no sense key in either format.
bool DecodeSense(const uint8_t* sense, size_t written, SenseFields& fields);

// The name of a sense key (0-15) as the sense lines of the extended error
// report show it.
const char* SenseKeyName(uint8_t key);
