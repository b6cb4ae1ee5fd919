#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive/AtaCommand.h"

class QZ_SATA;

namespace Tarvomeld {

// An SCT vendor command as an object: its data (starting with the command
// sector's action and function codes) and the AtaCommand that carries it.
// Copies share one state, so a response made from a request reads the reply
// into the very buffer that carried the command.
class DiagnosticsCommand {
public:
    struct Impl {
        Impl();
        Impl(const Impl&) = delete;  // command.data may point into command.sector
        Impl& operator=(const Impl&) = delete;

        uint32_t length = 0;          // bytes the index checks allow
        std::vector<uint8_t> buffer;  // the data of a command of several sectors
        AtaCommand command;           // data points at its own sector or at buffer
    };

    // One sector for a count of 0 or 1, otherwise count × 512 zero bytes. The
    // name is kept as the command label, cut to 63 characters. A count above
    // 255 does not fit the count register and throws std::runtime_error.
    DiagnosticsCommand(uint16_t actionCode, uint16_t functionCode, const std::string& name,
                       unsigned int sectorCount);
    DiagnosticsCommand(const DiagnosticsCommand& other) = default;
    DiagnosticsCommand& operator=(const DiagnosticsCommand& other) = default;
    virtual ~DiagnosticsCommand();

    // Data bytes 0-1 and 2-3 (little-endian); functionCode throws "Index out
    // of range" once the data has been taken.
    uint16_t actionCode() const;
    uint16_t functionCode() const;

    // The command to send with QZ_SATA::Send_ATA_Command.
    AtaCommand& ataCommand();
    const AtaCommand& ataCommand() const;

    // The data byte at offset; an offset equal to the length gives the end
    // pointer, a larger one throws "Index out of range".
    uint8_t* dataAt(unsigned int offset);
    const uint8_t* dataAt(unsigned int offset) const;

    // The bytes of the transfer: AtaCommand::length bytes from the data pointer.
    uint8_t* begin();
    uint8_t* end();
    const uint8_t* begin() const;
    const uint8_t* end() const;
    uint32_t size() const;

    // Hands the data over and leaves the command empty: one sector long, with
    // no byte reachable through dataAt and functionCode until it is rebuilt.
    std::vector<uint8_t> takeData();

private:
    std::shared_ptr<Impl> impl;
};

// The command sector going to the drive: SMART WRITE LOG of log E0h.
class SCTRequest : public DiagnosticsCommand {
public:
    SCTRequest(uint16_t actionCode, uint16_t functionCode, const std::string& name, unsigned int sectorCount);
    // Sets up the command as a request; the result shares its state.
    explicit SCTRequest(const DiagnosticsCommand& command);
    ~SCTRequest() override;
};

// The reply coming back: SMART READ LOG of log E1h into the request's buffer,
// with the request's count and length. Shares the request's state, whose
// registers it sets up anew.
class SCTResponse : public DiagnosticsCommand {
public:
    explicit SCTResponse(const SCTRequest& request);
    ~SCTResponse() override;
};

// How runDiagnosticsCommand ended: result 0 with the reply, or the code of
// the step that failed and no reply.
struct DiagnosticsReply {
    uint32_t result = 0;
    std::optional<SCTResponse> response;
};

// Runs a command object on drive: sends the request, waits for its SCT status
// (retries reads, the request's action and function codes, expected status 0)
// and reads the reply into the request's buffer. The reply's length is cut to
// the bytes that arrived, so what a short transfer leaves of the command never
// reads as reply data. A failed step returns its code (the transport's, or
// the wait's through SctWaitFailureCode) and, with debug bit 20h, prints
// "<traceName> Send Failed: %s\n", "<traceName> Status Failed: %s\n" or
// "<traceName> Response Failed: %s\n" with the command's error text.
DiagnosticsReply runDiagnosticsCommand(QZ_SATA& drive, SCTRequest& request, int32_t retries, const char* traceName);

}  // namespace Tarvomeld
