/*
 * Simulates an ATA drive behind the Linux SG interface. handle decodes each ATA PASS-THROUGH CDB
 * into registers, then applies the first matching injected fault or calls answer. answer checks
 * that the protocol agrees with the transfer, then routes IDENTIFY, SMART SCT log traffic and
 * segmented DOWNLOAD MICROCODE to their own code, and every other command to the registered ATA
 * handlers. Every reply, success or failure, is built by CheckCondition and reports the ATA
 * registers in sense data. An SCT command write sets the SCT state that later status reads and
 * data transfers use, so the command sector must come first. Every handled command is journaled
 * under mutex_, and a separate gate lets tests hold commands before they take that mutex.
 */
#include "SimulatedDrive.h"

#include <scsi/sg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "drive/DriveRecords.h"
#include "LittleEndian.h"

namespace sim {

namespace {

constexpr uint8_t OPCODE_PASSTHROUGH12 = 0xA1;
constexpr uint8_t OPCODE_PASSTHROUGH16 = 0x85;
constexpr uint8_t ATA_IDENTIFY = 0xEC;
constexpr uint8_t ATA_SMART = 0xB0;
constexpr uint8_t ATA_DOWNLOAD_MICROCODE = 0x92;
constexpr uint8_t DOWNLOAD_WITH_OFFSETS = 0x03;
constexpr uint8_t ATA_TRUSTED_RECEIVE = 0x5C;
constexpr uint8_t ATA_TRUSTED_SEND = 0x5E;
constexpr uint8_t SMART_READ_LOG = 0xD5;
constexpr uint8_t SMART_WRITE_LOG = 0xD6;
constexpr uint8_t LOG_SCT_COMMAND = 0xE0;
constexpr uint8_t LOG_SCT_DATA = 0xE1;

// ATA PASS-THROUGH protocol field (byte 1, bits 4..1).
constexpr uint8_t PROTOCOL_NON_DATA = 3;
constexpr uint8_t PROTOCOL_PIO_IN = 4;
constexpr uint8_t PROTOCOL_PIO_OUT = 5;

// Numbers the commands in the order the drives take them up, across drives.
std::atomic<uint64_t> g_arrivals{0};

// Byte 2 that each protocol needs: check condition requested, and for data
// the transfer length in the count register in blocks with the direction bit.
constexpr uint8_t TRANSFER_NON_DATA = 0x20;
constexpr uint8_t TRANSFER_IN = 0x2E;
constexpr uint8_t TRANSFER_OUT = 0x26;

constexpr uint8_t ATA_STATUS_READY = 0x50;
constexpr uint8_t ATA_STATUS_ERROR = 0x51;
constexpr uint8_t ATA_ERROR_ABORT = 0x04;
constexpr uint8_t SENSE_ABORTED_COMMAND = 0x0B;
constexpr uint8_t SENSE_ILLEGAL_REQUEST = 0x05;
constexpr uint8_t ASC_INVALID_FIELD_IN_CDB = 0x24;
constexpr uint8_t SENSE_DESCRIPTOR = 0x72;
constexpr uint8_t SENSE_FIXED = 0x70;
constexpr uint8_t SENSE_FIXED_DEFERRED = 0x71;
constexpr uint8_t SENSE_VALID = 0x80;
constexpr size_t SENSE_FIXED_LENGTH = 18;
// What the sense buffer holds beyond the bytes written: never zero, so that
// only the bytes written may count.
constexpr uint8_t SENSE_UNWRITTEN = 0xE5;

// The 12-byte CDB carries the registers in bytes 3–9 and has no extended bytes; the 16-byte CDB
// puts each extended byte just before its low byte. Any other opcode keeps only opcode, protocol
// and transfer bytes, and answer then rejects it.
AtaRegisters Decode(const SgRequest& request)
{
    const auto& c = request.cdb;
    AtaRegisters a;
    a.opcode = c[0];
    a.protocolByte = c[1];
    a.transferByte = c[2];
    if (c[0] == OPCODE_PASSTHROUGH12) {
        a.feature = c[3];
        a.count = c[4];
        a.lbaLow = c[5];
        a.lbaMid = c[6];
        a.lbaHigh = c[7];
        a.device = c[8];
        a.command = c[9];
    } else if (c[0] == OPCODE_PASSTHROUGH16) {
        a.featureExt = c[3];
        a.feature = c[4];
        a.countExt = c[5];
        a.count = c[6];
        a.lbaLowExt = c[7];
        a.lbaLow = c[8];
        a.lbaMidExt = c[9];
        a.lbaMid = c[10];
        a.lbaHighExt = c[11];
        a.lbaHigh = c[12];
        a.device = c[13];
        a.command = c[14];
    }
    return a;
}

uint8_t ProtocolOf(const AtaRegisters& a)
{
    // Bits 4..1 of CDB byte 1: byte 0x08 gives 4 (PIO in), 0x0A gives 5 (PIO out) and 0x06 gives 3
    // (non-data).
    return (a.protocolByte >> 1) & 0x0F;
}

size_t BlockCount(const AtaRegisters& a)
{
    // TRUSTED SEND and RECEIVE carry the high byte of their length in LBA
    // low; so does DOWNLOAD MICROCODE, whose whole buffer the SAT layer moves.
    if (a.command == ATA_TRUSTED_SEND || a.command == ATA_TRUSTED_RECEIVE || a.command == ATA_DOWNLOAD_MICROCODE)
        return size_t(a.lbaLow) << 8 | a.count;
    // The extend bit, byte 1 bit 0, only counts on a 16-byte CDB, where countExt becomes the high
    // byte; otherwise count alone gives the blocks, so a count of 0 means no blocks.
    const bool extend = a.opcode == OPCODE_PASSTHROUGH16 && (a.protocolByte & 1);
    return extend ? (size_t(a.countExt) << 8 | a.count) : a.count;
}

}  // namespace

// Carries one command's request, decoded registers, host buffers and journal entry through the
// answer functions. The references last only for the call to handle, and data or sense may be
// null.
struct SimulatedDrive::Exchange {
    const SgRequest& request;
    AtaRegisters ata;
    uint8_t* data;
    uint8_t* sense;
    JournalEntry& entry;
    std::optional<uint8_t> senseBytesReported{};  // what the driver claims of the sense written
};

namespace {

// The command ends with CHECK CONDITION and sense data, as a SAT layer answers
// when the host asks for it: descriptor sense with one ATA status return
// descriptor, or fixed-format sense with the ATA registers where the kernels
// put them (bytes 8-11, or the information field when VALID is set).
SgReply CheckCondition(const SgRequest& request, const AtaRegisters& a, uint8_t* sense, const SenseSpec& senseSpec,
                       uint8_t ataStatus, uint8_t ataError)
{
    // Uses descriptor format unless the spec names another code. Masking with 0x7F ignores the
    // VALID bit, so 0xF0 still counts as fixed format.
    const uint8_t code = senseSpec.responseCode.value_or(SENSE_DESCRIPTOR);
    const bool fixed = (code & 0x7F) == SENSE_FIXED || (code & 0x7F) == SENSE_FIXED_DEFERRED;
    std::vector<uint8_t> full;
    if (fixed) {
        full.assign(SENSE_FIXED_LENGTH, 0);
        full[0] = code;
        full[2] = senseSpec.key;
        // Fixed sense is 18 bytes, so the additional-length byte is 10.
        full[7] = SENSE_FIXED_LENGTH - 8;
        const size_t registers = (code & SENSE_VALID) ? 3 : 8;
        full[registers] = ataError;
        full[registers + 1] = ataStatus;
        full[registers + 2] = a.device;
        full[registers + 3] = a.count;
        full[12] = senseSpec.asc;
        full[13] = senseSpec.ascq;
    } else {
        // An 8-byte header with additional length 14, then one 14-byte descriptor of type 9, for
        // 22 bytes in all.
        full = {code, senseSpec.key, senseSpec.asc, senseSpec.ascq, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, ataError,
                a.countExt, a.count, a.lbaLowExt, a.lbaLow, a.lbaMidExt, a.lbaMid, a.lbaHighExt, a.lbaHigh, a.device,
                ataStatus};
    }
    SgReply reply;
    // The copy is the shortest of the spec length, the format's size and the host buffer. For
    // example, an 18-byte buffer with descriptor sense keeps bytes 0–17 and loses LBA high, device
    // and status.
    const size_t n = std::min({size_t(senseSpec.length), full.size(), size_t(request.mxSbLen)});
    if (sense)
        memcpy(sense, full.data(), n);
    reply.status = senseSpec.scsiStatus;
    reply.maskedStatus = static_cast<uint8_t>(senseSpec.scsiStatus >> 1);
    reply.sbLenWr = static_cast<uint8_t>(n);
    // Driver status reports sense only when at least one byte was written, and SG_INFO_CHECK is
    // set on successes too.
    reply.driverStatus = n ? 0x08 : 0;  // DRIVER_SENSE
    reply.info = SG_INFO_CHECK;
    return reply;
}

}  // namespace

SimulatedDrive::SimulatedDrive(int node) : node_(node)
{
    setIdentifyWord(0, 0x0040);
    setModel("SIMULATED SSD");
    setSerialNumber("SIM" + std::to_string(1000 + node));
    setFirmwareRevision("SIM1.0");
    setSectorCount(250069680);

    Put16(diagInfo_.data(), 0, 1);  // diagnostics revision
    // Diagnostics layout: revision at 0, customer IDs at 8–15, configuration ID at 16–23, firmware
    // and hardware revisions at 24–55, signature at 240–255.
    setCustomerIds(7, 300);
    setConfigurationId("SIMCFG01");
    for (size_t i = 0; i < 16; ++i) {
        diagInfo_[24 + i] = static_cast<uint8_t>(0x10 + i);  // firmware revision
        diagInfo_[40 + i] = static_cast<uint8_t>(0x20 + i);  // hardware revision
    }
    std::array<uint8_t, 16> signature;
    // The signature is the first 16 bytes of the first supported signature.
    memcpy(signature.data(), SupportedDriveSignatures[0], signature.size());
    setSignature(signature);

    // The command families: each installs its vendor actions or ATA handler.
    installDiagnostics();
    installDeviceControl();
    installSelfTest();
    setFlashIdTable(FlashIdTableSpec{});
    installSmart();
    installEventLog();
    installWholeImageDownload();
    installSecurity();
    installVendorRecords();
    setRBlockTables(RBlockTablesSpec{});
    installVendorTools();
}

SgReply SimulatedDrive::handle(const SgRequest& request, uint8_t* data, uint8_t* sense)
{
    // The gate is passed before mutex_ is taken, so a held command does not block the test's own
    // calls, which need mutex_.
    waitWhileHeld();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    JournalEntry entry;
    // The counter is shared by all drives, so arrival numbers increase across every simulated
    // drive.
    entry.arrival = ++g_arrivals;
    entry.request = request;
    entry.ata = Decode(request);
    Exchange exchange{request, entry.ata, data, sense, entry};
    // Data-out is captured before faults and handlers run, because both can match on it or consume
    // it.
    if (data && ProtocolOf(entry.ata) == PROTOCOL_PIO_OUT && request.direction == SG_DXFER_TO_DEV)
        entry.dataOut.assign(data, data + request.dxferLen);

    std::optional<SgReply> faulted = applyFault(exchange);
    entry.reply = faulted ? *faulted : answer(exchange);
    // The rest of the host's sense buffer gets the marker byte. A failed ioctl skips this and
    // leaves the buffer as it was.
    if (sense && entry.reply.ioctlResult >= 0 && entry.reply.sbLenWr < request.mxSbLen)
        memset(sense + entry.reply.sbLenWr, SENSE_UNWRITTEN, request.mxSbLen - entry.reply.sbLenWr);
    // A fault can only lower the reported sense length; the bytes past it keep what was written.
    if (exchange.senseBytesReported)
        entry.reply.sbLenWr = std::min(entry.reply.sbLenWr, *exchange.senseBytesReported);
    journal_.push_back(entry);
    return entry.reply;
}

std::optional<SgReply> SimulatedDrive::applyFault(Exchange& x)
{
    // Faults are tried in injection order, and the first whose matchers all accept wins; a missing
    // matcher accepts everything.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->matches && !it->matches(x.ata))
            continue;
        if (it->matchesDataOut && !it->matchesDataOut(x.entry.dataOut))
            continue;
        // The copy survives the erase below. A positive commands count runs down and removes the
        // fault at zero, while zero keeps it for good.
        Fault fault = *it;
        if (it->commands > 0 && --it->commands == 0)
            faults_.erase(it);

        SgReply reply;
        // An errno fault makes the ioctl fail without answering, so no drive state changes and the
        // buffers stay as they were.
        if (fault.errnoValue) {
            reply.ioctlResult = -1;
            reply.ioctlErrno = fault.errnoValue;
            return reply;
        }
        x.senseBytesReported = fault.senseBytesReported;
        std::optional<SgReply> answered;
        // With dataInMoved, the drive still answers in full, and its state changes, but only part
        // of the data reaches the host. With no failure fields, that partial answer is the reply.
        if (fault.dataInMoved)
            answered = answerPart(x, *fault.dataInMoved);
        const bool fails = fault.sense || fault.scsiStatus || fault.hostStatus || fault.driverStatus;
        if (answered && !fails)
            return answered;
        // Sense faults always report ATA error status with ABORT, using the drive's failure format
        // unless the spec sets its own.
        if (fault.sense)
            reply = CheckCondition(x.request, x.ata, x.sense, failedSense(*fault.sense), ATA_STATUS_ERROR,
                                   ATA_ERROR_ABORT);
        if (fault.scsiStatus) {
            reply.status = *fault.scsiStatus;
            reply.maskedStatus = static_cast<uint8_t>(*fault.scsiStatus >> 1);
        }
        if (fault.hostStatus)
            reply.hostStatus = fault.hostStatus;
        if (fault.driverStatus)
            reply.driverStatus = fault.driverStatus;
        // Any nonzero status word sets SG_INFO_CHECK, but infoClear then zeroes info regardless.
        if (reply.status || reply.hostStatus || reply.driverStatus)
            reply.info |= SG_INFO_CHECK;
        if (fault.infoClear)
            reply.info = 0;
        if (answered)
            reply.resid = answered->resid;
        return reply;
    }
    return std::nullopt;
}

