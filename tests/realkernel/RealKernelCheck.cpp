// realkernelcheck: runs inside a virtual machine whose emulated disks sit
// behind a real kernel's sg driver and libata. The disks are not the maker's
// drives: they complete IDENTIFY DEVICE and abort every vendor command and
// DOWNLOAD MICROCODE, as a foreign drive does. Checks that
//   - discovery passes the disks by, and quickly;
//   - IDENTIFY DEVICE reads each disk's serial number and model over the
//     12-byte and the 16-byte pass-through block;
//   - a firmware download to a disk fails with the drive's error after its
//     first segment; the segments are counted by the kernel (its trace of the
//     ATA commands libata issues), not by the library under test.
//
// Usage: realkernelcheck --sense fixed|descriptor --disk SERIAL MODEL [--disk SERIAL MODEL]...
//   --sense  the sense format the kernel is set to use for failed commands
//   --disk   a disk the machine was given, with the serial number and model
//            it reports
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Utility/ErrorCodes.h"
#include "corelib/DriveDiscovery.h"
#include "corelib/FirmwareUpdate.h"
#include "drive/QZ_SATA.h"

namespace {

// Discovery sends one vendor command to each foreign disk, which aborts it at
// once; a status wait that runs its retries instead takes 8 s and more a disk.
constexpr double DISCOVERY_LIMIT_SECONDS = 4.0;

// Two segments: 128 sectors and 1 sector.
constexpr size_t IMAGE_SIZE = 128 * 512 + 512;
constexpr const char* IMAGE_PATH = "/tmp/realkernel-image.vic";

constexpr const char* TRACE_DIR = "/sys/kernel/tracing";
constexpr const char* ISSUE_EVENT = "/sys/kernel/tracing/events/libata/ata_qc_issue";

struct Disk {
    std::string serial;
    std::string model;
};

struct Options {
    bool descriptorSense = false;
    std::vector<Disk> disks;
};

int failures = 0;

void Report(bool ok, const std::string& check, const std::string& detail)
{
    printf("%s %s: %s\n", ok ? "ok  " : "FAIL", check.c_str(), detail.c_str());
    fflush(stdout);
    if (!ok)
        ++failures;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    bool senseGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sense" && i + 1 < argc) {
            const std::string format = argv[++i];
            if (format != "fixed" && format != "descriptor")
                return false;
            options.descriptorSense = format == "descriptor";
            senseGiven = true;
        } else if (arg == "--disk" && i + 2 < argc) {
            options.disks.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
        } else {
            return false;
        }
    }
    return senseGiven && !options.disks.empty();
}

std::vector<std::string> SgNodes()
{
    std::vector<std::string> nodes;
    for (int n = 0; n < 32; ++n) {
        const std::string path = "/dev/sg" + std::to_string(n);
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
            nodes.push_back(path);
    }
    return nodes;
}

// An ATA string: two characters a word, the first in the high byte, padded
// with blanks to its field.
std::string AtaString(const uint8_t* identify, int firstWord, int words)
{
    std::string text;
    for (int w = firstWord; w < firstWord + words; ++w) {
        text += static_cast<char>(identify[2 * w + 1]);
        text += static_cast<char>(identify[2 * w]);
    }
    return text;
}

std::string Padded(const std::string& text, size_t width)
{
    return text.size() >= width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
}

std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%08Xh", value);
    return text;
}

// IDENTIFY DEVICE over the 16-byte block: the same command QZ_SATA::Identify
// sends over the 12-byte one.
uint32_t Identify16(QZ_SATA& sata, uint8_t* record)
{
    auto command = std::make_unique<AtaCommand>();
    ClearAtaCommand(*command);
    SetAtaCommandName(*command, "ATA CMD: Identify (16-byte block)");
    command->sectorCount = 1;
    command->command = 0xEC;
    command->method = ATA_METHOD_PASSTHROUGH16;
    command->flags = ATA_FLAGS_DATA_IN;
    command->protocol = ATA_PROTOCOL_PIO;
    command->timeoutMs = 5000;
    command->length = ATA_SECTOR_SIZE;
    command->data = command->sector;
    const uint32_t result = sata.Send_ATA_Command(command.get());
    if (result != 0)
        printf("     error text: %s\n", command->errorText);
    memcpy(record, command->sector, ATA_SECTOR_SIZE);
    return result;
}

