// The drive side of the manufacturing self test: the setup log F8h, the
// results log F9h and the SCT actions that start, abort and complete a test.
#include <algorithm>
#include <cstring>
#include <deque>

#include "SimulatedDrive.h"
#include "LittleEndian.h"

namespace sim {

namespace {

constexpr uint8_t ATA_SMART = 0xB0;
constexpr uint8_t SMART_READ_LOG = 0xD5;
constexpr uint8_t SMART_WRITE_LOG = 0xD6;
constexpr uint8_t LOG_SCT_COMMAND = 0xE0;
constexpr uint8_t LOG_SETUP = 0xF8;
constexpr uint8_t LOG_RESULTS = 0xF9;
constexpr uint8_t PROTOCOL_PIO_IN = 4;
constexpr uint8_t PROTOCOL_PIO_OUT = 5;

constexpr uint16_t ACTION_START = 0xC035;
constexpr uint16_t ACTION_ABORT = 0xC036;
constexpr uint16_t ACTION_COMPLETE = 0xC037;
// The status start, abort and complete return when the current state does not allow the action; on
// success they return an empty result.
constexpr uint16_t STATUS_REFUSED = 0x0001;

// Six sectors; a read of 1 or 4 blocks copies only the head of it, and 6 blocks are allowed only
// at version 5.
constexpr size_t LOG_BYTES = 6 * SECTOR;
constexpr size_t VERSION_OFFSET = 8;
constexpr size_t STATE_OFFSET = 16;
constexpr size_t RESULT_OFFSET = 18;

constexpr uint16_t NOT_ACTIVATED = 0;
constexpr uint16_t ACTIVATED = 1;
constexpr uint16_t RUNNING = 2;
constexpr uint16_t WAITING_FOR_COMPLETE = 3;
constexpr uint16_t RESULT_ABORTED = 4;
constexpr uint16_t RESULT_INVALID_INPUT = 5;

// Ends a valid setup stream; an opcode outside FIRST_OPCODE..LAST_OPCODE makes the stream invalid.
constexpr uint32_t SENTINEL = 0x8888CAFE;
constexpr uint32_t FIRST_OPCODE = 0x1001;
constexpr uint32_t LAST_OPCODE = 0x1005;

// An idle version-4 log of a plain drive: its E-Page masks and no events.
std::vector<uint8_t> DefaultLog()
{
    std::vector<uint8_t> log(LOG_BYTES, 0);
    Put32(log.data(), VERSION_OFFSET, 4);
    Put32(log.data(), 88, 0x80000000);   // extended block
    Put32(log.data(), 92, 0x70000000);   // bus
    Put32(log.data(), 96, 0x0E000000);   // lane
    Put32(log.data(), 100, 0x01000000);  // die
    Put32(log.data(), 104, 0x00FFE000);  // block
    Put32(log.data(), 108, 0x00001FE0);  // page
    Put32(log.data(), 112, 0x0000001F);  // sector
    return log;
}

// Whether the setup sector holds a word stream the drive can run: groups of
// a known opcode, a pair count and the pairs, inside the sector, then the
// sentinel.
bool SetupParses(const Sector& setup)
{
    const size_t words = SECTOR / 4;
    // at counts 32-bit words, not bytes. Example: opcode 1001h at word 0 with a pair count of 2
    // takes words 0-5, so the next opcode is read from word 6.
    size_t at = 0;
    while (at < words) {
        const uint32_t opcode = Get32(setup.data(), 4 * at);
        if (opcode == SENTINEL)
            return true;
        // The pair count must itself lie inside the sector.
        if (opcode < FIRST_OPCODE || opcode > LAST_OPCODE || at + 1 >= words)
            return false;
        // Widened to 64 bits so 2 * pairs cannot wrap for a huge count; the >= also demands a word
        // after the group for the next opcode or the sentinel.
        const uint64_t pairs = Get32(setup.data(), 4 * (at + 1));
        if (at + 2 + 2 * pairs >= words)
            return false;
        at += 2 + 2 * static_cast<size_t>(pairs);
    }
    return false;
}

// One scripted override of the status word: it lasts reads reads, and with reads 0 or less it
// stays at the front until the script is cleared.
struct ScriptedStatus {
    uint32_t word;
    int reads;
};

// The SMART log commands of the feature and log address after the first skip.
std::function<bool(const AtaRegisters&)> SmartLogCommand(uint8_t feature, uint8_t logAddress, int skip)
{
    return [feature, logAddress, skip](const AtaRegisters& a) mutable {
        if (a.command != ATA_SMART || a.feature != feature || a.lbaLow != logAddress)
            return false;
        return skip-- <= 0;
    };
}

}  // namespace

// Self-test state shared by the vendor actions and the log handler: start moves NOT_ACTIVATED to
// ACTIVATED or RUNNING, abort or finishSelfTest moves it to WAITING_FOR_COMPLETE, and complete
// returns it to NOT_ACTIVATED, at once or after completeDelay reads.
struct SimulatedDrive::SelfTest {
    std::vector<uint8_t> log = DefaultLog();
    uint16_t state = NOT_ACTIVATED;
    uint16_t result = 0;
    Sector setup{};
    bool setupValid = false;
    // Results-log reads after a complete that still show the old state.
    int completeDelay = 0;
    int completeReadsLeft = -1;  // a complete is pending while 0 or more
    std::deque<ScriptedStatus> script;