// The drive answers the command as it would, but only the first bytes of its
// data-in reach the host's buffer; the rest keeps what it held and is the
// residue of the reply.
SgReply SimulatedDrive::answerPart(Exchange& x, size_t bytes)
{
    // Only a data-in transfer has a length here, and bytes is clamped to it. For example, with 512
    // bytes and a limit of 100, the 412-byte tail is saved before the answer, restored after it,
    // and reported as the residue.
    const size_t length = x.data && x.request.direction == SG_DXFER_FROM_DEV ? x.request.dxferLen : 0;
    bytes = std::min(bytes, length);
    const std::vector<uint8_t> held(x.data + bytes, x.data + length);
    SgReply reply = answer(x);
    std::copy(held.begin(), held.end(), x.data + bytes);
    reply.resid = static_cast<uint32_t>(length - bytes);
    return reply;
}

SgReply SimulatedDrive::answer(Exchange& x)
{
    const AtaRegisters& a = x.ata;
    // Rejects the command as ILLEGAL REQUEST, INVALID FIELD IN CDB, with ATA abort.
    auto illegal = [&] {
        return CheckCondition(x.request, a, x.sense,
                              failedSense(SenseSpec{SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB, 0}),
                              ATA_STATUS_ERROR, ATA_ERROR_ABORT);
    };
    if (a.opcode != OPCODE_PASSTHROUGH12 && a.opcode != OPCODE_PASSTHROUGH16)
        return illegal();

    // The block must describe the transfer that the header carries.
    switch (ProtocolOf(a)) {
    case PROTOCOL_NON_DATA:
        if (a.transferByte != TRANSFER_NON_DATA || x.request.direction != SG_DXFER_NONE)
            return illegal();
        break;
    case PROTOCOL_PIO_IN:
        // PIO needs the matching transfer byte and direction, and a length of exactly blocks ×
        // SECTOR; a count of 2 needs 1024 bytes. A zero-block transfer may come without a buffer.
        if (a.transferByte != TRANSFER_IN || x.request.direction != SG_DXFER_FROM_DEV ||
            x.request.dxferLen != BlockCount(a) * SECTOR || (BlockCount(a) && !x.data))
            return illegal();
        break;
    case PROTOCOL_PIO_OUT:
        if (a.transferByte != TRANSFER_OUT || x.request.direction != SG_DXFER_TO_DEV ||
            x.request.dxferLen != BlockCount(a) * SECTOR || (BlockCount(a) && !x.data))
            return illegal();
        break;
    default:
        return illegal();
    }

    // Only a one-block PIO-in IDENTIFY is served here; other forms go to the handlers.
    if (a.command == ATA_IDENTIFY && ProtocolOf(a) == PROTOCOL_PIO_IN && BlockCount(a) == 1) {
        memcpy(x.data, identify_.data(), SECTOR);
        return CheckCondition(x.request, a, x.sense, SenseSpec{}, ATA_STATUS_READY, 0);
    }
    // SMART is taken only with LBA mid 0x4F and LBA high 0xC2; without them the command goes to
    // the handlers.
    if (a.command == ATA_SMART && a.lbaMid == 0x4F && a.lbaHigh == 0xC2)
        return answerSmart(x);
    if (a.command == ATA_DOWNLOAD_MICROCODE && a.feature == DOWNLOAD_WITH_OFFSETS && ProtocolOf(a) == PROTOCOL_PIO_OUT)
        return answerDownload(x);
    return answerByHandlers(x);
}