void CheckDiscovery()
{
    QZ_DriveDiscoveryList list;
    const auto start = std::chrono::steady_clock::now();
    QZ_FindDrives(&list);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char detail[128];
    snprintf(detail, sizeof detail, "%d drives listed in %.1f s (expected none within %.1f s)", list.count, seconds,
             DISCOVERY_LIMIT_SECONDS);
    Report(list.count == 0 && seconds <= DISCOVERY_LIMIT_SECONDS, "discovery", detail);
}

// Each node must read as one of the given disks over both blocks, and each
// disk must be read on exactly one node.
void CheckIdentify(const std::vector<std::string>& nodes, const std::vector<Disk>& disks)
{
    std::vector<int> matches(disks.size(), 0);
    for (const std::string& node : nodes) {
        QZ_SATA sata(node.c_str());
        std::string seen[2];
        for (int path = 0; path < 2; ++path) {
            const char* block = path == 0 ? "12-byte" : "16-byte";
            uint8_t record[ATA_SECTOR_SIZE];
            const uint32_t result = path == 0 ? sata.Identify(record) : Identify16(sata, record);
            const std::string serial = AtaString(record, 10, 10);
            const std::string model = AtaString(record, 27, 20);
            seen[path] = serial + "|" + model;
            Report(result == 0, "identify " + node + " " + block,
                   "result " + Hex(result) + ", serial '" + serial + "', model '" + model + "'");
        }
        int matched = -1;
        for (size_t d = 0; d < disks.size(); ++d)
            if (seen[0] == Padded(disks[d].serial, 20) + "|" + Padded(disks[d].model, 40))
                matched = static_cast<int>(d);
        if (matched >= 0)
            ++matches[matched];
        Report(matched >= 0 && seen[0] == seen[1], "identify " + node + " texts",
               matched >= 0 ? "disk " + disks[matched].serial + " over both blocks"
                            : "serial and model match none of the disks given");
    }
    for (size_t d = 0; d < disks.size(); ++d)
        Report(matches[d] == 1, "disk " + disks[d].serial,
               "read on " + std::to_string(matches[d]) + " node(s), expected 1");
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.close();
    return !file.fail();
}

// The kernel traces every ATA command libata issues; the filter keeps
// DOWNLOAD MICROCODE (92h) only.
bool StartCountingDownloads(std::string& why)
{
    if (!WriteText(std::string(ISSUE_EVENT) + "/filter", "cmd == 0x92\n") ||
        !WriteText(std::string(ISSUE_EVENT) + "/enable", "1\n") ||
        !WriteText(std::string(TRACE_DIR) + "/tracing_on", "1\n")) {
        why = std::string("cannot set up the kernel's trace of issued ATA commands in ") + ISSUE_EVENT +
              " (tracefs mounted? libata loaded?)";
        return false;
    }
    // Opening the trace for writing with truncation clears it.
    const int fd = open((std::string(TRACE_DIR) + "/trace").c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        why = "cannot clear the kernel trace";
        return false;
    }
    close(fd);
    return true;
}

int CountDownloadsIssued(std::string& lines)
{
    std::ifstream trace(std::string(TRACE_DIR) + "/trace");
    int count = 0;
    std::string line;
    while (std::getline(trace, line)) {
        if (line.find("ata_qc_issue:") == std::string::npos)
            continue;
        ++count;
        lines += "     " + line + "\n";
    }
    WriteText(std::string(ISSUE_EVENT) + "/enable", "0\n");
    return count;
}

// One sense byte as the report's sense section shows it, or -1.
int SenseByteInReport(const std::string& report, const char* line)
{
    const size_t at = report.find(line);
    if (at == std::string::npos)
        return -1;
    int decimal = 0;
    unsigned hex = 0;
    if (sscanf(report.c_str() + at + strlen(line), "%d (0x%x)", &decimal, &hex) != 2)
        return -1;
    return static_cast<int>(hex);
}

