#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

constexpr size_t SECTOR = 512;
using Sector = std::array<uint8_t, SECTOR>;

// One SG_IO request as the driver receives it.
struct SgRequest {
    int interfaceId = 0;
    int direction = 0;
    uint8_t cmdLen = 0;
    uint8_t mxSbLen = 0;
    uint32_t dxferLen = 0;
    uint32_t timeout = 0;
    std::array<uint8_t, 16> cdb{};
};

// What the driver and the drive hand back for one request.
struct SgReply {
    int ioctlResult = 0;
    int ioctlErrno = 0;
    uint8_t status = 0;
    uint8_t maskedStatus = 0;
    uint8_t sbLenWr = 0;
    uint16_t hostStatus = 0;
    uint16_t driverStatus = 0;
    uint32_t info = 0;
    uint32_t resid = 0;  // bytes of the transfer that were not moved
};

// The ATA registers of an ATA PASS-THROUGH (12) or (16) block.
struct AtaRegisters {
    uint8_t opcode = 0;  // A1h or 85h
    uint8_t protocolByte = 0;
    uint8_t transferByte = 0;
    uint8_t feature = 0, featureExt = 0;
    uint8_t count = 0, countExt = 0;
    uint8_t lbaLow = 0, lbaLowExt = 0;
    uint8_t lbaMid = 0, lbaMidExt = 0;
    uint8_t lbaHigh = 0, lbaHighExt = 0;
    uint8_t device = 0;
    uint8_t command = 0;
};

// One command as the drive received it, for assertions.
struct JournalEntry {
    SgRequest request;
    AtaRegisters ata;
    std::vector<uint8_t> dataOut;  // what the host sent with a data-out command
    bool keySector = false;        // an SCT command sector written to log E0h
    uint16_t sctAction = 0;
    uint16_t sctFunction = 0;
    SgReply reply;
    uint64_t arrival = 0;  // order of arrival among the commands of every simulated drive
};

// Sense data that ends a command: descriptor format (response code 72h) with
// one ATA status return descriptor, or fixed format (70h; F0h with the VALID
// bit, which puts the ATA registers in the information field).
struct SenseSpec {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t length = 22;        // at most this many sense bytes are written (and the host's buffer)
    uint8_t scsiStatus = 0x02;  // CHECK CONDITION; 0x22 is COMMAND TERMINATED
    std::optional<uint8_t> responseCode{};  // none: the drive's format (see setFailureSenseFormat)
};

// A fault that hits the next matching commands instead of the drive's answer.
struct Fault {
    int errnoValue = 0;               // SG_IO itself fails with this errno
    std::optional<SenseSpec> sense;   // the command ends with this sense data
    uint16_t hostStatus = 0;
    uint16_t driverStatus = 0;
    int commands = 1;                 // how many commands it hits; -1: every one
    std::function<bool(const AtaRegisters&)> matches;  // none: every command
    std::optional<uint8_t> scsiStatus{};  // the command ends with this SCSI status and no sense data
    bool infoClear = false;             // the driver leaves the info flags clear
    // none: any data; otherwise also the bytes the host sent must match
    std::function<bool(const std::vector<uint8_t>& dataOut)> matchesDataOut;
    // A data-in command moves only this many bytes of the drive's own answer
    // into the host's buffer (the rest keeps what it held); the driver reports
    // the rest as residue. The command then ends as above or, when the fault
    // sets no failure, as the drive answered it.
    std::optional<size_t> dataInMoved;
    // The driver reports only this many sense bytes written, although the
    // drive's sense fills the buffer beyond them.
    std::optional<uint8_t> senseBytesReported;
};

// What the next SCT status reads report instead of the truth.
struct StatusOverride {
    int reads = 1;  // -1: every read
    std::optional<uint16_t> formatVersion;
    std::optional<uint8_t> deviceState;
    std::optional<uint16_t> extendedStatus;
    std::optional<uint16_t> action;
    std::optional<uint16_t> function;
};

// The outcome of an SCT vendor command: its exit status and the data that
// the host then reads through log E1h.
struct SctResult {
    uint16_t status = 0;
    std::vector<uint8_t> data;
    // Reads through log E1h move no byte beyond data and the driver reports
    // the rest as residue; otherwise the rest reads as zeros.
    bool shortReads = false;
};