    uint32_t version() const { return Get32(log.data(), VERSION_OFFSET); }

    // The log as a read returns it: the state at byte 16 in the version's form.
    std::vector<uint8_t> current() const
    {
        std::vector<uint8_t> bytes = log;
        const uint32_t v = version();
        if (v >= 3 && v <= 5) {
            bytes[STATE_OFFSET] = static_cast<uint8_t>(state);
            bytes[STATE_OFFSET + 1] = static_cast<uint8_t>(state >> 8);
            bytes[RESULT_OFFSET] = static_cast<uint8_t>(result);
            bytes[RESULT_OFFSET + 1] = static_cast<uint8_t>(result >> 8);
        } else {
            // The older status word: a finished test reports how it ended.
            const uint32_t status = state < WAITING_FOR_COMPLETE ? state : result ? result : WAITING_FOR_COMPLETE;
            Put32(bytes.data(), STATE_OFFSET, status);
        }
        return bytes;
    }

    // One read of the results log.
    std::vector<uint8_t> read()
    {
        // Example with completeDelay 2: the two reads after complete count 2 to 1 and 1 to 0 and
        // still show waiting; the third finds 0 and clears state and result before the log is
        // built.
        if (completeReadsLeft >= 0 && completeReadsLeft-- == 0) {
            state = NOT_ACTIVATED;
            result = 0;
        }
        std::vector<uint8_t> bytes = current();
        if (!script.empty()) {
            // The scripted word covers bytes 16-19, so in the 3-5 form it replaces state and
            // result together.
            Put32(bytes.data(), STATE_OFFSET, script.front().word);
            if (script.front().reads > 0 && --script.front().reads == 0)
                script.pop_front();
        }
        return bytes;
    }

    SctResult start(uint16_t function)
    {
        // Function 0 arms the test to run after a power cycle and 1 runs it now; other functions,
        // and a test already under way, are refused.
        if (function > 1 || state != NOT_ACTIVATED)
            return {STATUS_REFUSED, {}};
        if (!setupValid) {
            // An invalid setup still gets a success status, but the test ends at once with the
            // invalid-input result.
            state = WAITING_FOR_COMPLETE;
            result = RESULT_INVALID_INPUT;
        } else {
            state = function == 1 ? RUNNING : ACTIVATED;
            result = 0;
        }
        return {};
    }

    SctResult abort()
    {
        if (state != ACTIVATED && state != RUNNING)
            return {STATUS_REFUSED, {}};
        state = WAITING_FOR_COMPLETE;
        result = RESULT_ABORTED;
        return {};
    }