SgReply SimulatedDrive::answerByHandlers(Exchange& x)
{
    // The registers are copied so a handler's answer changes only the reported registers. The
    // extended bytes are always reported unchanged.
    AtaRegisters a = x.ata;
    const bool in = ProtocolOf(a) == PROTOCOL_PIO_IN;
    // Data-in is zeroed first, so a handler only writes the bytes it sets.
    if (in && x.data)
        memset(x.data, 0, x.request.dxferLen);
    AtaCall call{x.ata, ProtocolOf(a), BlockCount(a), in ? x.data : nullptr, x.entry.dataOut};
    // The first handler that returns an answer decides the result. If none answers, the command
    // ends as ABORTED COMMAND.
    for (const AtaHandler& handler : ataHandlers_) {
        std::optional<AtaAnswer> answer = handler(call);
        if (!answer)
            continue;
        a.count = answer->count.value_or(a.count);
        a.lbaLow = answer->lbaLow.value_or(a.lbaLow);
        a.lbaMid = answer->lbaMid.value_or(a.lbaMid);
        a.lbaHigh = answer->lbaHigh.value_or(a.lbaHigh);
        if (answer->completed)
            return CheckCondition(x.request, a, x.sense, SenseSpec{}, ATA_STATUS_READY, 0);
        return CheckCondition(x.request, a, x.sense, failedSense(answer->sense), ATA_STATUS_ERROR, answer->ataError);
    }
    return CheckCondition(x.request, a, x.sense, failedSense(SenseSpec{SENSE_ABORTED_COMMAND, 0, 0}),
                          ATA_STATUS_ERROR, ATA_ERROR_ABORT);
}