// A vendor command of the drive. onData receives what the host writes through
// log E1h after the command sector and returns the new exit status.
struct VendorAction {
    std::function<SctResult(const Sector& keySector)> onCommand = nullptr;
    std::function<uint16_t(const Sector& keySector, const std::vector<uint8_t>& data)> onData = nullptr;
};

// One ATA command as a handler of the drive sees it (see addAtaHandler).
struct AtaCall {
    const AtaRegisters& ata;
    uint8_t protocol = 0;                 // 3: non-data, 4: PIO data-in, 5: PIO data-out
    size_t blocks = 0;                    // transfer length in sectors (count register)
    uint8_t* dataIn = nullptr;            // data-in: blocks * 512 bytes to fill, zeroed
    const std::vector<uint8_t>& dataOut;  // data-out: the bytes the host sent
};

// How the drive ends a command: completed, or aborted with sense data. The
// returned registers (count, LBA) default to those of the command.
struct AtaAnswer {
    bool completed = true;
    SenseSpec sense{0x0B, 0, 0};  // a failed command's sense: ABORTED COMMAND
    uint8_t ataError = 0x04;      // a failed command's error register: ABRT
    std::optional<uint8_t> count, lbaLow, lbaMid, lbaHigh;

    static AtaAnswer Completed() { return AtaAnswer{}; }
    static AtaAnswer Aborted()
    {
        AtaAnswer answer;
        answer.completed = false;
        return answer;
    }
};

// A command family of the drive: it answers the commands it knows and returns
// nothing for the others.
using AtaHandler = std::function<std::optional<AtaAnswer>(const AtaCall& call)>;

// A fault that fails the download segment starting at this sector offset.
Fault DownloadSegmentFault(uint16_t sectorOffset, SenseSpec sense);

// Flash identification (vendor action C034h): the table that functions 0 and
// 1 return. Counts may be inconsistent on purpose; ids fills the ID area from
// byte 8 and is cut at the end of the sector.
struct FlashIdTableSpec {
    uint16_t deviceCount = 8;
    uint16_t idLength = 6;
    uint8_t busCount = 2;
    uint16_t chipEnableCount = 2;
    std::vector<uint8_t> ids = DefaultFlashIds(8, 6);

    // count IDs of length bytes each, different for every device.
    static std::vector<uint8_t> DefaultFlashIds(size_t count, size_t length);
};

// SMART data, the extended event log, the whole-image download and ATA
// security: the state of these command families (each answered in a file of
// its own, SimSmart.cpp, SimEventLog.cpp, SimMicrocode.cpp, SimSecurity.cpp).

// The 512-byte page of the extended event log (log FBh) with this number:
// its number in bytes 0-1, its complement in bytes 2-3, then bytes that
// differ from page to page.
Sector EventLogPage(uint32_t page);

// The ATA security state. Word 128 of the identify data (supported, enabled,
// locked, frozen, count expired, enhanced erase supported, level maximum) and
// word 92 (master password identifier) follow it.
using SecurityPassword = std::array<uint8_t, 32>;
SecurityPassword MakeSecurityPassword(const std::string& text);  // zero-padded
struct SecurityState {
    bool supported = true;
    bool enabled = false;  // a user password is set
    bool locked = false;
    bool frozen = false;
    bool levelMaximum = false;
    bool enhancedEraseSupported = true;
    int failedAttempts = 0;  // the count expires at 5, until the next power cycle
    SecurityPassword userPassword{};
    SecurityPassword masterPassword{};
    uint16_t masterIdentifier = 0xFFFE;
    bool erasePrepared = false;  // SECURITY ERASE PREPARE was the last security command
    int erasures = 0;
    bool lastEraseEnhanced = false;
};

