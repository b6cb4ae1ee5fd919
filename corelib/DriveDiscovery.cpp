#include "corelib/DriveDiscovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "drive/DriveRecords.h"
#include "drive/QZ_DriveIO.h"

namespace {

constexpr int HIGHEST_NODE = 31;

// Opens the node for reading and writing and closes it again. Descriptor 0 is
// valid: it is what a tool started with standard input closed gets.
bool NodeOpens(const char* path)
{
    const int fd = open(path, O_RDWR);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// The identify texts, swapped into reading order and with control bytes
// turned into blanks, each copied as a block of its length.
void FillIdentity(QZ_DiscoveredDrive& drive, const uint8_t* identify)
{
    uint8_t swapped[ATA_SECTOR_SIZE];
    uint8_t printable[ATA_SECTOR_SIZE];
    SwapWordBytes(identify, ATA_SECTOR_SIZE / 2, swapped);
    CopyPrintableBytes(swapped, ATA_SECTOR_SIZE / 2, printable);
    memcpy(drive.SerialNumber, printable + IDENTIFY_SERIAL_OFFSET, IDENTIFY_SERIAL_LENGTH);
    memcpy(drive.FirmwareRevision, printable + IDENTIFY_FIRMWARE_OFFSET, IDENTIFY_FIRMWARE_LENGTH);
    memcpy(drive.ModelNumber, printable + IDENTIFY_MODEL_OFFSET, IDENTIFY_MODEL_LENGTH);
    drive.RawCapacityMB = ReadLittleEndian64(identify + IDENTIFY_SECTORS_OFFSET, 8) >> 11;
}

// Fills the record from the drive's two records; what the reads delivered is
// kept whatever their result (both clear their buffer first).
void FillRecord(QZ_DiscoveredDrive& drive, QZ_SATA& sata, const char* path)
{
    uint8_t sector[ATA_SECTOR_SIZE];
    sata.GetDiagInfo(sector);
    const DiagInfoRecord info = ParseDiagInfoRecord(sector);
    snprintf(drive.DriveLabel, sizeof drive.DriveLabel, "%s", path);
    drive.OemId = info.customerId1;
    drive.CustomerId = info.customerId2;
    memcpy(drive.ConfigId, info.configurationId, sizeof info.configurationId);

    sata.Identify(sector);
    FillIdentity(drive, sector);
}

void PrintRule()
{
    printf("%s\n", std::string(40, '-').c_str());
}

void PrintRecord(const QZ_DiscoveredDrive& drive)
{
    PrintRule();
    printf("           Label = %s\n", drive.DriveLabel);
    printf("      Serial No. = %s\n", drive.SerialNumber);
    printf("     FW Revision = %s\n", drive.FirmwareRevision);
    printf("       Model No. = %s\n", drive.ModelNumber);
    printf("          OEM ID = %u\n", drive.OemId);
    printf("     Customer ID = %u\n", drive.CustomerId);
    printf("       CONFIG ID = %s\n", drive.ConfigId);
    printf(" MB Raw Capacity = %u\n", static_cast<uint32_t>(drive.RawCapacityMB));
    PrintRule();
}

}  // namespace

int32_t QZ_FindDrives(QZ_DriveDiscoveryList* list)
{
    memset(list, 0, sizeof *list);
    const bool verbose = DebugEnabled(DEBUG_CORE_TRACE);
    for (int node = 0; node <= HIGHEST_NODE; ++node) {
        char path[32];
        snprintf(path, sizeof path, "/dev/sg%d", node);
        if (!NodeOpens(path))
            continue;

        auto drive = std::make_unique<QZ_DriveIO>(path);
        if (verbose)
            printf("Inspecting physical drive: %s\n", path);
        if (!drive->sata->IsSupportedDrive())
            continue;
        // The list keeps the first drives in node order; later ones are left out.
        if (list->count >= QZ_MAX_DISCOVERED_DRIVES) {
            if (verbose)
                printf("Drive list full: %s is not listed.\n", path);
            continue;
        }
        QZ_DiscoveredDrive& record = list->drives[list->count];
        FillRecord(record, *drive->sata, path);
        if (verbose)
            PrintRecord(record);
        ++list->count;
    }
    return 0;
}