SgReply SimulatedDrive::answerSmart(Exchange& x)
{
    const AtaRegisters& a = x.ata;
    const bool read = a.feature == SMART_READ_LOG && ProtocolOf(a) == PROTOCOL_PIO_IN;
    const bool write = a.feature == SMART_WRITE_LOG && ProtocolOf(a) == PROTOCOL_PIO_OUT;
    const bool oneSector = BlockCount(a) == 1;
    // An SCT status read must be exactly one sector; SCT data reads and writes may be any length.
    if (read && a.lbaLow == LOG_SCT_COMMAND && oneSector)
        return answerSctStatus(x);
    // A command sector may travel with further sectors of parameters; the
    // drive decodes the first one.
    if (write && a.lbaLow == LOG_SCT_COMMAND && BlockCount(a) >= 1)
        return answerSctCommand(x);
    if (read && a.lbaLow == LOG_SCT_DATA)
        return answerSctDataRead(x);
    if (write && a.lbaLow == LOG_SCT_DATA)
        return answerSctDataWrite(x);
    return answerByHandlers(x);
}

SgReply SimulatedDrive::answerSctStatus(Exchange& x)
{
    // Defaults report format 3, state 0, and the last command's status, action and function.
    uint16_t format = 3;
    uint8_t state = 0;
    uint16_t extended = sctStatus_;
    uint16_t action = sctAction_;
    uint16_t function = sctFunction_;
    // Busy reads come first: each one reports 0xFFFF and leaves the overrides untouched.
    if (busyReads_ > 0) {
        --busyReads_;
        extended = 0xFFFF;
    } else if (!statusOverrides_.empty()) {
        // Only the front override applies. A positive read count removes it when it reaches zero,
        // while zero keeps it, and the overrides behind it, waiting.
        StatusOverride& o = statusOverrides_.front();
        format = o.formatVersion.value_or(format);
        state = o.deviceState.value_or(state);
        extended = o.extendedStatus.value_or(extended);
        action = o.action.value_or(action);
        function = o.function.value_or(function);
        if (o.reads > 0 && --o.reads == 0)
            statusOverrides_.erase(statusOverrides_.begin());
    }
    memset(x.data, 0, SECTOR);
    Put16(x.data, 0, format);
    x.data[10] = state;
    Put16(x.data, 14, extended);
    Put16(x.data, 16, action);
    Put16(x.data, 18, function);
    return CheckCondition(x.request, x.ata, x.sense, SenseSpec{}, ATA_STATUS_READY, 0);
}

