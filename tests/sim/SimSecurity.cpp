// The ATA Security feature set as a state machine: user and master passwords,
// lock at power-on, unlock, freeze, disable, and the secure erase. Identify
// words 82, 85, 92 and 128 show the state.
#include <algorithm>
#include <cstring>

#include "SimulatedDrive.h"
#include "LittleEndian.h"

namespace sim {

namespace {

constexpr uint8_t SECURITY_SET_PASSWORD = 0xF1;
constexpr uint8_t SECURITY_UNLOCK = 0xF2;
constexpr uint8_t SECURITY_ERASE_PREPARE = 0xF3;
constexpr uint8_t SECURITY_ERASE_UNIT = 0xF4;
constexpr uint8_t SECURITY_FREEZE_LOCK = 0xF5;
constexpr uint8_t SECURITY_DISABLE_PASSWORD = 0xF6;
constexpr uint8_t PROTOCOL_NON_DATA = 3;
constexpr uint8_t PROTOCOL_PIO_OUT = 5;
// Once failedAttempts reaches this count, unlock, disable and erase abort without counting
// further, and word 128 shows bit 4; only powerCycleSecurity or setSecurity resets the count.
constexpr int ATTEMPT_LIMIT = 5;

// The data sector: control word, password, master password identifier.
constexpr uint16_t CONTROL_MASTER = 0x0001;
constexpr uint16_t CONTROL_ENHANCED = 0x0002;
constexpr uint16_t CONTROL_LEVEL_MAXIMUM = 0x0100;
constexpr size_t PASSWORD_OFFSET = 2;
constexpr size_t IDENTIFIER_OFFSET = 34;

// Reads the little-endian word at word, sets or clears the bits in bit, and writes it back; the
// word's other bits stay as they were.
void SetBit(uint8_t* word, uint16_t bit, bool on)
{
    const uint16_t value = Get16(word, 0);
    Put16(word, 0, on ? (value | bit) : (value & ~bit));
}

}  // namespace

// Copies at most password.size() characters and leaves the rest zero, so a longer text is cut off
// and "abc" fills only the first three bytes.
SecurityPassword MakeSecurityPassword(const std::string& text)
{
    SecurityPassword password{};
    std::copy_n(text.begin(), std::min(text.size(), password.size()), password.begin());
    return password;
}

void SimulatedDrive::installSecurity()
{
    showSecurityState();
    addAtaHandler([this](const AtaCall& call) { return answerSecurity(call); });
}

std::optional<AtaAnswer> SimulatedDrive::answerSecurity(const AtaCall& call)
{
    const uint8_t code = call.ata.command;
    // Commands outside F1h-F6h get no answer here, so another handler can take them.
    if (code < SECURITY_SET_PASSWORD || code > SECURITY_DISABLE_PASSWORD)
        return std::nullopt;

    SecurityState& s = security_;
    const bool prepared = s.erasePrepared;
    // A prepare counts only for the very next security command: prepared saves the flag, and every
    // call in the range clears it, even one aborted below.
    s.erasePrepared = false;
    const bool withData = code != SECURITY_ERASE_PREPARE && code != SECURITY_FREEZE_LOCK;
    // Set password, unlock, disable and erase unit need one PIO-out block of exactly SECTOR bytes;
    // prepare and freeze must be non-data.
    const bool shaped = withData ? call.protocol == PROTOCOL_PIO_OUT && call.blocks == 1 && call.dataOut.size() == SECTOR
                                 : call.protocol == PROTOCOL_NON_DATA;
    // These aborts leave failedAttempts alone, and a frozen drive that is not locked still accepts
    // freeze lock again.
    if (!s.supported || !shaped || (s.frozen && code != SECURITY_FREEZE_LOCK))
        return AtaAnswer::Aborted();

    uint16_t control = 0;
    SecurityPassword password{};
    uint16_t identifier = 0;
    if (withData) {
        control = Get16(call.dataOut.data(), 0);
        std::copy_n(call.dataOut.begin() + PASSWORD_OFFSET, password.size(), password.begin());
        identifier = Get16(call.dataOut.data(), IDENTIFIER_OFFSET);
    }
    const bool master = control & CONTROL_MASTER;
    const bool expired = s.failedAttempts >= ATTEMPT_LIMIT;
    // The master password opens only a drive at level high, except for the erase.
    auto matches = [&](bool forErase) {
        if (master)
            return (forErase || !s.levelMaximum) && password == s.masterPassword;
        return s.enabled && password == s.userPassword;
    };
    // Counts a wrong password and republishes, so the fifth failure sets the expired bit in word
    // 128 at once.
    auto refuse = [&] {
        ++s.failedAttempts;
        showSecurityState();
        return AtaAnswer::Aborted();
    };

    switch (code) {
    case SECURITY_SET_PASSWORD:
        if (s.locked)
            return AtaAnswer::Aborted();
        // A master password set does not enable security; a user password set enables it and takes
        // the level from control bit 8.
        if (master) {
            s.masterPassword = password;
            // 0000h and FFFFh keep the identifier the drive has.
            if (identifier != 0x0000 && identifier != 0xFFFF)
                s.masterIdentifier = identifier;
        } else {
            s.userPassword = password;
            s.enabled = true;
            s.levelMaximum = control & CONTROL_LEVEL_MAXIMUM;
        }
        break;
    case SECURITY_UNLOCK:
        if (expired)
            return AtaAnswer::Aborted();
        // Unlock does not check locked: the right password on an unlocked drive also completes.
        if (!matches(false))
            return refuse();
        s.locked = false;
        break;
    case SECURITY_DISABLE_PASSWORD:
        if (s.locked || expired)
            return AtaAnswer::Aborted();
        if (!matches(false))
            return refuse();
        // The user password becomes all zero and the level returns to high; the master password
        // and identifier stay.
        s.enabled = false;
        s.levelMaximum = false;
        s.userPassword = {};
        break;
    case SECURITY_ERASE_PREPARE:
        s.erasePrepared = true;
        break;
    case SECURITY_ERASE_UNIT: {
        const bool enhanced = control & CONTROL_ENHANCED;
        // Needs the prepare as the previous security command and, for the enhanced form, drive
        // support; matches(true) then lets the master password erase even at level maximum.
        if (!prepared || expired || (enhanced && !s.enhancedEraseSupported))
            return AtaAnswer::Aborted();
        if (!matches(true))
            return refuse();
        s.enabled = false;
        s.locked = false;
        s.levelMaximum = false;
        s.userPassword = {};
        ++s.erasures;
        s.lastEraseEnhanced = enhanced;
        break;
    }
    case SECURITY_FREEZE_LOCK:
        if (s.locked)
            return AtaAnswer::Aborted();
        s.frozen = true;
        break;
    default:
        return AtaAnswer::Aborted();
    }
    showSecurityState();
    return AtaAnswer::Completed();
}

void SimulatedDrive::showSecurityState()
{
    const SecurityState& s = security_;
    uint16_t status = 0;
    if (s.supported) {
        // Word 128: bit 0 supported, bits 1-5 enabled, locked, frozen, expired and enhanced erase,
        // bit 8 level maximum; an unsupported drive shows 0.
        status = 0x0001;
        status |= s.enabled ? 0x0002 : 0;
        status |= s.locked ? 0x0004 : 0;
        status |= s.frozen ? 0x0008 : 0;
        status |= s.failedAttempts >= ATTEMPT_LIMIT ? 0x0010 : 0;
        status |= s.enhancedEraseSupported ? 0x0020 : 0;
        status |= s.levelMaximum ? 0x0100 : 0;
    }
    Put16(identify_, 2 * 128, status);
    Put16(identify_, 2 * 92, s.masterIdentifier);
    // Bit 1 of words 82 and 85 carries security supported and enabled; SetBit keeps their other
    // bits, such as the SMART bit 0.
    SetBit(identify_.data() + 2 * 82, 0x0002, s.supported);
    SetBit(identify_.data() + 2 * 85, 0x0002, s.enabled);
}

void SimulatedDrive::setSecurity(const SecurityState& state)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    security_ = state;
    showSecurityState();
}

SecurityState SimulatedDrive::security() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return security_;
}

void SimulatedDrive::powerCycleSecurity()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A drive with a user password comes back locked; frozen, the failure count and a pending
    // prepare are cleared.
    security_.locked = security_.enabled;
    security_.frozen = false;
    security_.failedAttempts = 0;
    security_.erasePrepared = false;
    showSecurityState();
}

}  // namespace sim
