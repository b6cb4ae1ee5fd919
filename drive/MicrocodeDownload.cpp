// Firmware download with DOWNLOAD MICROCODE (92h), subcommand 03h: segments
// with offsets, then saved for immediate and future use.
#include <cstdio>
#include <cstring>
#include <memory>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr uint8_t ATA_DOWNLOAD_MICROCODE = 0x92;
constexpr uint8_t DOWNLOAD_WITH_OFFSETS_AND_SAVE = 0x03;
constexpr uint32_t MAX_SEGMENT_SECTORS = 128;
// The sector offset travels in LBA mid and LBA high: 16 bits.
constexpr uint32_t MAX_ADDRESSABLE_SECTORS = 65536;

void SetUpSegment(AtaCommand& command, uint8_t* buffer, uint32_t offset, uint32_t sectors, uint32_t total)
{
    ClearAtaCommand(command);
    SetAtaCommandName(command, "Download Microcode - Feature 0x03 - Sector offset: [%10d - %10d] of %10d \n", offset,
                      offset + sectors, total);
    command.feature = DOWNLOAD_WITH_OFFSETS_AND_SAVE;
    command.sectorCount = static_cast<uint8_t>(sectors & 0xFF);
    command.lbaLow = static_cast<uint8_t>(sectors >> 8);
    command.lbaMid = static_cast<uint8_t>(offset & 0xFF);
    command.lbaHigh = static_cast<uint8_t>((offset >> 8) & 0xFF);
    command.command = ATA_DOWNLOAD_MICROCODE;
    command.method = ATA_METHOD_PASSTHROUGH12;
    command.flags = ATA_FLAGS_DATA_OUT;
    command.protocol = ATA_PROTOCOL_PIO;
    command.timeoutMs = 5000;
    command.length = sectors * ATA_SECTOR_SIZE;
    command.data = buffer + static_cast<size_t>(offset) * ATA_SECTOR_SIZE;
}

}  // namespace

uint32_t QZ_SATA::Feature3_DownloadMicroCode(const uint8_t* image, uint32_t length)
{
    const uint32_t paddedSectors = static_cast<uint32_t>((static_cast<uint64_t>(length) + 511) / 512);
    const size_t paddedLength = static_cast<size_t>(paddedSectors) * ATA_SECTOR_SIZE;
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("Feature3_DownloadMicroCode: BufferLength-Original: %d   BufferLength-Padded: %d   Padded Sector "
               "Count:%d \n",
               length, static_cast<uint32_t>(paddedLength), paddedSectors);

    // Segments cannot start at sector 65,536 or beyond: such an image is
    // refused before anything reaches the drive.
    if (paddedSectors > MAX_ADDRESSABLE_SECTORS)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    std::unique_ptr<uint8_t[]> padded(new uint8_t[paddedLength]());
    if (length)
        memcpy(padded.get(), image, length);
    auto command = std::make_unique<AtaCommand>();

    uint32_t result = 0;
    uint32_t offset = 0;
    uint32_t remaining = paddedSectors;
    while (remaining > 0) {
        const uint32_t sectors = remaining < MAX_SEGMENT_SECTORS ? remaining : MAX_SEGMENT_SECTORS;
        SetUpSegment(*command, padded.get(), offset, sectors, paddedSectors);
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("DownloadMicroCode Currently at Sector offset: [%10d - %10d] of %10d \n", offset, offset + sectors,
                   length / 512);
        result = Send_ATA_Command(command.get());
        if (result != 0) {
            if (DebugEnabled(DEBUG_COMMAND_TRACE))
                printf("DownloadMicroCode::  Feature 0x03 failed in sector range: [%d - %d] - ERROR: %s\n", offset,
                       offset + sectors, command->errorText);
            break;
        }
        remaining -= sectors;
        offset += sectors;
    }
    return result;
}