// Block information (vendor action C03Bh): the tables that functions 0 (PE
// table, 512 bytes), 1 (mapping table, 1024 bytes, asked for with a command
// of two sectors) and 2 (root-block tags, 512 bytes) return. The drive writes
// the R-Block of the command (bytes 4-5) into each table; reserved bytes
// hold junk.
struct RBlockTablesSpec {
    uint8_t remappedTag = 1;
    uint8_t peUseType = 3;
    std::array<uint32_t, 32> cycleCounts = DefaultCycleCounts();  // FFFFFFFFh: SE not used
    std::array<uint16_t, 256> blocks = DefaultBlocks();           // FFFFh: no block
    uint8_t rootUseType = 1;
    uint8_t rootByte3 = 0xA5;                                    // not interpreted
    std::array<uint32_t, 32> rootTags = DefaultRootTags();       // FFFFFFFEh: not a root block
    std::optional<size_t> replyBytes;  // the drive moves only this many bytes of each table

    // SEs 0-23 in use: counts 1000 + 37 x SE; blocks 200h + entry, but none
    // for lane 2 of SE 3; tags 100 x SE + 7 for every third SE, the others
    // not root blocks.
    static std::array<uint32_t, 32> DefaultCycleCounts();
    static std::array<uint16_t, 256> DefaultBlocks();
    static std::array<uint32_t, 32> DefaultRootTags();
};

// Manufacturing self test: faults of the self-test exchange. A SMART log
// command (feature D5h read, D6h write) of the log address, after skip such
// commands have passed; a command sector of the SCT action. A short read of
// the log: the drive's answer, of which only movedBytes reach the host.
Fault SmartLogFault(uint8_t feature, uint8_t logAddress, int skip, SenseSpec sense);
Fault SmartLogShortRead(uint8_t logAddress, int skip, size_t movedBytes);
Fault SctActionFault(uint16_t action, SenseSpec sense);

// The panic logs and the vendor tools (SimVendorTools.cpp): one panic-log
// slot with its directory entry (dataSize none: the log's length), the
// power-fail lock state, and a PSID PIN as the drive received it.
struct PanicLogSlot {
    std::array<uint8_t, 8> headerPrefix{};
    uint32_t transactionNumber = 0;
    uint32_t syncCode = 0;
    uint32_t unlockLevel = 0;
    uint32_t size = 0;
    std::optional<uint32_t> dataSize;
    uint32_t ePageAddress = 0;
    uint16_t logIsValid = 0;
    uint16_t crcIsValid = 0;
    std::vector<uint8_t> log;
};
struct PFLockSettings {
    uint16_t lockStatus = 0;
    uint16_t firmwareType = 0;
    uint16_t unlockOption = 3;
    uint16_t tries = 0;  // unlock attempts
};
struct PsidPinSetting {
    std::array<uint8_t, 32> pin{};
    uint16_t function = 0;
};

constexpr uint16_t SCT_INVALID_ACTION = 0x0010;
constexpr uint16_t ANY_FUNCTION = 0xFFFF;

// A model of one of the maker's drives as it answers ATA PASS-THROUGH
// commands: IDENTIFY DEVICE, and the SCT protocol on SMART logs E0h/E1h with a
// table of vendor actions. Thread-safe: it answers from the test bed's thread.
class SimulatedDrive {
public:
    explicit SimulatedDrive(int node);

    int node() const { return node_; }

    // Answers one SG_IO request. data is the transfer buffer (dxferLen bytes),
    // sense the host's sense buffer (mxSbLen bytes).
    SgReply handle(const SgRequest& request, uint8_t* data, uint8_t* sense);

    // Identify data.
    void setModel(const std::string& model);
    void setSerialNumber(const std::string& serial);
    void setFirmwareRevision(const std::string& revision);
    void setSectorCount(uint64_t sectors);
    void setIdentifyWord(size_t word, uint16_t value);
    Sector identifyData() const;

    // The Diagnostics Information record that vendor action C000h, function 0
    // returns. By default the drive is one of the maker's supported drives.
    void setCustomerIds(uint32_t customerId1, uint32_t customerId2);
    void setConfigurationId(const std::string& id);  // at most 8 bytes, zero-padded
    void setSignature(const std::array<uint8_t, 16>& signature);
    void setDiagInfoBytes(size_t offset, const std::vector<uint8_t>& bytes);
    Sector diagInfo() const;