SgReply SimulatedDrive::answerSctCommand(Exchange& x)
{
    // Only the first sector is the key; any parameter sectors after it stay only in the journal's
    // data-out.
    memcpy(keySector_.data(), x.data, SECTOR);
    sctAction_ = Get16(x.data, 0);
    sctFunction_ = Get16(x.data, 2);
    x.entry.keySector = true;
    x.entry.sctAction = sctAction_;
    x.entry.sctFunction = sctFunction_;
    // A new command drops the previous reply data, read offset and received data.
    sctData_.clear();
    sctReadOffset_ = 0;
    sctShortReads_ = false;
    sctReceived_.clear();

    const VendorAction* action = findAction(sctAction_, sctFunction_);
    if (!action || !action->onCommand) {
        // An unknown action reports SCT_INVALID_ACTION; a known action without onCommand reports 0
        // with no data.
        sctStatus_ = action ? 0 : SCT_INVALID_ACTION;
    } else {
        SctResult result = action->onCommand(keySector_);
        sctStatus_ = result.status;
        sctData_ = std::move(result.data);
        sctShortReads_ = result.shortReads;
    }
    // The ATA command always succeeds; the action's outcome shows only in the next SCT status
    // read.
    return CheckCondition(x.request, x.ata, x.sense, SenseSpec{}, ATA_STATUS_READY, 0);
}

