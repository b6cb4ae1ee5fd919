/*
 * Defines the drive signatures that IsSupportedDrive compares with bytes 240-255 of the
 * Diagnostics Information, and turns a 512-byte Diagnostics Information sector into a
 * DiagInfoRecord.
 */
#include "drive/DriveRecords.h"

#include <cstring>

#include "Common/Utility/AtaStrings.h"

// The deployment's supported drive signatures.
const uint8_t SupportedDriveSignatures[SUPPORTED_SIGNATURE_COUNT][16] = {
    {'Q', 'Z', '-', 'S', 'S', 'D', '-', 'S', 'I', 'G', 0x00, 0x01, 0x5A, 0xA5, 0x3C, 0x01},
    {'Q', 'Z', '-', 'S', 'S', 'D', '-', 'S', 'I', 'G', 0x00, 0x02, 0x5A, 0xA5, 0x3C, 0x02},
};

// The whole 512 bytes are copied first, so the byte arrays come through unchanged; then the four
// numeric fields are read again little-endian, so they hold the same values on any host.
DiagInfoRecord ParseDiagInfoRecord(const uint8_t* sector)
{
    DiagInfoRecord record;
    memcpy(&record, sector, sizeof record);
    record.diagnosticsRevision = ReadLittleEndian32(sector + 0, 4);
    record.currentUnlockLevel = static_cast<uint16_t>(ReadLittleEndian32(sector + 4, 2));
    record.customerId1 = ReadLittleEndian32(sector + 8, 4);
    record.customerId2 = ReadLittleEndian32(sector + 12, 4);
    return record;
}
