// Single ATA commands of the drive: DEVICE RESET, STANDBY IMMEDIATE, TRUSTED
// SEND and RECEIVE, and SMART READ/WRITE LOG of the logs other than SCT's.
#include <algorithm>
#include <cstring>

#include "SimulatedDrive.h"

namespace sim {

namespace {

// Command, feature and log-address values the handler below switches on; a command not listed here
// gets std::nullopt, so this handler gives no answer for it.
constexpr uint8_t ATA_DEVICE_RESET = 0x08;
constexpr uint8_t ATA_STANDBY_IMMEDIATE = 0xE0;
constexpr uint8_t ATA_TRUSTED_SEND = 0x5E;
constexpr uint8_t ATA_TRUSTED_RECEIVE = 0x5C;
constexpr uint8_t ATA_SMART = 0xB0;
constexpr uint8_t SMART_READ_LOG = 0xD5;
constexpr uint8_t SMART_WRITE_LOG = 0xD6;
constexpr uint8_t SECURITY_PROTOCOL = 0x01;
// Addresses 80h through 9Fh are the host-specific logs, which log() creates on first access as
// HOST_LOG_SECTORS sectors of zeros.
constexpr uint8_t FIRST_HOST_LOG = 0x80;
constexpr uint8_t LAST_HOST_LOG = 0x9F;
constexpr size_t HOST_LOG_SECTORS = 16;
// The SCT logs get std::nullopt from this handler, whatever the protocol.
constexpr uint8_t LOG_SCT_COMMAND = 0xE0;
constexpr uint8_t LOG_SCT_DATA = 0xE1;
constexpr uint8_t LOG_SELF_TEST_SETUP = 0xF8;
constexpr uint8_t LOG_SELF_TEST_RESULTS = 0xF9;

constexpr uint8_t PROTOCOL_NON_DATA = 3;
constexpr uint8_t PROTOCOL_PIO_IN = 4;
constexpr uint8_t PROTOCOL_PIO_OUT = 5;

}  // namespace

// trustedReceive holds the bytes that TRUSTED RECEIVE returns. logs maps a log address to its
// contents, filled by setSmartLog or by log() for a host-specific address.
struct SimulatedDrive::DeviceControl {
    std::vector<uint8_t> trustedReceive;
    std::map<uint8_t, std::vector<uint8_t>> logs;

    // The log at this address, created on first use for the host-specific
    // logs; null for a log the drive lacks.
    std::vector<uint8_t>* log(uint8_t address)
    {
        // A stored entry wins over the range check, so setSmartLog can place a log at any address,
        // even outside 80h–9Fh.
        auto it = logs.find(address);
        if (it != logs.end())
            return &it->second;
        if (address < FIRST_HOST_LOG || address > LAST_HOST_LOG)
            return nullptr;
        // The pointer refers to the std::map node, which stays valid while the entry exists, even
        // when other logs are added later.
        return &(logs[address] = std::vector<uint8_t>(HOST_LOG_SECTORS * SECTOR, 0));
    }
};

void SimulatedDrive::installDeviceControl()
{
    deviceControl_ = std::make_shared<DeviceControl>();
    addAtaHandler([this](const AtaCall& call) -> std::optional<AtaAnswer> {
        DeviceControl& control = *deviceControl_;
        const AtaRegisters& a = call.ata;
        // Transfer length in bytes for the commands below: the number of blocks times SECTOR.
        const size_t bytes = call.blocks * SECTOR;
        switch (a.command) {
        case ATA_DEVICE_RESET:
            // DEVICE RESET is accepted only as a PIO-in of exactly one block. dataIn is left
            // untouched, and any other shape is aborted.
            if (call.protocol == PROTOCOL_PIO_IN && call.blocks == 1)
                return AtaAnswer::Completed();
            return AtaAnswer::Aborted();
        case ATA_STANDBY_IMMEDIATE:
            return call.protocol == PROTOCOL_NON_DATA ? AtaAnswer::Completed() : AtaAnswer::Aborted();
        case ATA_TRUSTED_SEND:
            // Only security protocol 01h is accepted. The data sent is not kept.
            if (a.feature != SECURITY_PROTOCOL || call.protocol != PROTOCOL_PIO_OUT)
                return AtaAnswer::Aborted();
            return AtaAnswer::Completed();
        case ATA_TRUSTED_RECEIVE:
            if (a.feature != SECURITY_PROTOCOL || call.protocol != PROTOCOL_PIO_IN)
                return AtaAnswer::Aborted();
            // Copies the smaller of the request and the stored bytes. When trustedReceive is
            // shorter or empty, the rest of dataIn keeps its earlier contents.
            std::copy_n(control.trustedReceive.begin(), std::min(bytes, control.trustedReceive.size()), call.dataIn);
            return AtaAnswer::Completed();
        case ATA_SMART: {
            // Direction must match the feature. READ LOG sent as PIO-out counts as neither a read
            // nor a write and returns std::nullopt.
            const bool read = a.feature == SMART_READ_LOG && call.protocol == PROTOCOL_PIO_IN;
            const bool write = a.feature == SMART_WRITE_LOG && call.protocol == PROTOCOL_PIO_OUT;
            if ((!read && !write) || a.lbaLow == LOG_SCT_COMMAND || a.lbaLow == LOG_SCT_DATA)
                return std::nullopt;
            // The self-test logs belong to the self-test model unless a test
            // put a log of its own there.
            if ((a.lbaLow == LOG_SELF_TEST_SETUP || a.lbaLow == LOG_SELF_TEST_RESULTS) && !control.logs.count(a.lbaLow))
                return std::nullopt;
            std::vector<uint8_t>* log = control.log(a.lbaLow);
            // The transfer needs at least one block and no more than the log holds. A 16-sector
            // host log accepts 1 to 16 blocks, and a shorter read returns only the first sectors.
            if (!log || bytes == 0 || bytes > log->size())
                return AtaAnswer::Aborted();
            if (read)
                memcpy(call.dataIn, log->data(), bytes);
            else
                std::copy(call.dataOut.begin(), call.dataOut.end(), log->begin());
            return AtaAnswer::Completed();
        }
        default:
            return std::nullopt;
        }
    });
}

void SimulatedDrive::setTrustedReceiveData(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    deviceControl_->trustedReceive = bytes;
}

void SimulatedDrive::setSmartLog(uint8_t address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Replaces any log already at this address. Storing one at F8h or F9h makes this handler
    // answer those addresses instead of the self-test handling.
    deviceControl_->logs[address] = bytes;
}

// Returns a copy, or std::nullopt for an address never set and never created by a host-log access.
std::optional<std::vector<uint8_t>> SimulatedDrive::smartLog(uint8_t address) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = deviceControl_->logs.find(address);
    if (it == deviceControl_->logs.end())
        return std::nullopt;
    return it->second;
}

}  // namespace sim