    // Diagnostic access (SimDiagnostics.cpp). Every Diagnostics Information
    // read (C000h) hands out a fresh 256-byte challenge in bytes 256-511.
    // C001h grants the level in its function code when bytes 256-511 of its
    // sector hold that challenge encrypted with AES-128-CBC under the drive's
    // key and the library's fixed IV; it answers C001h when no challenge is
    // pending, C002h for a level above the highest, C003h for a wrong answer
    // and C004h once the wrong answers reach the limit. Function 0 drops to
    // level 0 without an answer. C002h returns the Diagnostics Identify record
    // (functions 0 and 1). C100h clears the SMART data: its status reads
    // report busy first, and the next Diagnostics Information read then finds
    // the drive not ready for a while.
    void setDiagnosticKey(const std::array<uint8_t, 16>& key);  // zero by default
    void setNextChallenge(const std::array<uint8_t, 256>& challenge);
    void setHighestUnlockLevel(uint16_t level);
    void setUnlockAttemptLimit(int wrongAnswers);
    uint16_t unlockLevel() const;
    void setDiagIdentifyBytes(size_t offset, const std::vector<uint8_t>& bytes);
    Sector diagIdentify() const;
    void setClearSmartPhases(int busyReads, int recoveryReads);
    int smartClears() const;

    // Single ATA commands (SimDeviceControl.cpp): DEVICE RESET (one block of
    // zeros), STANDBY IMMEDIATE, TRUSTED SEND and RECEIVE of security protocol
    // 1 (the transfer length in count and LBA low), and SMART READ/WRITE LOG
    // of the drive's logs other than the SCT logs: the host-specific logs
    // 80h-9Fh (16 sectors of zeros) and those set here. A transfer beyond a
    // log's end, or of a log the drive lacks, is aborted.
    void setTrustedReceiveData(const std::vector<uint8_t>& bytes);
    void setSmartLog(uint8_t address, const std::vector<uint8_t>& bytes);  // whole sectors
    std::optional<std::vector<uint8_t>> smartLog(uint8_t address) const;

    // Manufacturing self test (SimSelfTest.cpp). SMART WRITE LOG F8h (one
    // sector) takes the setup word stream; SCT actions C035h (start: function
    // 1 runs at once, 0 at the next power cycle), C036h (abort) and C037h
    // (complete) move the test through its states, unanswered on the SCT
    // status; SMART READ LOG F9h of 1 or 4 sectors, or 6 in version 5, returns
    // the results log with the current state at byte 16 (versions 3-5: 16-bit
    // state and result; others: one 32-bit status word). The states: 0 Not
    // Activated, 1 Activated, 2 Running, 3 Waiting for COMPLETE. A start from
    // state 0 with a setup that does not parse (known opcodes, parameter pairs
    // inside the sector, the sentinel 8888CAFEh) ends in state 3 with result 5;
    // a start in another state changes nothing. An abort from state 1 or 2
    // ends in state 3 with result 4; a complete from state 3 returns to 0. A
    // plain drive holds an idle version-4 log with no events.
    void setSelfTestLog(const std::vector<uint8_t>& log);  // from log byte 0, at most 3072 bytes
    std::vector<uint8_t> selfTestLog() const;              // as the next read returns it
    void setSelfTestState(uint16_t state, uint16_t result = 0);  // drops a complete under way
    uint16_t selfTestState() const;
    uint16_t selfTestResult() const;
    void finishSelfTest(uint16_t result = 0);   // a running test ends
    void setSelfTestCompleteDelay(int reads);   // a complete takes effect after this many F9h reads
    // The next F9h reads (-1: every read) report this 32-bit word at byte 16
    // in place of the state; each call queues behind the earlier ones.
    void scriptSelfTestStatus(uint32_t word, int reads = 1);
    void clearSelfTestScript();
    Sector selfTestSetup() const;  // the last setup sector written
    bool selfTestSetupValid() const;

    // Vendor actions; function ANY_FUNCTION matches every function code.
    void setVendorAction(uint16_t action, uint16_t function, VendorAction handler);

    // Flash identification: the table of vendor action C034h (the
    // constructor installs FlashIdTableSpec's defaults).
    void setFlashIdTable(const FlashIdTableSpec& table);