void CheckDownload(const std::string& node, bool descriptorSense)
{
    std::string image(IMAGE_SIZE, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + 3);
    if (!WriteText(IMAGE_PATH, image)) {
        Report(false, "download", std::string("cannot write the image ") + IMAGE_PATH);
        return;
    }

    std::string why;
    const bool counting = StartCountingDownloads(why);

    QZ_DiscoveredDrive target = {};
    snprintf(target.DriveLabel, sizeof target.DriveLabel, "%s", node.c_str());
    char* raw = nullptr;
    const uint32_t result = QZ_UpdateFlashware(&target, IMAGE_PATH, &raw);
    std::unique_ptr<char[]> owned(raw);
    const std::string message = raw ? raw : "";

    Report(result == QZ_SG_DEVICE_CHECK_CONDITION_ERROR, "download result",
           "result " + Hex(result) + " (expected " + Hex(QZ_SG_DEVICE_CHECK_CONDITION_ERROR) + ", check condition)");

    const std::string lead =
        "FATAL_ERROR: Firmware download failed with error: (0x11000001:QZ_SG_DEVICE_CHECK_CONDITION_ERROR)\n";
    const bool texts = message.rfind(lead, 0) == 0 && message.size() >= 2 &&
                       message.compare(message.size() - 2, 2, ". ") == 0 &&
                       message.find("          ATA COMMAND : 0x0092  (146) \n") != std::string::npos &&
                       message.find("         Device Status: 0x0001  (1) \n") != std::string::npos;
    Report(texts, "download message", texts ? "the failure with the drive's report" : "unexpected message:\n" + message);

    // The aborted command's sense, as the report shows it: fixed format has
    // the key in byte 2, descriptor format in byte 1. Bit 7 of the response
    // code (VALID) is set by some kernels.
    const int code = SenseByteInReport(message, "  0 -         No Sense: ");
    const int keyFixed = SenseByteInReport(message, "  2 -        Not Ready: ");
    const int keyDescriptor = SenseByteInReport(message, "  1 -  Recovered Error: ");
    char detail[160];
    if (code < 0 || keyFixed < 0 || keyDescriptor < 0)
        snprintf(detail, sizeof detail, "the message shows no sense bytes (expected %s sense, key 0Bh)",
                 descriptorSense ? "descriptor" : "fixed");
    else
        snprintf(detail, sizeof detail, "response code %02Xh, byte 1 %02Xh, byte 2 %02Xh (expected %s sense, key 0Bh)",
                 code, keyDescriptor, keyFixed, descriptorSense ? "descriptor" : "fixed");
    const bool senseOk = descriptorSense ? (code & 0x7F) == 0x72 && (keyDescriptor & 0x0F) == 0x0B
                                         : (code & 0x7F) == 0x70 && (keyFixed & 0x0F) == 0x0B;
    Report(senseOk, "download sense", detail);

    if (!counting) {
        Report(false, "download segments", why);
        return;
    }
    std::string lines;
    const int issued = CountDownloadsIssued(lines);
    Report(issued == 1, "download segments",
           std::to_string(issued) + " DOWNLOAD MICROCODE command(s) issued by the kernel, expected 1\n" + lines);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        fprintf(stderr, "usage: %s --sense fixed|descriptor --disk SERIAL MODEL [--disk SERIAL MODEL]...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> nodes = SgNodes();
    Report(nodes.size() == options.disks.size(), "nodes",
           std::to_string(nodes.size()) + " sg node(s), expected " + std::to_string(options.disks.size()));
    if (nodes.empty())
        return 1;

    CheckDiscovery();
    CheckIdentify(nodes, options.disks);
    CheckDownload(nodes.front(), options.descriptorSense);

    printf("realkernelcheck: %s\n", failures == 0 ? "all checks passed" : "some checks FAILED");
    return failures == 0 ? 0 : 1;
}
