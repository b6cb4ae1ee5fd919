/*
 * Pulls the sense key, additional sense code and qualifier out of a sense buffer. Byte 0's
 * response code chooses the fixed or the descriptor layout, and bytes past the written count read
 * as 0. SenseKeyName maps a key to the text of the error report.
 */
#include "drive/SenseData.h"

namespace {

constexpr uint8_t RESPONSE_CODE_MASK = 0x7F;  // without bit 7 (VALID)
constexpr uint8_t FIXED_CURRENT = 0x70;
constexpr uint8_t FIXED_DEFERRED = 0x71;

// Fixed format: key in byte 2, additional sense code and qualifier in bytes
// 12 and 13. Descriptor format: bytes 1, 2 and 3.
constexpr size_t FIXED_KEY = 2, FIXED_ASC = 12, FIXED_ASCQ = 13;
constexpr size_t DESCRIPTOR_KEY = 1, DESCRIPTOR_ASC = 2, DESCRIPTOR_ASCQ = 3;

bool IsDescriptorFormat(uint8_t responseCode)
{
    // Accepts codes with bits 4-6 set whose low seven bits exceed 0x71. So 0x72, 0x73 and 0xF2
    // pass, while 0x70 and 0x71 go to the fixed test.
    return (responseCode & 0x70) == 0x70 && (responseCode & RESPONSE_CODE_MASK) > FIXED_DEFERRED;
}

bool IsFixedFormat(uint8_t responseCode)
{
    const uint8_t code = responseCode & RESPONSE_CODE_MASK;
    // Masking bit 7 lets 0xF0 and 0xF1 count as fixed format too.
    return code == FIXED_CURRENT || code == FIXED_DEFERRED;
}

uint8_t WrittenByte(const uint8_t* sense, size_t written, size_t index)
{
    // Fixed-format ASC and ASCQ sit at bytes 12 and 13, which a short sense buffer may not reach;
    // they then read as 0.
    return index < written ? sense[index] : 0;
}

}  // namespace

bool DecodeSense(const uint8_t* sense, size_t written, SenseFields& fields)
{
    // Both formats need the byte that holds the key.
    if (written <= FIXED_KEY)
        return false;
    size_t key, asc, ascq;
    if (IsDescriptorFormat(sense[0])) {
        key = DESCRIPTOR_KEY, asc = DESCRIPTOR_ASC, ascq = DESCRIPTOR_ASCQ;
    } else if (IsFixedFormat(sense[0])) {
        key = FIXED_KEY, asc = FIXED_ASC, ascq = FIXED_ASCQ;
    } else {
        return false;
    }
    // The guard above ensures byte 1 or 2 was written, so reading the key is always in range. Only
    // the low nibble is the key.
    fields.key = sense[key] & 0x0F;
    fields.asc = WrittenByte(sense, written, asc);
    fields.ascq = WrittenByte(sense, written, ascq);
    return true;
}

const char* SenseKeyName(uint8_t key)
{
    static const char* const names[16] = {
        "No Sense",       "Recovered Error",  "Not Ready",       "Medium Error",
        "Hardware Error", "Illegal Request",  "Unit Attention",  "Data Protect",
        "Blank Check",    "Vendor Specific",  "Copy Aborted",    "Aborted Command",
        "Equal Comparison", "Volume Overflow", "Miscompare",     "Reserved",
    };
    // Masking keeps any byte within the 16 names; 0x15 gives "Illegal Request".
    return names[key & 0x0F];
}