    // Block information: the tables of vendor action C03Bh (the constructor
    // installs RBlockTablesSpec's defaults).
    void setRBlockTables(const RBlockTablesSpec& tables);

    // ATA commands beyond IDENTIFY, the SCT logs and the segmented download:
    // handlers are asked in the order they were added; a command that none
    // answers is aborted. The block and the header have been checked against
    // each other already.
    void addAtaHandler(AtaHandler handler);

    // Firmware download (DOWNLOAD MICROCODE 92h, subcommand 03h): a download
    // starts with the segment at sector offset 0 and each further segment must
    // follow on. The bytes of the latest download, in whole sectors:
    std::vector<uint8_t> downloadedImage() const;

    // SMART (SimSmart.cpp): SMART READ DATA, READ THRESHOLDS and ENABLE /
    // DISABLE OPERATIONS; while SMART is disabled the reads are aborted.
    void setSmartData(const Sector& record);
    void setSmartThresholds(const Sector& thresholds);
    bool smartEnabled() const;

    // The extended event log (SimEventLog.cpp): READ LOG EXT of log FBh, with
    // pages 0 to pages - 1 (65,536 by default).
    void setEventLogPages(uint32_t pages);

    // Whole-image download (SimMicrocode.cpp): DOWNLOAD MICROCODE 01h and 07h,
    // the block count in count and LBA low. The latest image of a subcommand:
    std::vector<uint8_t> wholeImageDownload(uint8_t subcommand) const;

    // ATA security (SimSecurity.cpp): SET PASSWORD, UNLOCK, ERASE PREPARE and
    // UNIT, FREEZE LOCK and DISABLE PASSWORD. A power cycle locks a drive with
    // a user password, thaws it and restarts the attempt count.
    void setSecurity(const SecurityState& state);
    SecurityState security() const;

    // A power cycle: the security state as above, and an Activated self test
    // starts running.
    void powerCycle();

    // Holding the drive: every request waits until the drive is released (or
    // for at most 30 seconds), so a test can look at the host while a command
    // is in flight.
    void holdCommands();
    void releaseCommands();
    bool waitForHeldCommand(int milliseconds = 10000);

    // Vendor records: the defect lists (C023h; packed 8-byte entries, list
    // type 0 manufacturing, 1 grown), the configuration data (C008h, 3584
    // bytes), the format data (C003h, 178 bytes; a format of type 1-3 keeps
    // the data it was given), the sector size (C60Bh) and the flash test
    // result (C02Dh, 2048 bytes). A new drive holds a little of each.
    void setDefectList(unsigned listType, std::vector<uint8_t> entries);
    void setDriveConfigData(std::vector<uint8_t> data);
    std::vector<uint8_t> driveConfigData() const;
    void setFormatData(std::vector<uint8_t> data);
    std::vector<uint8_t> formatData() const;
    void setFlashTestResult(std::vector<uint8_t> result);

    // Panic logs and vendor tools. C601h: function 0 returns the 1024-byte
    // directory of the 16 slots, 1 the log of the slot in key byte 6, 2
    // erases that slot and returns the new directory (C045h for a slot above
    // 15, C047h for a slot without a log). A new drive holds valid logs in
    // slots 0 (5000 bytes) and 2 (1000 bytes) and one with a bad CRC in slot
    // 1. C607h: function 0 returns the lock state, 1 unlocks (C057h when not
    // locked, C005h for option 2 before a diagnostic unlock, C00Bh for an
    // option the lock command cannot unlock, C058h when ATA security is set).
    // C612h records the PIN. C613h: function 2 adds the blocks written to it
    // (8-byte entries, all-zero ones skipped) to the grown defect list, which
    // function 3 returns in 8192 bytes. C805h function 8 with byte 4 1Ah
    // returns the 8192-byte grown-defect root file. C614h returns as many
    // sectors of random data as its nibbles (bytes 2 and 3) count.
    void setPanicLogSlot(unsigned slot, PanicLogSlot contents);
    PanicLogSlot panicLogSlot(unsigned slot) const;
    std::vector<unsigned> panicLogErasures() const;
    void setPFLock(const PFLockSettings& settings);
    PFLockSettings pfLock() const;
    std::vector<PsidPinSetting> psidPins() const;
    void setGrownDefectRootFile(std::vector<uint8_t> file);