SgReply SimulatedDrive::answerSctDataRead(Exchange& x)
{
    // Reads the next dxferLen bytes from the read offset. The offset advances by the full request
    // even when less data was left.
    const size_t bytes = x.request.dxferLen;
    size_t moved = 0;
    if (sctReadOffset_ < sctData_.size()) {
        moved = std::min(bytes, sctData_.size() - sctReadOffset_);
        memcpy(x.data, sctData_.data() + sctReadOffset_, moved);
    }
    // For example, a 1000-byte reply read as two sectors: the second read moves 488 bytes and
    // zero-fills 24. With short reads it leaves those 24 bytes as the host had them and reports a
    // residue of 24.
    if (!sctShortReads_)
        memset(x.data + moved, 0, bytes - moved);
    sctReadOffset_ += bytes;
    SgReply reply = CheckCondition(x.request, x.ata, x.sense, SenseSpec{}, ATA_STATUS_READY, 0);
    if (sctShortReads_)
        reply.resid = static_cast<uint32_t>(bytes - moved);
    return reply;
}

SgReply SimulatedDrive::answerSctDataWrite(Exchange& x)
{
    // Each write appends to the data received since the command, and onData sees all of it. Status
    // changes only if the action has onData.
    sctReceived_.insert(sctReceived_.end(), x.data, x.data + x.request.dxferLen);
    const VendorAction* action = findAction(sctAction_, sctFunction_);
    if (action && action->onData)
        sctStatus_ = action->onData(keySector_, sctReceived_);
    return CheckCondition(x.request, x.ata, x.sense, SenseSpec{}, ATA_STATUS_READY, 0);
}

