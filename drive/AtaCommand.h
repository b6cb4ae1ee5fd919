#pragma once

#include <cstdint>
#include <memory>

// How Send_ATA_Command sends a command.
constexpr int32_t ATA_METHOD_PASSTHROUGH12 = 1;  // ATA PASS-THROUGH (12), A1h
constexpr int32_t ATA_METHOD_DRYRUN = 2;         // nothing is sent
constexpr int32_t ATA_METHOD_PASSTHROUGH16 = 3;  // ATA PASS-THROUGH (16), 85h

// Transfer flags; the transport tests only ATA_FLAGS_DATA_OUT.
constexpr int32_t ATA_FLAGS_DATA_IN = 0x04;
constexpr int32_t ATA_FLAGS_DATA_OUT = 0x08;

// Protocols that carry data (their direction comes from the flags); any other
// value is a non-data command.
constexpr int32_t ATA_PROTOCOL_NON_DATA = 1;
constexpr int32_t ATA_PROTOCOL_PIO = 3;

constexpr uint32_t ATA_SECTOR_SIZE = 512;

// One ATA command as handed to QZ_SATA::Send_ATA_Command. An in-memory record:
// the command blocks are built from it field by field.
struct AtaCommand {
    uint8_t feature;
    uint8_t featureExt;  // never sent
    uint8_t sectorCount;
    uint8_t sectorCountExt;
    uint8_t lbaLow;
    uint8_t lbaLowExt;
    uint8_t lbaMid;
    uint8_t lbaMidExt;
    uint8_t lbaHigh;
    uint8_t lbaHighExt;
    uint8_t device;  // the command blocks send 0 in its place
    uint8_t command;
    int32_t method;
    int32_t flags;
    int32_t protocol;
    int32_t timeoutMs;
    int32_t osError;
    char errorText[4096];
    char name[64];
    uint8_t sector[ATA_SECTOR_SIZE];
    uint32_t length;
    uint8_t* data;  // the record's own sector, or a caller buffer of length bytes
    bool sensitiveData;  // the data holds a password, key or other secret: dumps show its length only
    uint32_t residual;   // bytes of the transfer that the driver reports as not moved
};

// Formats the command label into AtaCommand::name, cut to 63 characters.
void SetAtaCommandName(AtaCommand& command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Zeroes the whole record, as every command method does before filling it.
void ClearAtaCommand(AtaCommand& command);

// Releases a command record that may hold a secret (a password, PIN or unlock
// answer): with wipe set, the whole record is wiped first.
struct WipingDelete {
    bool wipe = true;
    void operator()(AtaCommand* command) const;
};

// A command record that holds a secret: wiped when it is released.
using SecretCommand = std::unique_ptr<AtaCommand, WipingDelete>;