    SctResult complete()
    {
        if (state != WAITING_FOR_COMPLETE)
            return {STATUS_REFUSED, {}};
        completeReadsLeft = completeDelay;
        if (completeDelay == 0) {
            completeReadsLeft = -1;
            state = NOT_ACTIVATED;
            result = 0;
        }
        return {};
    }
};

void SimulatedDrive::installSelfTest()
{
    selfTest_ = std::make_shared<SelfTest>();
    // The function is the little-endian word at bytes 2-3 of the key sector.
    auto keySectorFunction = [](const Sector& key) { return static_cast<uint16_t>(key[2] | key[3] << 8); };
    setVendorAction(ACTION_START, ANY_FUNCTION,
                    {[this, keySectorFunction](const Sector& key) { return selfTest_->start(keySectorFunction(key)); }});
    setVendorAction(ACTION_ABORT, ANY_FUNCTION, {[this](const Sector&) { return selfTest_->abort(); }});
    setVendorAction(ACTION_COMPLETE, ANY_FUNCTION, {[this](const Sector&) { return selfTest_->complete(); }});

    addAtaHandler([this](const AtaCall& call) -> std::optional<AtaAnswer> {
        const AtaRegisters& a = call.ata;
        if (a.command != ATA_SMART || (a.lbaLow != LOG_SETUP && a.lbaLow != LOG_RESULTS))
            return std::nullopt;
        SelfTest& test = *selfTest_;
        const bool read = a.feature == SMART_READ_LOG && call.protocol == PROTOCOL_PIO_IN;
        const bool write = a.feature == SMART_WRITE_LOG && call.protocol == PROTOCOL_PIO_OUT;
        // The setup log takes only single-sector writes; validity is decided now and kept until
        // the next write.
        if (a.lbaLow == LOG_SETUP) {
            if (!write || call.blocks != 1)
                return AtaAnswer::Aborted();
            std::copy_n(call.dataOut.begin(), SECTOR, test.setup.begin());
            test.setupValid = SetupParses(test.setup);
            return AtaAnswer::Completed();
        }
        const bool sizeFits = call.blocks == 1 || call.blocks == 4 || (call.blocks == 6 && test.version() == 5);
        if (!read || !sizeFits)
            return AtaAnswer::Aborted();
        // Every read here counts toward a pending complete and the script.
        const std::vector<uint8_t> bytes = test.read();
        memcpy(call.dataIn, bytes.data(), call.blocks * SECTOR);
        return AtaAnswer::Completed();
    });
}

void SimulatedDrive::setSelfTestLog(const std::vector<uint8_t>& log)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Zero-fills first, so a shorter log leaves zeros after it and a longer one is cut to six
    // sectors; state and result are kept, but a new version changes how they are shown.
    selfTest_->log.assign(LOG_BYTES, 0);
    std::copy_n(log.begin(), std::min(log.size(), LOG_BYTES), selfTest_->log.begin());
}

std::vector<uint8_t> SimulatedDrive::selfTestLog() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Uses current() rather than read(), so looking does not use up the complete delay or the
    // script.
    return selfTest_->current();
}

void SimulatedDrive::setSelfTestState(uint16_t state, uint16_t result)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    selfTest_->state = state;
    selfTest_->result = result;
    // Also cancels any complete that is still pending.
    selfTest_->completeReadsLeft = -1;
}

uint16_t SimulatedDrive::selfTestState() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return selfTest_->state;
}

uint16_t SimulatedDrive::selfTestResult() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return selfTest_->result;
}

void SimulatedDrive::powerCycleSelfTest()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Only an armed test starts running on a power cycle.
    if (selfTest_->state == ACTIVATED)
        selfTest_->state = RUNNING;
}

void SimulatedDrive::finishSelfTest(uint16_t result)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (selfTest_->state == RUNNING) {
        selfTest_->state = WAITING_FOR_COMPLETE;
        selfTest_->result = result;
    }
}

void SimulatedDrive::setSelfTestCompleteDelay(int reads)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    selfTest_->completeDelay = reads;
}

void SimulatedDrive::scriptSelfTestStatus(uint32_t word, int reads)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    selfTest_->script.push_back({word, reads});
}

void SimulatedDrive::clearSelfTestScript()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    selfTest_->script.clear();
}

Sector SimulatedDrive::selfTestSetup() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return selfTest_->setup;
}

bool SimulatedDrive::selfTestSetupValid() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return selfTest_->setupValid;
}

Fault SmartLogFault(uint8_t feature, uint8_t logAddress, int skip, SenseSpec sense)
{
    Fault fault;
    fault.sense = sense;
    fault.matches = SmartLogCommand(feature, logAddress, skip);
    return fault;
}

Fault SmartLogShortRead(uint8_t logAddress, int skip, size_t movedBytes)
{
    Fault fault;
    fault.dataInMoved = movedBytes;
    fault.matches = SmartLogCommand(SMART_READ_LOG, logAddress, skip);
    return fault;
}

Fault SctActionFault(uint16_t action, SenseSpec sense)
{
    Fault fault;
    fault.sense = sense;
    fault.matches = [](const AtaRegisters& a) {
        // Every SCT command write matches here; matchesDataOut then picks the action by the first
        // little-endian word of the data, and data shorter than two bytes never matches.
        return a.command == ATA_SMART && a.feature == SMART_WRITE_LOG && a.lbaLow == LOG_SCT_COMMAND;
    };
    fault.matchesDataOut = [action](const std::vector<uint8_t>& data) {
        return data.size() >= 2 && (data[0] | data[1] << 8) == action;
    };
    return fault;
}

}  // namespace sim
