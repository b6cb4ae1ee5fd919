// Firmware download with DOWNLOAD MICROCODE (92h): subcommand 03h in segments
// with offsets, subcommands 07h and 01h with the whole image in one command,
// and the file-based entry points.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/FileAccess.h"
#include "drive/QZ_SATA.h"

namespace {

constexpr uint8_t ATA_DOWNLOAD_MICROCODE = 0x92;
constexpr uint8_t DOWNLOAD_WITH_OFFSETS_AND_SAVE = 0x03;
constexpr uint8_t DOWNLOAD_FOR_TEMPORARY_USE = 0x01;
constexpr uint8_t DOWNLOAD_AND_SAVE = 0x07;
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

namespace {

// The result of Feature7_DownloadMicroCodeFile when reading the file throws;
// it has no text of its own.
constexpr uint32_t DOWNLOAD_FILE_EXCEPTION_ERROR = 0x10090027;
// The block count travels in count (low byte) and LBA low (high byte).
constexpr uint32_t MAX_ONE_PIECE_SECTORS = 65535;

// The whole image in one DOWNLOAD MICROCODE command with the given subcommand,
// zero-padded to whole sectors.
uint32_t DownloadInOnePiece(QZ_SATA& sata, const uint8_t* image, uint32_t length, uint8_t feature)
{
    const uint32_t sectors = static_cast<uint32_t>((static_cast<uint64_t>(length) + 511) / 512);
    const size_t paddedLength = static_cast<size_t>(sectors) * ATA_SECTOR_SIZE;
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("Feature%d_DownloadMicroCode: BufferLength-Original: %d   BufferLength-Padded: %d   Padded Sector "
               "Count:%d \n",
               feature, length, static_cast<uint32_t>(paddedLength), sectors);
    // An empty image would send a command without data, and a count beyond
    // 16 bits would wrap while the whole buffer still went out.
    if (sectors == 0 || sectors > MAX_ONE_PIECE_SECTORS || !image)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    std::unique_ptr<uint8_t[]> padded(new uint8_t[paddedLength]());
    memcpy(padded.get(), image, length);
    auto command = std::make_unique<AtaCommand>();
    ClearAtaCommand(*command);
    SetAtaCommandName(*command, "Download Microcode - Feature 0x%02X", feature);
    command->feature = feature;
    command->sectorCount = static_cast<uint8_t>(sectors & 0xFF);
    command->lbaLow = static_cast<uint8_t>(sectors >> 8);
    command->command = ATA_DOWNLOAD_MICROCODE;
    command->method = ATA_METHOD_PASSTHROUGH12;
    command->flags = ATA_FLAGS_DATA_OUT;
    command->protocol = ATA_PROTOCOL_PIO;
    command->timeoutMs = 90000;
    command->length = static_cast<uint32_t>(paddedLength);
    command->data = padded.get();

    const uint32_t result = sata.Send_ATA_Command(command.get());
    if (result != 0 && DebugEnabled(DEBUG_COMMAND_TRACE)) {
        if (feature == DOWNLOAD_AND_SAVE)
            printf("DownloadMicroCode:: Feature 0x07 - ERROR: %s\n", command->errorText);
        else
            printf("DownloadMicroCode::  Feature 0x01 - ERROR: %s\n", command->errorText);
    }
    return result;
}

}  // namespace

uint32_t QZ_SATA::Feature7_DownloadMicroCode(const uint8_t* image, uint32_t length)
{
    return DownloadInOnePiece(*this, image, length, DOWNLOAD_AND_SAVE);
}

uint32_t QZ_SATA::Feature1_DownloadMicroCode(const uint8_t* image, uint32_t length)
{
    return DownloadInOnePiece(*this, image, length, DOWNLOAD_FOR_TEMPORARY_USE);
}

uint32_t QZ_SATA::DownloadMicroCodeFile(const char* fileName, int feature)
{
    if (!fileName)
        return QZ_SATA_INVALID_FILENAME_ERROR;
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("Download Microcode Filename: %s\n", fileName);
    // Only the known subcommands: an unknown one must not mean "download and save".
    if (feature != DOWNLOAD_FOR_TEMPORARY_USE && feature != DOWNLOAD_WITH_OFFSETS_AND_SAVE &&
        feature != DOWNLOAD_AND_SAVE)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;

    uint32_t count = 0;
    std::unique_ptr<char[]> file(ReadFileToBuffer(fileName, nullptr, &count, 1));
    if (!file)
        return QZ_SATA_FILE_NOT_FOUND_ERROR;
    const uint8_t* image = reinterpret_cast<const uint8_t*>(file.get());
    if (feature == DOWNLOAD_FOR_TEMPORARY_USE)
        return Feature1_DownloadMicroCode(image, count);
    if (feature == DOWNLOAD_WITH_OFFSETS_AND_SAVE)
        return Feature3_DownloadMicroCode(image, count);
    return Feature7_DownloadMicroCode(image, count);
}

uint32_t QZ_SATA::Feature7_DownloadMicroCodeFile(const std::string& path)
{
    try {
        const std::vector<uint8_t> image = ReadFileToVector(path);
        if (image.size() > UINT32_MAX)
            return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
        return Feature7_DownloadMicroCode(image.data(), static_cast<uint32_t>(image.size()));
    } catch (const std::exception& error) {
        printf("%s\n", error.what());
        return DOWNLOAD_FILE_EXCEPTION_ERROR;
    }
}