    // Fault injection.
    void injectFault(Fault fault);
    // The sense format of failed commands and injected sense (72h by default,
    // 70h or F0h as kernels build fixed-format sense); completed commands keep
    // descriptor sense. Sense bytes beyond those written are never zero.
    void setFailureSenseFormat(uint8_t responseCode);
    void setBusyReads(int reads);  // the next status reads report FFFFh
    void overrideStatus(StatusOverride statusOverride);

    // The journal of every command received.
    std::vector<JournalEntry> journal() const;
    void clearJournal();
    // The bytes the host wrote through log E1h since the last command sector.
    std::vector<uint8_t> sctDataReceived() const;

private:
    void powerCycleSecurity();
    void powerCycleSelfTest();
    struct Exchange;

    SgReply answer(Exchange& exchange);
    SgReply answerSmart(Exchange& exchange);
    SgReply answerDownload(Exchange& exchange);
    SgReply answerSctStatus(Exchange& exchange);
    SgReply answerSctCommand(Exchange& exchange);
    SgReply answerSctDataRead(Exchange& exchange);
    SgReply answerSctDataWrite(Exchange& exchange);
    SgReply answerByHandlers(Exchange& exchange);
    std::optional<SgReply> applyFault(Exchange& exchange);
    SgReply answerPart(Exchange& exchange, size_t bytes);
    SenseSpec failedSense(SenseSpec sense) const;
    const VendorAction* findAction(uint16_t action, uint16_t function) const;
    void setAtaString(size_t firstWord, size_t words, const std::string& text);
    void installVendorRecords();
    struct VendorTools;
    void installVendorTools();
    std::shared_ptr<VendorTools> vendorTools_;

    void waitWhileHeld();

    // The command families kept in files of their own.
    struct Diagnostics;
    struct DeviceControl;
    struct SelfTest;
    void installDiagnostics();
    void installDeviceControl();
    void installSelfTest();
    std::shared_ptr<Diagnostics> diagnostics_;
    std::shared_ptr<DeviceControl> deviceControl_;
    std::shared_ptr<SelfTest> selfTest_;

    const int node_;
    mutable std::recursive_mutex mutex_;
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    bool held_ = false;
    int waiting_ = 0;
    Sector identify_{};
    Sector diagInfo_{};
    std::map<std::pair<uint16_t, uint16_t>, VendorAction> actions_;
    std::vector<AtaHandler> ataHandlers_;
    std::vector<Fault> faults_;
    std::vector<StatusOverride> statusOverrides_;
    int busyReads_ = 0;
    uint8_t failureResponseCode_ = 0x72;
    std::vector<JournalEntry> journal_;
    std::vector<uint8_t> download_;

    // Vendor records.
    std::vector<uint8_t> defectLists_[2];
    std::vector<uint8_t> driveConfig_;
    std::vector<uint8_t> formatData_;
    std::vector<uint8_t> flashTestResult_;

    // SCT state between the command sector and the data transfers.
    Sector keySector_{};
    uint16_t sctAction_ = 0;
    uint16_t sctFunction_ = 0;
    uint16_t sctStatus_ = 0;
    std::vector<uint8_t> sctData_;
    size_t sctReadOffset_ = 0;
    bool sctShortReads_ = false;
    std::vector<uint8_t> sctReceived_;

    // Command families that the constructor installs as ATA handlers.
    void installSmart();
    void installEventLog();
    void installWholeImageDownload();
    void installSecurity();
    std::optional<AtaAnswer> answerSmartCommand(const AtaCall& call);
    std::optional<AtaAnswer> answerEventLog(const AtaCall& call) const;
    std::optional<AtaAnswer> answerWholeImageDownload(const AtaCall& call);
    std::optional<AtaAnswer> answerSecurity(const AtaCall& call);
    void showSmartState();
    void showSecurityState();
    Sector smartData_{};
    Sector smartThresholds_{};
    bool smartEnabled_ = true;
    uint32_t eventLogPages_ = 65536;
    std::map<uint8_t, std::vector<uint8_t>> wholeImages_;
    SecurityState security_;
};

}  // namespace sim
