// DOWNLOAD MICROCODE with the whole image in one command: subcommand 07h
// (download and save) and 01h (for temporary use).
#include "SimulatedDrive.h"

namespace sim {

namespace {

constexpr uint8_t ATA_DOWNLOAD_MICROCODE = 0x92;
constexpr uint8_t DOWNLOAD_FOR_TEMPORARY_USE = 0x01;
constexpr uint8_t DOWNLOAD_AND_SAVE = 0x07;
constexpr uint8_t PROTOCOL_PIO_OUT = 5;

}  // namespace

void SimulatedDrive::installWholeImageDownload()
{
    addAtaHandler([this](const AtaCall& call) { return answerWholeImageDownload(call); });
}

std::optional<AtaAnswer> SimulatedDrive::answerWholeImageDownload(const AtaCall& call)
{
    const AtaRegisters& a = call.ata;
    if (a.command != ATA_DOWNLOAD_MICROCODE ||
        (a.feature != DOWNLOAD_FOR_TEMPORARY_USE && a.feature != DOWNLOAD_AND_SAVE))
        return std::nullopt;
    // The block count is count and LBA low; without offsets LBA mid and high are 0.
    const size_t blocks = size_t(a.lbaLow) << 8 | a.count;
    if (call.protocol != PROTOCOL_PIO_OUT || blocks == 0 || blocks != call.blocks || a.lbaMid != 0 ||
        a.lbaHigh != 0 || call.dataOut.size() != blocks * SECTOR)
        return AtaAnswer::Aborted();
    wholeImages_[a.feature] = call.dataOut;
    return AtaAnswer::Completed();
}

std::vector<uint8_t> SimulatedDrive::wholeImageDownload(uint8_t subcommand) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = wholeImages_.find(subcommand);
    return it == wholeImages_.end() ? std::vector<uint8_t>{} : it->second;
}

}  // namespace sim
