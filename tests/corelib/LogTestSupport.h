#pragma once

// Support for the tests of the log files and log bundles: a logger whose
// messages can be read back, files and folders as the tests look at them, and
// a fixture with one simulated drive.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Utility/Logger.h"
#include "DriveTestSupport.h"
#include "PackageWriter.h"
#include "drive/PanicLog.h"
#include "drive/QZ_SATA.h"

// A logger that writes to a file only, and the messages it was given, without
// their time stamps.
class LoggedMessages {
public:
    explicit LoggedMessages(std::string path) : path_(std::move(path)) { logger_->Init(path_.c_str(), 0); }

    Logger* get() { return logger_.get(); }

    std::vector<std::string> messages() const
    {
        std::ifstream file(path_);
        std::vector<std::string> found;
        std::string line;
        while (std::getline(file, line)) {
            const size_t dash = line.find("] - ");
            found.push_back(line[0] == '[' && dash != std::string::npos ? line.substr(dash + 4) : "?" + line);
        }
        return found;
    }

private:
    std::string path_;
    std::unique_ptr<Logger> logger_ = std::make_unique<Logger>();
};

// A file's bytes, or none when it cannot be read.
inline std::optional<std::vector<uint8_t>> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::string FileText(const std::string& path)
{
    const auto bytes = FileBytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

// The names in a folder, sorted; empty for a missing folder.
inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline unsigned PermissionsOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The fault for the command sectors of the SCT action with the given function
// (any function when none) and, when given, the panic-log slot in key byte 6.
inline sim::Fault OnSctCommand(sim::Fault fault, uint16_t action, std::optional<uint16_t> function = std::nullopt,
                               std::optional<uint8_t> slot = std::nullopt)
{
    fault.matches = [](const sim::AtaRegisters& a) {
        return a.command == 0xB0 && a.feature == 0xD6 && a.lbaLow == 0xE0;
    };
    fault.matchesDataOut = [=](const std::vector<uint8_t>& data) {
        return data.size() >= 7 && (data[0] | data[1] << 8) == action &&
               (!function || (data[2] | data[3] << 8) == *function) && (!slot || data[6] == *slot);
    };
    return fault;
}

// Aborts every such command sector.
inline sim::Fault SctCommandFault(uint16_t action, std::optional<uint16_t> function = std::nullopt,
                                  std::optional<uint8_t> slot = std::nullopt)
{
    return OnSctCommand(AbortedCommands(-1), action, function, slot);
}

// One simulated drive on /dev/sg0 with the drive object of the library, a
// temporary folder for what the tests write and a logger writing beside it.
// The panic-log page size is learnt afresh by every test.
class DriveLogsTest : public SimulatedDrivesTest {
protected:
    void SetUp() override
    {
        SimulatedDrivesTest::SetUp();
        drive = &bed.addDrive(0);
    }

    std::string out(const std::string& name = "out") const { return dir.file(name); }
    std::string outFile(const std::string& name) const { return out() + "/" + name; }

    sim::SimulatedDrive* drive = nullptr;
    QZ_SATA sata{"/dev/sg0"};
    PackageTesting::TempDirectory dir;
    LoggedMessages log{dir.file("messages.log")};
    ScopedValue<unsigned> pageSize{NumSectorsPerPhysicalPage, 0u};
};