SgReply SimulatedDrive::answerDownload(Exchange& x)
{
    const AtaRegisters& a = x.ata;
    // Offset and length are in sectors, taken from LBA high:mid and LBA low:count.
    const size_t offset = size_t(a.lbaHigh) << 8 | a.lbaMid;
    const size_t sectors = size_t(a.lbaLow) << 8 | a.count;
    // A segment must restart at offset 0, which clears the image, or start exactly at the image's
    // end. After 256 sectors (131072 bytes) the next offset must be 256, so a repeated segment is
    // aborted.
    const bool follows = offset == 0 || offset * SECTOR == download_.size();
    if (a.feature != DOWNLOAD_WITH_OFFSETS || sectors != BlockCount(a) || !follows)
        return CheckCondition(x.request, a, x.sense, failedSense(SenseSpec{SENSE_ABORTED_COMMAND, 0, 0}),
                              ATA_STATUS_ERROR, ATA_ERROR_ABORT);
    if (offset == 0)
        download_.clear();
    download_.insert(download_.end(), x.data, x.data + x.request.dxferLen);
    return CheckCondition(x.request, a, x.sense, SenseSpec{}, ATA_STATUS_READY, 0);
}

const VendorAction* SimulatedDrive::findAction(uint16_t action, uint16_t function) const
{
    // An entry for the exact function wins over the ANY_FUNCTION entry.
    auto it = actions_.find({action, function});
    if (it == actions_.end())
        it = actions_.find({action, ANY_FUNCTION});
    return it == actions_.end() ? nullptr : &it->second;
}

// Takes no lock; every caller holds mutex_. Text longer than words * 2 is cut. For example, "SIM"
// in 2 words gives the bytes I, S, blank, M.
void SimulatedDrive::setAtaString(size_t firstWord, size_t words, const std::string& text)
{
    // Two characters per word, the first in the high byte; padded with blanks.
    for (size_t i = 0; i < words * 2; ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        identify_[firstWord * 2 + (i ^ 1)] = static_cast<uint8_t>(c);
    }
}

void SimulatedDrive::setModel(const std::string& model)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Model: words 27–46, 40 characters.
    setAtaString(27, 20, model);
}

void SimulatedDrive::setSerialNumber(const std::string& serial)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Serial number: words 10–19, 20 characters.
    setAtaString(10, 10, serial);
}

void SimulatedDrive::setFirmwareRevision(const std::string& revision)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Firmware revision: words 23–26, 8 characters.
    setAtaString(23, 4, revision);
}

void SimulatedDrive::setSectorCount(uint64_t sectors)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The count fills bytes 200–207, words 100–103, low byte first.
    for (size_t i = 0; i < 8; ++i)
        identify_[200 + i] = static_cast<uint8_t>(sectors >> (8 * i));
}

void SimulatedDrive::setIdentifyWord(size_t word, uint16_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Words past the sector's 256 are ignored.
    if (word < SECTOR / 2)
        Put16(identify_.data(), word * 2, value);
}

void SimulatedDrive::setCustomerIds(uint32_t customerId1, uint32_t customerId2)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Each ID is stored low byte first, at bytes 8–11 and 12–15.
    for (size_t i = 0; i < 4; ++i) {
        diagInfo_[8 + i] = static_cast<uint8_t>(customerId1 >> (8 * i));
        diagInfo_[12 + i] = static_cast<uint8_t>(customerId2 >> (8 * i));
    }
}

void SimulatedDrive::setConfigurationId(const std::string& id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Exactly 8 bytes: longer IDs are cut and shorter ones are padded with zeros.
    for (size_t i = 0; i < 8; ++i)
        diagInfo_[16 + i] = i < id.size() ? static_cast<uint8_t>(id[i]) : 0;
}

void SimulatedDrive::setSignature(const std::array<uint8_t, 16>& signature)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::copy(signature.begin(), signature.end(), diagInfo_.begin() + 240);
}

void SimulatedDrive::setDiagInfoBytes(size_t offset, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Bytes that would land past the sector are dropped.
    for (size_t i = 0; i < bytes.size() && offset + i < SECTOR; ++i)
        diagInfo_[offset + i] = bytes[i];
}

Sector SimulatedDrive::diagInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return diagInfo_;
}

std::vector<uint8_t> SimulatedDrive::downloadedImage() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return download_;
}

Fault DownloadSegmentFault(uint16_t sectorOffset, SenseSpec sense)
{
    Fault fault;
    fault.sense = sense;
    // Matches any DOWNLOAD MICROCODE whose LBA high:mid sector offset equals sectorOffset.
    fault.matches = [sectorOffset](const AtaRegisters& a) {
        return a.command == ATA_DOWNLOAD_MICROCODE && (uint16_t(a.lbaHigh) << 8 | a.lbaMid) == sectorOffset;
    };
    return fault;
}

Sector SimulatedDrive::identifyData() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return identify_;
}

void SimulatedDrive::setVendorAction(uint16_t action, uint16_t function, VendorAction handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    actions_[{action, function}] = std::move(handler);
}

void SimulatedDrive::powerCycle()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    powerCycleSecurity();
    powerCycleSelfTest();
}

void SimulatedDrive::addAtaHandler(AtaHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Handlers are appended, so earlier ones take precedence in answerByHandlers.
    ataHandlers_.push_back(std::move(handler));
}

void SimulatedDrive::waitWhileHeld()
{
    std::unique_lock<std::mutex> gate(gateMutex_);
    if (!held_)
        return;
    // Counting the waiter and notifying lets waitForHeldCommand see it. After 30 seconds the
    // command goes on even if still held.
    ++waiting_;
    gateChanged_.notify_all();
    gateChanged_.wait_for(gate, std::chrono::seconds(30), [this] { return !held_; });
    --waiting_;
}

void SimulatedDrive::holdCommands()
{
    std::lock_guard<std::mutex> gate(gateMutex_);
    held_ = true;
}

void SimulatedDrive::releaseCommands()
{
    std::lock_guard<std::mutex> gate(gateMutex_);
    held_ = false;
    gateChanged_.notify_all();
}

bool SimulatedDrive::waitForHeldCommand(int milliseconds)
{
    std::unique_lock<std::mutex> gate(gateMutex_);
    // Returns true once any command waits at the gate, and false if the time runs out first.
    return gateChanged_.wait_for(gate, std::chrono::milliseconds(milliseconds), [this] { return waiting_ > 0; });
}

void SimulatedDrive::injectFault(Fault fault)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Appended, so faults injected earlier are tried first.
    faults_.push_back(std::move(fault));
}

void SimulatedDrive::setFailureSenseFormat(uint8_t responseCode)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    failureResponseCode_ = responseCode;
}

SenseSpec SimulatedDrive::failedSense(SenseSpec sense) const
{
    // The drive's failure format fills in only when the spec names no response code.
    if (!sense.responseCode)
        sense.responseCode = failureResponseCode_;
    return sense;
}

void SimulatedDrive::setBusyReads(int reads)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The next reads SCT status reads report busy, ahead of any status override.
    busyReads_ = reads;
}

void SimulatedDrive::overrideStatus(StatusOverride statusOverride)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    statusOverrides_.push_back(std::move(statusOverride));
}

std::vector<JournalEntry> SimulatedDrive::journal() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return journal_;
}

void SimulatedDrive::clearJournal()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    journal_.clear();
}

std::vector<uint8_t> SimulatedDrive::sctDataReceived() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Everything written to the SCT data log since the last SCT command.
    return sctReceived_;
}

}  // namespace sim
